"""agreement_summary() gives R's rows to the last bit and R's printed table, leaves out
what does not apply as R does, and stops on any other error; benchmark_scale() takes
only a coefficient."""

import warnings

import numpy as np
import pandas as pd
import pytest

import kovrin
from kovrin._summary import COEFFICIENTS

from conftest import from_r_number, marked_sections, run_r

RNG = np.random.default_rng(7)


def with_missing(n_items, n_raters, top, missing):
    table = RNG.integers(1, top + 1, (n_items, n_raters)).astype(float)
    table[RNG.random(table.shape) < missing] = np.nan
    return pd.DataFrame(table, columns=[f"r{j + 1}" for j in range(n_raters)])




def many_categories(n):
    """Two raters on more categories than a weight matrix holds: only the coefficients
    that need no matrix under no weighting apply."""
    first = RNG.permutation(n) + 1.0
    second = first.copy()
    second[::3] = second[::3][::-1]
    return pd.DataFrame({"r1": first, "r2": second})


TABLES = {"missing": with_missing(40, 4, 4, 0.2), "two": with_missing(30, 2, 3, 0.1), "many": many_categories(2100)}

# (table, Python keywords, the R arguments)
CASES = [
    ("missing", {}, ""),
    ("missing", {"weights": "quadratic", "level": 0.9}, ', weights = "quadratic", level = 0.9'),
    ("missing", {"weights": "ordinal", "population": 500}, ', weights = "ordinal", population = 500'),
    ("missing", {"weights": "linear", "threads": 2}, ', weights = "linear", threads = 2'),
    ("two", {"weights": np.array([[1, 0.5, 0], [0.5, 1, 0.5], [0, 0.5, 1]])},
     ", weights = matrix(c(1, 0.5, 0, 0.5, 1, 0.5, 0, 0.5, 1), 3)"),
    ("two", {}, ""),
    ("many", {}, ""),
]


@pytest.fixture(scope="module")
def r_summaries(tmp_path_factory):
    """R's rows as hex floats and its printed table, for the coefficients Python binds."""
    folder = tmp_path_factory.mktemp("summary")
    bound = ", ".join(f'"{e.name}"' for e in COEFFICIENTS)
    code = [f"bound <- c({bound})",
            "unbound <- with(kovrin:::coefficient_table, label[!name %in% bound])",
            "hex <- function(x) paste(ifelse(is.na(x), 'NA', sprintf('%a', x)), collapse = ',')",
            "show <- function(x) {",
            "  kept <- !Reduce(`|`, lapply(unbound, function(l) startsWith(x$coefficient, l)), FALSE)",
            "  y <- x[kept, ]",
            "  for (a in c('level', 'alternative')) attr(y, a) <- attr(x, a)",
            "  attr(y, 'skipped') <- Filter(function(s) !any(startsWith(s, unbound)), attr(x, 'skipped'))",
            "  writeLines(c('@rows', y$coefficient, hex(unlist(y[-1])), '@text', capture.output(print(y))))",
            "}"]
    for name, frame in TABLES.items():
        path = folder / f"{name}.csv"
        frame.to_csv(path, index=False, na_rep="NA")
        code.append(f'{name} <- read.csv("{path}")')
    for table, _, arguments in CASES:
        code.append(f"suppressMessages(show(agreement_summary({table}{arguments})))")
    return marked_sections(run_r("\n".join(code)), "rows", "text")


@pytest.mark.parametrize("i", range(len(CASES)))
def test_rows_and_text_are_r(r_summaries, i):
    table, kwargs, _ = CASES[i]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        summary = kovrin.agreement_summary(TABLES[table], **kwargs)
    expected = r_summaries[i]
    *labels, numbers = expected["rows"]
    assert list(summary["coefficient"]) == labels
    values = summary[["estimate", "se", "lower", "upper", "p_value"]].to_numpy().ravel(order="F")
    assert [np.float64(v).hex() if not np.isnan(v) else "NA" for v in values] == [
        "NA" if t == "NA" else from_r_number(t).hex() for t in numbers.split(",")]
    assert kovrin.format_summary(summary).splitlines() == expected["text"]


def test_what_does_not_apply_is_left_out_with_its_reason():
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        summary = kovrin.agreement_summary(TABLES["many"])
        counts = kovrin.agreement_summary(kovrin.Ratings.from_counts(pd.DataFrame({"x": [2, 1, 3], "y": [1, 2, 0]})))
    assert [s.partition(":")[0] for s in summary.attrs["skipped"]] == [
        "Percent agreement", "Gwet's AC1/AC2", "Brennan-Prediger", "Light's kappa"]
    assert all("2100 distinct categories" in s for s in summary.attrs["skipped"])
    # Counts do not say who gave which rating; no two-rater coefficient for three.
    assert not any(c.startswith(("Conger", "Cohen", "Light", "Scott")) for c in counts["coefficient"])
    assert counts.attrs["skipped"] == []


def test_no_coefficient_that_applies_is_r_s_refusal():
    disjoint = pd.DataFrame({"r1": [1, 2, np.nan, np.nan], "r2": [np.nan, np.nan, 2, 1]})
    expected = run_r('x <- data.frame(r1 = c(1, 2, NA, NA), r2 = c(NA, NA, 2, 1))\n'
                     'tryCatch(agreement_summary(x), kovrin_error_not_applicable = function(e) '
                     'writeLines(conditionMessage(e)))')
    with pytest.raises(kovrin.NotApplicableError) as refusal:
        kovrin.agreement_summary(disjoint)
    # Hubert's kappa refuses in R alone, at the end.
    assert expected[0].startswith(str(refusal.value))


@pytest.mark.parametrize("call, error, message", [
    (lambda: kovrin.agreement_summary([[1], [2], [1]]), kovrin.NotApplicableError, "^`ratings` needs at least two raters"),
    (lambda: kovrin.agreement_summary([[1, 2], [2, 1]], weights="square"), kovrin.InputError, "^`weights` must be one of"),
    (lambda: kovrin.agreement_summary([[1, 2], [2, 1]], level=2), kovrin.InputError, "^`level` must be"),
    (lambda: kovrin.agreement_summary([[1, 2], [2, 1]], tilt=1), TypeError, "tilt"),
    (lambda: kovrin.benchmark_scale(0.5), kovrin.InputTypeError, "^`fit` must be an agreement coefficient"),
])
def test_other_errors_stop_the_call(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_benchmark_scale_is_the_fits_benchmark():
    fit = kovrin.fleiss_kappa(TABLES["missing"].dropna())
    pd.testing.assert_frame_equal(kovrin.benchmark_scale(fit, "fleiss"), fit.benchmark("fleiss"))
