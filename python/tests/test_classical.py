"""The classical measures give R's numbers to the last bit, on Shrout & Fleiss' table, a
table with missing ratings and the anxiety table; Cantor's published numbers of items."""

import numpy as np
import pandas as pd
import pytest

import kovrin

from conftest import ROOT, from_r_number, run_r

SHROUT_FLEISS = np.array([[9, 2, 5, 8], [6, 1, 3, 2], [8, 4, 6, 8], [7, 1, 2, 6], [10, 5, 6, 9], [6, 2, 4, 7]], float)
MISSING = SHROUT_FLEISS.copy()
MISSING[0, 1] = MISSING[2, 3] = np.nan
ANXIETY = pd.read_csv(ROOT / "inst" / "extdata" / "anxiety.csv")


def r_matrix(x):
    cells = ", ".join("NA" if np.isnan(v) else repr(float(v)) for v in x.ravel(order="F"))
    return f"matrix(c({cells}), {x.shape[0]})"


HEX = "hex <- function(x) paste(ifelse(is.na(x), 'NA', sprintf('%a', as.double(x))), collapse = ',')\n"


@pytest.mark.parametrize("table, level", [(SHROUT_FLEISS, 0.95), (MISSING, 0.9)])
def test_icc_forms_match_r(table, level):
    code = HEX + (f"t <- icc_table({r_matrix(table)}, r0 = 0.1, level = {level})\n"
                  "for (i in seq_len(nrow(t))) writeLines(hex(unlist(t[i, c('estimate', 'lower', 'upper', 'statistic', "
                  "'df1', 'df2', 'p_value')])))")
    theirs = [[from_r_number(v) for v in line.split(",")] for line in run_r(code)]
    ours = [[f.estimate, *f.conf_int, f.statistic, *f.df, f.p_value]
            for f in kovrin.icc_table(table, r0=0.1, level=level)]
    assert len(ours) == len(theirs) == (6 if table is SHROUT_FLEISS else 2)
    for mine, r in zip(ours, theirs):
        assert [v.hex() for v in mine] == [v.hex() for v in r]


def test_icc_published_and_refusals():
    fits = {f.label: f.estimate for f in kovrin.icc_table(SHROUT_FLEISS)}
    assert [round(fits[k], 2) for k in ("ICC(1)", "ICC(A,1)", "ICC(C,1)", "ICC(k)", "ICC(A,k)", "ICC(C,k)")] == \
        [0.17, 0.29, 0.71, 0.44, 0.62, 0.91]
    fit = kovrin.icc(SHROUT_FLEISS, model="twoway", type="consistency")
    assert fit.confint(0.8) != fit.conf_int
    with pytest.raises(kovrin.NotApplicableError, match="need every rater's rating"):
        kovrin.icc(MISSING, model="twoway")


def test_kendall_w_matches_r():
    code = HEX + ("x <- read.csv(file.path('" + str(ROOT) + "', 'inst', 'extdata', 'anxiety.csv'))\n"
                  "for (correct in c(TRUE, FALSE)) { w <- kendall_w(x, correct)\n"
                  "writeLines(hex(c(w$estimate, w$statistic, w$p_value, w$mean_spearman))) }")
    theirs = [[from_r_number(v) for v in line.split(",")] for line in run_r(code)]
    for correct, r in zip((True, False), theirs):
        w = kovrin.kendall_w(ANXIETY, correct=correct)
        assert [v.hex() for v in (w.estimate, w.statistic, w.p_value, w.mean_spearman)] == [v.hex() for v in r]
    assert round(kovrin.kendall_w(ANXIETY).estimate, 4) == 0.5397


@pytest.mark.parametrize("kappa0, kappa1, share, alternative, n", [
    (0.85, 0.7, 0.5, "greater", 96), (0.6, 0.8, 0.3, "greater", 100),
    (0.85, 0.7, 0.5, "two.sided", 119), (0.6, 0.8, 0.3, "two.sided", 129)])
def test_cantor(kappa0, kappa1, share, alternative, n):
    assert kovrin.sample_size_kappa(kappa0, kappa1, (share, share), alternative=alternative) == n
