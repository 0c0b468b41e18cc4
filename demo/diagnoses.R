# Agreement of six psychiatrists on the diagnoses of 30 patients (Fleiss, 1971).
library(kovrin)
path <- system.file("extdata", "diagnoses.csv", package = "kovrin")
diagnoses <- read.csv(path)[, paste0("rater", 1:6)]

fit <- fleiss_kappa(diagnoses)
print(fit)

cat("\nThe same data under other chance models and notions of agreement:\n")
others <- list(fit, conger_kappa(diagnoses), hubert_kappa(diagnoses), agreement(diagnoses, k = 3))
summary <- do.call(rbind, lapply(others, as.data.frame))
print(summary[, c("coefficient", "estimate", "se", "lower", "upper")], digits = 3, row.names = FALSE)

cat("\nPatients with the most observed disagreement (share of rater pairs that differ):\n")
items <- as.data.frame(fit, per_item = TRUE)
print(head(items[order(-items$observed), c("item", "observed", "chance")], 5), digits = 3, row.names = FALSE)
