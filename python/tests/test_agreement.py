"""An Agreement prints R's text, gives R's interval, tidy row and benchmark to the
last bit, cannot be changed, and pickles."""

import dataclasses
import pickle
import warnings

import numpy as np
import pandas as pd
import pytest

import kovrin
from kovrin._data import example_path

from conftest import from_r_number, run_r

R_READ = 'read.csv(system.file("extdata", "{0}", package = "kovrin"))'

# Python call, the same call in R
FITS = [
    (lambda: kovrin.fleiss_kappa(pd.read_csv(example_path("diagnoses.csv")), items="patient"),
     f'fleiss_kappa({R_READ.format("diagnoses.csv")}, items = "patient")'),
    (lambda: kovrin.gwet_ac(pd.read_csv(example_path("x-raw10x4.csv")), weights="quadratic", items="subject"),
     f'gwet_ac({R_READ.format("x-raw10x4.csv")}, weights = "quadratic", items = "subject")'),
    (lambda: kovrin.krippendorff_alpha(pd.read_csv(example_path("cac-raw4raters.csv")), "interval", level=0.9),
     f'krippendorff_alpha({R_READ.format("cac-raw4raters.csv")}, "interval", level = 0.9)'),
    (lambda: kovrin.brennan_prediger(pd.read_csv(example_path("x-raw10x4.csv")), values=[0, 1, 2, 3, 4, 5, 6.5],
                                     items="subject"),
     f'brennan_prediger({R_READ.format("x-raw10x4.csv")}, values = c(0:6, 6.5)[-7], items = "subject")'),
    (lambda: kovrin.percent_agreement(pd.read_csv(example_path("cac-raw4raters.csv"))),
     f'percent_agreement({R_READ.format("cac-raw4raters.csv")})'),
    (lambda: kovrin.conger_kappa(pd.read_csv(example_path("diagnoses.csv")), items="patient", alternative="two.sided"),
     f'conger_kappa({R_READ.format("diagnoses.csv")}, items = "patient", alternative = "two.sided")'),
    (lambda: kovrin.cohen_kappa(pd.read_csv(example_path("cac-raw2raters.csv")).iloc[:, 0],
                                y=pd.read_csv(example_path("cac-raw2raters.csv")).iloc[:, 1],
                                weights=[[1, 0.5, 0], [0.5, 1, 0.5], [0, 0.5, 1]]),
     f'cohen_kappa({R_READ.format("cac-raw2raters.csv")}[[1]], y = {R_READ.format("cac-raw2raters.csv")}[[2]], '
     'weights = matrix(c(1, 0.5, 0, 0.5, 1, 0.5, 0, 0.5, 1), 3))'),
    (lambda: kovrin.cohen_kappa(pd.read_csv(example_path("diagnoses.csv")).iloc[:, 1:3], test="z0",
                                alternative="two.sided"),
     f'cohen_kappa({R_READ.format("diagnoses.csv")}[, 2:3], test = "z0", alternative = "two.sided")'),
    (lambda: kovrin.cohen_kappa(pd.read_csv(example_path("cac-raw2raters.csv")).dropna(),
                                weights=[[1, 0.5, 0], [0.2, 1, 0.5], [0, 0.4, 1]], test="z0"),
     f'cohen_kappa(subset({R_READ.format("cac-raw2raters.csv")}, rater1 != "" & rater2 != ""), test = "z0", '
     'weights = matrix(c(1, 0.2, 0, 0.5, 1, 0.4, 0, 0.5, 1), 3))'),
    (lambda: kovrin.cohen_kappa((pd.read_csv(example_path("diagnoses.csv")).iloc[:, 1:3] == "Neurosis").astype(int)),
     f'cohen_kappa(({R_READ.format("diagnoses.csv")}[, 2:3] == "Neurosis") + 0L)'),
    (lambda: kovrin.light_kappa(pd.read_csv(example_path("cac-raw4raters.csv")), min_shared=10),
     f'light_kappa({R_READ.format("cac-raw4raters.csv")}, min_shared = 10)'),
    (lambda: kovrin.light_kappa(pd.read_csv(example_path("cac-raw4raters.csv"))),
     f'light_kappa({R_READ.format("cac-raw4raters.csv")})'),
]


@pytest.fixture(scope="module")
def r_text():
    """R's print and summary of each fit, then hex values of confint(0.8), tidy() and the benchmark."""
    code = "\n".join(
        f"""fit <- suppressMessages({call})
writeLines(c("@print", capture.output(print(fit)), "@summary", capture.output(print(summary(fit, scale = "fleiss")))))
row <- tidy(fit, conf.level = 0.8)
writeLines(c("@numbers", sprintf("%a", c(confint(fit, level = 0.8), row$estimate, row$std.error, row$conf.low,
             row$conf.high, benchmark_scale(fit, "altman")$probability))))"""
        for _, call in FITS)
    sections, current = [], None
    for line in run_r(code):
        if line == "@print":
            sections.append({})
        if line.startswith("@"):
            current = line[1:]
            sections[-1][current] = []
        else:
            sections[-1][current].append(line)
    return sections


@pytest.mark.parametrize("i", range(len(FITS)))
def test_text_and_numbers_are_r(r_text, i):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        fit = FITS[i][0]()
    expected = r_text[i]
    assert repr(fit).splitlines() == expected["print"]
    assert fit.summary(scale="fleiss").splitlines() == expected["summary"]
    row = fit.to_dict(level=0.8)
    ours = [*fit.confint(0.8), row["estimate"], row["std_error"], row["conf_low"], row["conf_high"],
            *fit.benchmark("altman")["probability"]]
    assert [np.float64(v).hex() for v in ours] == [from_r_number(v).hex() for v in expected["numbers"]]


def test_agreement_is_immutable_and_pickles():
    fit = kovrin.brennan_prediger([[1, 2, 2], [2, 2, 2], [1, 1, None], [3, 3, 3]], weights="linear")
    with pytest.raises(dataclasses.FrozenInstanceError):
        fit.estimate = 1.0
    back = pickle.loads(pickle.dumps(fit))
    assert back == fit and repr(back) == repr(fit)
    pd.testing.assert_frame_equal(back.per_item, fit.per_item)
    light = kovrin.light_kappa([[1, 2, 2], [2, 2, 2], [1, 1, None], [3, 3, 3]])
    back = pickle.loads(pickle.dumps(light))
    assert (back.pairs_used, back.pairs_total, back.summary()) == (3, 3, light.summary())
    pd.testing.assert_frame_equal(back.per_category, light.per_category)
    assert list(fit.to_frame().columns) == ["term", "estimate", "std_error", "p_value", "conf_low", "conf_high"]


def test_plot_draws_each_rated_item():
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    table = [[1, 2, 2], [2, 2, 2], [1, 1, None], [3, None, None], [3, 3, 1]]
    fit = kovrin.gwet_ac(table)
    ax = fit.plot()
    points = ax.collections[-1].get_offsets()
    assert sorted(points[:, 1]) == sorted(fit.per_item["agreement"].dropna())
    with pytest.raises(kovrin.InputError, match="no agreement of pairs of ratings to plot"):
        kovrin.krippendorff_alpha(table).plot()


def test_alpha_under_no_weighting_is_the_nominal_metric():
    table = [[1, 2, 2], [2, 2, 2], [1, 1, None], [3, 3, 1]]
    by_weights, by_metric = kovrin.krippendorff_alpha(table, weights="none"), kovrin.krippendorff_alpha(table)
    assert by_weights.label == by_metric.label == "Krippendorff's alpha (nominal)"
    assert (by_weights.estimate, by_weights.se) == (by_metric.estimate, by_metric.se)
