"""The classical measures give R's numbers to the last bit, on Shrout & Fleiss' table, a
table with missing ratings and the anxiety table; Cantor's published numbers of items;
the tests of marginal homogeneity, Bangdiwala's B, agreement within a tolerance and the
planner give R's numbers and prints, the vision data's published statistics, and the
agreement chart the areas that make B."""

import pickle
import re

import numpy as np
import pandas as pd
import pytest

import kovrin

from conftest import ROOT, from_r_number, marked_sections, run_r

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


# The vision data's two eyes: rows right eye, columns left eye, grades 1 to 4.
VISION = np.array([1520, 234, 117, 36, 266, 1512, 362, 82, 124, 432, 1772, 179, 66, 78, 205, 492],
                  float).reshape(4, 4, order="F")
GRADES = [f"grade {g}" for g in range(1, 5)]
R_VISION = ("vision <- matrix(c(" + ", ".join(f"{v:g}" for v in VISION.ravel(order="F")) + "), 4, "
            "dimnames = list(paste('grade', 1:4), paste('grade', 1:4)))\n")


def vision():
    return kovrin.Ratings.from_table(pd.DataFrame(VISION, index=GRADES, columns=GRADES))


def test_marginal_homogeneity_and_bangdiwala_published():
    sm = kovrin.marginal_homogeneity(vision())
    bh = kovrin.marginal_homogeneity(vision(), test="bhapkar")
    assert (round(sm.statistic, 3), round(bh.statistic, 3), sm.df, bh.df) == (11.957, 11.976, 3, 3)
    # Results compare and pickle, their frames apart.
    assert pickle.loads(pickle.dumps(sm)) == sm != bh
    plain_b = (np.diag(VISION) ** 2).sum() / (VISION.sum(axis=1) * VISION.sum(axis=0)).sum()
    assert kovrin.bangdiwala_b(vision()).estimate == pytest.approx(plain_b, rel=1e-14)
    # McNemar's statistic of the discordant counts b = 4 and c = 12, with and without the correction.
    two = kovrin.Ratings.from_table(np.array([[30, 4], [12, 20]]))
    for correct, plain in ((False, 8 ** 2 / 16), (True, 7 ** 2 / 16)):
        assert kovrin.marginal_homogeneity(two, test="mcnemar", correct=correct).statistic == pytest.approx(plain)
    assert [kovrin.bangdiwala_b(["a", "b", "a"], y=["a", "b", "a"]).estimate,
            kovrin.bangdiwala_b(["a", "b"], y=["b", "a"]).estimate] == [1, 0]


RNG = np.random.default_rng(26)
GAPPY = RNG.integers(1, 4, (50, 4)).astype(float)
GAPPY[RNG.random(GAPPY.shape) < 0.1] = np.nan
BINARY = RNG.integers(0, 2, (40, 3)).astype(float)
BINARY[3, 1] = np.nan
TEXT_X = ["low", "mid", "high", "mid", None, "low", "high", "high", "mid", "low"]
TEXT_Y = ["low", "high", "high", "mid", "mid", "mid", "high", "low", "mid", "low"]
CAC4 = pd.read_csv(ROOT / "inst" / "extdata" / "cac-raw4raters.csv")
R_CAC4 = f"cac4 <- read.csv('{ROOT / 'inst' / 'extdata' / 'cac-raw4raters.csv'}')\n"


def r_strings(x):
    return "c(" + ", ".join("NA" if v is None else f'"{v}"' for v in x) + ")"


MARGINAL_NUMBERS = "c(x$statistic, x$df, x$p_value, c(x$shares))"
# Python call, R call, R's numbers of the result; Python's come from numbers_of().
RESULTS = [
    (lambda: kovrin.marginal_homogeneity(vision()), "marginal_homogeneity(ratings_from_table(vision))",
     MARGINAL_NUMBERS),
    (lambda: kovrin.marginal_homogeneity(vision(), test="bhapkar"),
     "marginal_homogeneity(ratings_from_table(vision), test = 'bhapkar')", MARGINAL_NUMBERS),
    (lambda: kovrin.marginal_homogeneity(GAPPY), f"marginal_homogeneity({r_matrix(GAPPY)})", MARGINAL_NUMBERS),
    (lambda: kovrin.marginal_homogeneity(GAPPY, test="bhapkar"),
     f"marginal_homogeneity({r_matrix(GAPPY)}, test = 'bhapkar')", MARGINAL_NUMBERS),
    (lambda: kovrin.marginal_homogeneity(BINARY, test="mcnemar"),
     f"marginal_homogeneity({r_matrix(BINARY)}, test = 'mcnemar')", MARGINAL_NUMBERS),
    (lambda: kovrin.marginal_homogeneity(BINARY[:, :2], test="mcnemar", correct=True),
     f"marginal_homogeneity({r_matrix(BINARY[:, :2])}, test = 'mcnemar', correct = TRUE)", MARGINAL_NUMBERS),
    (lambda: kovrin.marginal_homogeneity(TEXT_X, y=TEXT_Y),
     f"marginal_homogeneity({r_strings(TEXT_X)}, y = {r_strings(TEXT_Y)})", MARGINAL_NUMBERS),
    (lambda: kovrin.marginal_homogeneity([f"{v}, unremarkable" if v == "mid" else v for v in TEXT_X], y=TEXT_Y),
     f"marginal_homogeneity({r_strings([f'{v}, unremarkable' if v == 'mid' else v for v in TEXT_X])}, "
     f"y = {r_strings(TEXT_Y)})", MARGINAL_NUMBERS),
    (lambda: kovrin.bangdiwala_b(vision()), "bangdiwala_b(ratings_from_table(vision))",
     "c(x$estimate, c(x$table))"),
    (lambda: kovrin.bangdiwala_b(pd.DataFrame({"left": TEXT_X, "right": TEXT_Y})),
     f"bangdiwala_b(data.frame(left = {r_strings(TEXT_X)}, right = {r_strings(TEXT_Y)}))", "c(x$estimate, c(x$table))"),
    (lambda: kovrin.percent_agreement(CAC4, tolerance=1, per="item"), "percent_agreement(cac4, tolerance = 1, per = 'item')",
     "c(x$estimate, x$se, x$conf_int, confint(x, level = 0.8))"),
    (lambda: kovrin.percent_agreement(GAPPY, tolerance=0.5, per="item", level=0.9),
     f"percent_agreement({r_matrix(GAPPY)}, tolerance = 0.5, per = 'item', level = 0.9)",
     "c(x$estimate, x$se, x$conf_int, confint(x, level = 0.8))"),
    (lambda: kovrin.sample_size("cohen_kappa", expected=0.6, replicates=20, seed=3),
     "sample_size('cohen_kappa', expected = 0.6, replicates = 20, seed = 3)", "c(x$n_items, x$half_width)"),
    (lambda: kovrin.sample_size("krippendorff_alpha", expected=0.7, raters=3, shares=(0.2, 0.3, 0.5), missing=0.3,
                                replicates=10, half_width=0.15),
     "sample_size('krippendorff_alpha', expected = 0.7, raters = 3, shares = c(0.2, 0.3, 0.5), missing = 0.3, "
     "replicates = 10, half_width = 0.15)", "c(x$n_items, x$half_width)"),
    (lambda: kovrin.sample_size("gwet_ac", accuracy=(0.9, 0.6), shares=(1, 2, 2), weights="quadratic", replicates=10,
                                level=0.9, seed=-4),
     "sample_size('gwet_ac', accuracy = c(0.9, 0.6), shares = c(1, 2, 2), weights = 'quadratic', replicates = 10, "
     "level = 0.9, seed = -4)", "c(x$n_items, x$half_width)"),
]


def numbers_of(result):
    if isinstance(result, kovrin.MarginalHomogeneity):
        return [result.statistic, result.df, result.p_value, *result.shares.to_numpy().ravel(order="F")]
    if isinstance(result, kovrin.Bangdiwala):
        return [result.estimate, *result.table.to_numpy().ravel(order="F")]
    if isinstance(result, kovrin.WithinTolerance):
        return [result.estimate, result.se, *result.conf_int, *result.confint(0.8)]
    return [result.n_items, result.half_width]


@pytest.fixture(scope="module")
def r_results():
    code = HEX + R_VISION + R_CAC4 + "\n".join(
        f"x <- suppressMessages({call})\nwriteLines('@print')\nprint(x)\nwriteLines('@numbers')\nwriteLines(hex({numbers}))"
        for _, call, numbers in RESULTS)
    return marked_sections(run_r(code), "print", "numbers")


@pytest.mark.parametrize("i", range(len(RESULTS)), ids=[r[1].split("(")[0] + f"-{i}" for i, r in enumerate(RESULTS)])
def test_classical_results_are_rs(r_results, i):
    ours = RESULTS[i][0]()
    theirs = r_results[i]
    assert repr(ours).splitlines() == theirs["print"]
    assert [np.float64(v).hex() for v in numbers_of(ours)] == [from_r_number(v).hex() for v in theirs["numbers"][0].split(",")]


def test_marginal_homogeneity_print_right_aligns_each_header_over_its_shares():
    x = pd.DataFrame({"a": ["no", "unremarkable", "no", "mid", "unremarkable"],
                      "b": ["no", "no", "unremarkable", "mid", "no"]})
    lines = repr(kovrin.marginal_homogeneity(x)).splitlines()
    table = lines[lines.index("Shares of the categories:") + 1:]

    def ends(line):
        return [m.end() for m in re.finditer(r"\S+", line)]

    assert len(table) == 3
    for row in table[1:]:
        assert ends(row)[1:] == ends(table[0]), row


def test_agreement_chart_draws_the_areas_of_b():
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    ax = kovrin.agreement_chart(vision(), partial=True)
    by_colour = {}
    for patch in ax.patches:
        by_colour.setdefault(matplotlib.colors.to_hex(patch.get_facecolor()), []).append(
            (patch.get_x(), patch.get_y(), patch.get_x() + patch.get_width(), patch.get_y() + patch.get_height()))
    grey, near, dark = (np.array(by_colour[c]) for c in ("#d9d9d9", "#63b8ff", "#36648b"))

    def area(r):
        return (r[:, 2] - r[:, 0]) * (r[:, 3] - r[:, 1])

    assert area(grey).tolist() == (VISION.sum(axis=1) * VISION.sum(axis=0)).tolist()
    assert area(dark).tolist() == (np.diag(VISION) ** 2).tolist()
    inside = (dark[:, :2] >= near[:, :2]).all() and (dark[:, 2:] <= near[:, 2:]).all()
    assert inside and (near[:, :2] >= grey[:, :2]).all() and (near[:, 2:] <= grey[:, 2:]).all()
    assert area(dark).sum() / area(grey).sum() == pytest.approx(kovrin.bangdiwala_b(vision()).estimate, rel=1e-14)
    assert ax.get_title() == "Agreement chart: B = 0.511"


@pytest.mark.filterwarnings("ignore:Dropped")
@pytest.mark.parametrize("call, error, words", [
    (lambda: kovrin.marginal_homogeneity(GAPPY, test="mcnemar"), kovrin.NotApplicableError, "for two categories"),
    (lambda: kovrin.marginal_homogeneity(GAPPY, correct=True), kovrin.InputError, "McNemar's continuity correction"),
    (lambda: kovrin.marginal_homogeneity(GAPPY[:, :1]), kovrin.NotApplicableError, "needs at least two raters"),
    (lambda: kovrin.bangdiwala_b(GAPPY), kovrin.NotApplicableError, "Bangdiwala's B is for two raters, not 4"),
    (lambda: kovrin.percent_agreement(GAPPY, tolerance=-1), kovrin.InputError, "`tolerance` must be a single number"),
    (lambda: kovrin.percent_agreement(GAPPY, tolerance=1, weights="linear"), kovrin.InputError, "cannot both be given"),
    (lambda: kovrin.percent_agreement([["a", "b"], ["b", "b"]], tolerance=1), kovrin.InputError, "needs numeric ratings"),
    (lambda: kovrin.sample_size("kappa", expected=0.5), kovrin.InputError, "`coefficient` must be the name of one of"),
    (lambda: kovrin.sample_size("gwet_ac"), kovrin.InputError, "`expected` must be one kappa in (0, 1]"),
    (lambda: kovrin.sample_size("gwet_ac", accuracy=(0.5, 0.6, 0.7)), kovrin.InputError,
     "`accuracy` must be one probability, or one for each rater"),
])
def test_classical_refusals(call, error, words):
    with pytest.raises(error) as raised:
        call()
    assert words in str(raised.value)
