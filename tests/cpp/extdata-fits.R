# The fits of the published tables under inst/extdata that the C++ test program
# (test_extdata.cpp) recomputes without R, as hex floats: R's bits, which the core's
# alone must give. The R suite checks that R still gives them
# (tests/testthat/test-extdata-fits.R). Regenerate after a change of bits with
#   R_LIBS=.lib Rscript tests/cpp/extdata-fits.R
extdata_fit_cases <- function() {
  wide <- list(
    list(file = "anxiety.csv", items = ""), list(file = "cac-raw2raters.csv", items = ""),
    list(file = "cac-raw4raters.csv", items = ""), list(file = "cac-raw5obser.csv", items = ""),
    list(file = "diagnoses.csv", items = "patient"), list(file = "x-raw10x4.csv", items = "subject")
  )
  choices <- rbind(
    data.frame(coefficient = "percent_agreement", weighting = c("none", "quadratic")),
    data.frame(coefficient = "gwet_ac", weighting = c("none", "linear", "quadratic", "ordinal", "circular")),
    data.frame(coefficient = "brennan_prediger", weighting = c("none", "quadratic", "radical")),
    data.frame(coefficient = "fleiss_kappa", weighting = c("none", "linear", "quadratic", "bipolar")),
    data.frame(coefficient = "scott_pi", weighting = "none"),
    data.frame(coefficient = "conger_kappa", weighting = c("none", "quadratic", "ratio")),
    data.frame(coefficient = "cohen_kappa", weighting = c("none", "linear")),
    data.frame(coefficient = "krippendorff_alpha", weighting = c("nominal", "ordinal", "interval", "ratio"))
  )
  cases <- do.call(rbind, lapply(wide, function(table) cbind(file = table$file, items = table$items, choices)))
  counts <- data.frame(file = "counts-dist4cat.csv", items = "counts",
                       coefficient = c("percent_agreement", "gwet_ac", "brennan_prediger", "fleiss_kappa",
                                       "krippendorff_alpha"),
                       weighting = c("none", "none", "none", "none", "nominal"))
  rbind(cases, counts)
}

# One row per case that applies: its estimate, SE, interval and p-value as hex floats.
extdata_fits <- function(extdata = system.file("extdata", package = "kovrin")) {
  cases <- extdata_fit_cases()
  rows <- lapply(seq_len(nrow(cases)), function(i) {
    case <- cases[i, ]
    data <- utils::read.csv(file.path(extdata, case$file), na.strings = "")
    ratings <- if (case$items == "counts") ratings_from_counts(data) else data
    items <- if (case$items %in% c("", "counts")) NULL else case$items
    f <- getExportedValue("kovrin", case$coefficient)
    fit <- tryCatch(suppressWarnings(suppressMessages(
      if (case$coefficient == "krippendorff_alpha") f(ratings, case$weighting, items = items)
      else f(ratings, case$weighting, items = items)
    )), kovrin_error_not_applicable = function(e) NULL, kovrin_error_input = function(e) NULL)
    if (is.null(fit)) return(NULL)
    hex <- function(x) if (is.na(x)) "NA" else sprintf("%a", x)
    cbind(case, estimate = hex(fit$estimate), se = hex(fit$se), lower = hex(fit$conf_int[[1]]),
          upper = hex(fit$conf_int[[2]]), p_value = hex(fit$p_value))
  })
  do.call(rbind, rows)
}

if (sys.nframe() == 0L) {
  library(kovrin)
  utils::write.csv(extdata_fits(), "tests/cpp/extdata-fits.csv", row.names = FALSE)
}
