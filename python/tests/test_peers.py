"""Where the definitions coincide, kovrin equals Python's peers on their data layouts:
statsmodels' fleiss_kappa (its "randolph" method is Brennan-Prediger) from items x
categories counts, and nltk's AnnotationTask alpha (also with missing ratings) and pi,
which for any number of coders is Fleiss' kappa on complete data."""

import numpy as np
import pandas as pd
import pytest

import kovrin
from kovrin._data import example_path

statsmodels = pytest.importorskip("statsmodels.stats.inter_rater")
agreement = pytest.importorskip("nltk.metrics.agreement")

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
