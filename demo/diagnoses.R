# Agreement on the diagnoses of 30 patients (Fleiss, 1971). Each patient was seen by
# 6 of a pool of psychiatrists: the columns are positions, not the same raters, so
# Fleiss' kappa, with chance from the pooled shares, is the coefficient that fits.
library(kovrin)
extdata <- function(name) system.file("extdata", name, package = "kovrin")
diagnoses <- read.csv(extdata("diagnoses.csv"))

fit <- fleiss_kappa(diagnoses, items = "patient")
print(summary(fit))

cat("\nThe same data as the counts Fleiss printed:\n")
categories <- sort(unique(unlist(diagnoses[, -1])))
counts <- t(apply(diagnoses[, -1], 1, function(row) table(factor(row, categories))))
print(fleiss_kappa(ratings_from_counts(counts)))

cat("\nPatients with the least observed agreement:\n")
items <- as.data.frame(fit, per_item = TRUE)
print(head(items[order(items$agreement), c("item", "agreement", "chance_agreement")], 5), digits = 3,
      row.names = FALSE)

# Ten subjects scored 1-5 by the same four raters: the columns are raters, so Conger's
# kappa, with each rater's own shares as chance, fits; quadratic weights credit near misses.
cat("\nFour raters scoring ten subjects:\n")
scores <- read.csv(extdata("x-raw10x4.csv"))
print(agreement_summary(scores, "quadratic", items = "subject"))
