library(testthat)
library(kovrin)

test_check("kovrin")
