# Psychiatric diagnoses of 30 patients by 6 raters into 5 categories (Fleiss, 1971).
path <- system.file("extdata", "diagnoses.csv", package = "kovrin")
diagnoses <- read.csv(path, stringsAsFactors = FALSE)
raters <- as.matrix(diagnoses[, paste0("rater", 1:6)])
categories <- sort(unique(as.vector(raters)), method = "radix")
ratings <- matrix(match(raters, categories), nrow(raters))

cat("Categories:", paste(seq_along(categories), categories, sep = " = ", collapse = ", "), "\n\n")

routine <- function(name) get(name, envir = asNamespace("kovrin"))
per_patient <- data.frame(
  patient = diagnoses$patient,
  nominal = apply(ratings, 1, function(x) .Call(routine("_kovrin_nominal"), x)),
  hubert = apply(ratings, 1, function(x) .Call(routine("_kovrin_hubert"), x))
)
cat("Per patient: raters outside the most frequent diagnosis (nominal),\n")
cat("and whether the six raters disagree at all (hubert):\n")
print(head(per_patient, 10), row.names = FALSE)
cat("...\n\n")
cat(sprintf("Patients on whom all six raters agree: %d of %d\n",
            sum(per_patient$hubert == 0), nrow(per_patient)))
cat(sprintf("Mean number of raters outside the modal diagnosis: %.4f\n",
            mean(per_patient$nominal)))
