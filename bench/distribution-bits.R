# Every coefficient on the published tables under inst/extdata, with its p-values (each
# alternative), interval and benchmark probabilities, and bootstrap intervals on a fixed
# seed. `Rscript bench/distribution-bits.R out.rds` saves them; given a second file it
# reports the largest change between the two runs, in units of the last place,
# |delta| / (2^-52 * max(1, |x|)).
library(kovrin)

args <- commandArgs(trailingOnly = TRUE)
dir <- system.file("extdata", package = "kovrin")
read <- function(file, ...) utils::read.csv(file.path(dir, file), na.strings = "", check.names = FALSE, ...)
labels <- c("patient", "subject", "Group")
raw <- c("diagnoses.csv", "anxiety.csv", "cac-raw4raters.csv", "cac-raw5obser.csv", "cac-raw2raters.csv",
         "agreeCAC.csv", "x-raw10x4.csv")
tables <- lapply(stats::setNames(raw, raw), function(file) {
  x <- read(file)
  x[, setdiff(names(x), labels), drop = FALSE]
})
for (file in c("table-abstractors-3x3.csv", "table-diagnosis-4x4.csv")) {
  tables[[file]] <- ratings_from_table(as.table(as.matrix(read(file, row.names = 1))))
}
tables[["counts-dist4cat.csv"]] <- ratings_from_counts(read("counts-dist4cat.csv"))

coefficients <- list(percent_agreement = percent_agreement, gwet_ac = gwet_ac, brennan_prediger = brennan_prediger,
                     scott_pi = scott_pi, light_kappa = light_kappa, krippendorff_alpha = krippendorff_alpha,
                     fleiss_kappa = fleiss_kappa, conger_kappa = conger_kappa, cohen_kappa = cohen_kappa,
                     hubert_kappa = hubert_kappa)

results <- list()
for (table in names(tables)) for (name in names(coefficients)) {
  fit <- tryCatch(suppressWarnings(suppressMessages(coefficients[[name]](tables[[table]]))), error = function(e) NULL)
  if (is.null(fit)) next
  key <- paste(table, name)
  p <- vapply(c("two.sided", "greater", "less"), function(alternative) {
    tryCatch(suppressWarnings(suppressMessages(coefficients[[name]](tables[[table]], alternative = alternative)))$p_value,
             error = function(e) NA_real_)
  }, numeric(1))
  set.seed(1)
  boot <- tryCatch(suppressWarnings(c(
    stats::confint(fit, method = "bootstrap", R = 200, type = "percentile"),
    stats::confint(fit, method = "bootstrap", R = 200, type = "bca"))), error = function(e) numeric())
  results[[key]] <- list(p_value = p, conf_int = unlist(fit$conf_int),
                         benchmark = unlist(lapply(c("landis-koch", "fleiss", "altman"),
                                                   function(s) benchmark_scale(fit, s)$probability)),
                         bootstrap = unlist(boot))
}

if (length(args) == 1L) {
  saveRDS(results, args[[1]])
  cat(length(results), "fits saved\n")
} else {
  before <- readRDS(args[[1]])
  after <- readRDS(args[[2]])
  # The largest change of one part of a fit, scaled by `unit` of the value before.
  largest <- function(a, b, unit) {
    stopifnot(identical(is.finite(a), is.finite(b)))
    both <- is.finite(a) & b != 0
    if (!any(both)) return(0)
    max(abs(a[both] - b[both]) / unit(abs(b[both])))
  }
  for (part in c("p_value", "conf_int", "benchmark", "bootstrap")) {
    change <- function(unit) {
      vapply(names(before), function(key) largest(after[[key]][[part]], before[[key]][[part]], unit), numeric(1))
    }
    ulps <- change(function(x) 2^-52 * pmax(1, x))
    relative <- change(identity)
    cat(sprintf("%-10s largest change %.3g ulp (%s), %.3g relative; %d of %d fits changed\n", part, max(ulps),
                names(which.max(ulps)), max(relative), sum(ulps > 0), length(ulps)))
  }
}
