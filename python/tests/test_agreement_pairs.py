"""agreement() of pairs and the weighted kappas are one coefficient: the same bits
under either name, agreement()'s disagreements in the units of its kind."""

import warnings

import numpy as np
import pandas as pd
import pytest

import kovrin

WEIGHTS = {"nominal": "none", "absolute": "linear", "quadratic": "quadratic"}


def pair_tables():
    rng = np.random.default_rng(41)
    uneven = rng.choice([1, 2, 3, 4.5], size=(25, 3))
    gaps = rng.choice([-2.5, 0, 0.1, 7], size=(30, 4))
    gaps.flat[rng.choice(gaps.size, 35, replace=False)] = np.nan
    gaps[0] = [7, np.nan, np.nan, np.nan]
    two = rng.choice([1.0, 2, 3, 4, 5], size=(20, 2))
    two[2, 1] = np.nan
    # Squares of these would overflow: agreement() scores them in a power-of-two unit.
    huge = rng.choice([1, 2, 3.5], size=(12, 3)) * 2.0 ** 400
    words = pd.DataFrame(rng.choice(["a", "b", "c", "d"], size=(15, 3)))
    words.iloc[1, 0] = None
    return {"uneven": uneven, "gaps": gaps, "two": two, "huge": huge, "words": words}


CASES = [(name, kind, chance) for name in pair_tables() for kind in WEIGHTS for chance in ("fleiss", "cohen")
         if name != "words" or kind == "nominal"]


def same_bits(x, y):
    return np.array_equal(np.asarray(x, dtype=float).view(np.int64), np.asarray(y, dtype=float).view(np.int64))


@pytest.mark.parametrize("name,kind,chance", CASES)
def test_agreement_of_pairs_has_the_weighted_kappas_bits(name, kind, chance):
    x = pair_tables()[name]
    options = dict(population=200, alternative="two.sided", threads=2 if name == "gaps" else 1)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        fit = kovrin.agreement(x, kind=kind, chance=chance, **options)
        named = kovrin.fleiss_kappa if chance == "fleiss" else kovrin.conger_kappa
        kappas = [named(x, weights=WEIGHTS[kind], **options)]
        if name == "two" and chance == "cohen":
            kappas.append(kovrin.cohen_kappa(x, weights=WEIGHTS[kind], **options))
    for kappa in kappas:
        for field in ("estimate", "se", "p_value", "ci"):
            assert same_bits(getattr(fit, field), getattr(kappa, field)), field
        for column in ("ratings", "agreement", "chance_agreement"):
            assert same_bits(fit.per_item[column], kappa.per_item[column]), column
        # Disagreements in the kind's units: the weighted kappa's 1 - w times the largest.
        for column in ("observed", "chance"):
            assert same_bits(fit.per_item[column], fit.largest * kappa.per_item[column]), column
            assert same_bits(getattr(fit, column), fit.largest * getattr(kappa, column)), column
