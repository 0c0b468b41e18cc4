"""Where the definitions coincide, kovrin equals Python's peers on their data layouts:
statsmodels' fleiss_kappa (its "randolph" method is Brennan-Prediger) from items x
categories counts and its cohens_kappa from a contingency table, whose std_kappa is
kovrin's SE x sqrt((n - 1) / n); scikit-learn's cohen_kappa_score, unweighted and
linear and quadratic; and nltk's AnnotationTask alpha (also with missing ratings) and
pi, which for any number of coders is Fleiss' kappa on complete data. The published
values of the tables that ship with kovrin, which the R tests read too, hold to their
decimals."""

import math

import numpy as np
import pandas as pd
import pytest

import kovrin
from kovrin._data import example_path

statsmodels = pytest.importorskip("statsmodels.stats.inter_rater")
agreement = pytest.importorskip("nltk.metrics.agreement")
sklearn_metrics = pytest.importorskip("sklearn.metrics")

TOLERANCE = 1e-12


@pytest.fixture(scope="module")
def diagnoses():
    """Fleiss' (1971) diagnoses, the table statsmodels documents its fleiss_kappa with."""
    return pd.read_csv(example_path("diagnoses.csv")).drop(columns="patient")


def test_statsmodels_fleiss_kappa(diagnoses):
    counts, _ = statsmodels.aggregate_raters(diagnoses.to_numpy())
    assert kovrin.fleiss_kappa(diagnoses).estimate == pytest.approx(statsmodels.fleiss_kappa(counts), abs=TOLERANCE)
    assert kovrin.brennan_prediger(diagnoses).estimate == pytest.approx(
        statsmodels.fleiss_kappa(counts, method="randolph"), abs=TOLERANCE)
    # The same counts read as kovrin's own counts shape.
    assert kovrin.fleiss_kappa(kovrin.Ratings.from_counts(counts)).estimate == pytest.approx(
        statsmodels.fleiss_kappa(counts), abs=TOLERANCE)


def annotation_task(table):
    triples = [(f"coder{j}", f"item{i}", str(table[i, j]))
               for i in range(table.shape[0]) for j in range(table.shape[1]) if not np.isnan(table[i, j])]
    return agreement.AnnotationTask(data=triples)


@pytest.mark.parametrize("missing", [0.0, 0.25])
def test_nltk_alpha_and_pi(missing):
    rng = np.random.default_rng(11)
    table = rng.integers(1, 5, (50, 4)).astype(float)
    table[rng.random(table.shape) < missing] = np.nan
    # nltk skips items with a single label, as alpha's pairable values do.
    task = annotation_task(table)
    assert kovrin.krippendorff_alpha(table).estimate == pytest.approx(task.alpha(), abs=TOLERANCE)
    if missing == 0:
        assert kovrin.fleiss_kappa(table).estimate == pytest.approx(task.pi(), abs=TOLERANCE)


@pytest.fixture(scope="module")
def two_raters():
    """Two raters on a scale of 1 to 5 whose every value is used, so that the peers'
    label positions are kovrin's values."""
    rng = np.random.default_rng(5)
    first = rng.integers(1, 6, 300)
    second = np.where(rng.random(300) < 0.6, first, rng.integers(1, 6, 300))
    return first, second


@pytest.mark.parametrize("weights", ["none", "linear", "quadratic"])
def test_cohen_kappa_of_sklearn_and_statsmodels(two_raters, weights):
    first, second = two_raters
    fit = kovrin.cohen_kappa(first, y=second, weights=weights)
    peer = None if weights == "none" else weights
    assert fit.estimate == pytest.approx(sklearn_metrics.cohen_kappa_score(first, second, weights=peer),
                                         abs=TOLERANCE)
    table, _ = statsmodels.to_table(np.column_stack([first, second]))
    result = statsmodels.cohens_kappa(table, wt=peer)
    assert fit.estimate == pytest.approx(result.kappa, abs=TOLERANCE)
    n = len(first)
    assert fit.se * math.sqrt((n - 1) / n) == pytest.approx(result.std_kappa, abs=TOLERANCE)


def test_published_values():
    published = pd.read_csv(example_path("published-values.csv"), keep_default_na=False)
    assert len(published) > 0
    for case in published.itertuples():
        given = {k: getattr(case, k) for k in ("items", "weights", "metric") if getattr(case, k) != ""}
        fit = getattr(kovrin, case.coefficient)(pd.read_csv(example_path(case.data)), **given)
        half = 0.5 * 10.0 ** -case.decimals
        assert abs(fit.estimate - float(case.estimate)) <= half, (case.coefficient, case.data)
        if case.se != "":
            assert abs(fit.se - float(case.se)) <= half, (case.coefficient, case.data)
