"""The coefficients whose chance agreement comes from each rater's own shares:
Conger's kappa, Cohen's kappa (Conger's of two raters) and Light's kappa.

Notation as in the pooled coefficients: item i has the weighted pair agreement p_i,
the mean of w_kl over the ordered pairs of its ratings by different raters, and p_a
is the mean of p_i over the items with two or more ratings. Conger's chance
agreement sets each rating by rater j against the mean shares of the other raters,
p_e = sum_kl w_kl (pbar_k pbar_l - s_kl / C), s_kl the covariance over the C raters
of their shares (Conger 1980); the coefficient is (p_a - p_e) / (1 - p_e), Cohen's
(1960, 1968) for two raters. Light's kappa is the mean of Cohen's kappa over the
pairs of raters that share at least ``min_shared`` items, each pair on the items
both rated (Light 1971). Standard errors are the delta-method ones over items,
sqrt((1 - n / population) s / n); the p-value is that of a t test of coefficient = 0
on n - 1 degrees of freedom.

References: Cohen, J. (1960), Educational and Psychological Measurement 20, 37-46;
Cohen, J. (1968), Psychological Bulletin 70, 213-220; Conger, A. J. (1980),
Psychological Bulletin 88, 322-328; Light, R. J. (1971), Psychological Bulletin 76,
365-377.
"""

from __future__ import annotations

import math
from dataclasses import replace
from typing import Any, Optional, Sequence

import numpy as np
import pandas as pd

from . import _core
from ._agreement import Agreement, interval
from ._checks import ALTERNATIVES, check_level, check_population, check_whole, count_of, match_choice, warn
from ._coefficients import (
    ALTERNATIVE_CODES, _COMMON, Weights, agreement_of, kernel_coefficient, prepared, require_identities,
    resolve_weights, two_raters,
)
from ._errors import InputError, NotApplicableError
from ._parts import AgreementParts, CohenParts
from ._ratings import DEFAULT_NA, RatingsLike
from ._threads import fit_threads


def conger_kappa(ratings: RatingsLike, weights: Weights = "none", values: Any = None, population: float = math.inf,
                 level: float = 0.95, alternative: str = "greater", items: Optional[str] = None,
                 na_values: Sequence[str] = DEFAULT_NA, threads: Optional[int] = None) -> Agreement:
    """Conger's kappa: chance agreement from each rater's own shares of the categories,
    p_e = sum_kl w_kl (pbar_k pbar_l - s_kl / C) (Conger 1980); Cohen's kappa for two raters."""
    return kernel_coefficient(ratings, None, "cohen", weights, values, population, level, alternative, items,
                              na_values, threads)


def cohen_kappa(ratings: RatingsLike, y: Any = None, weights: Weights = "none", values: Any = None,
                population: float = math.inf, level: float = 0.95, alternative: str = "greater",
                items: Optional[str] = None, na_values: Sequence[str] = DEFAULT_NA,
                threads: Optional[int] = None) -> Agreement:
    """Cohen's kappa of two raters, weighted with ``weights`` (Cohen 1960, 1968): the
    ratings as a two-column table, or the first rater's as a vector and the second's
    as ``y``."""
    parts = isinstance(ratings, (AgreementParts, CohenParts))
    table = ratings if parts else two_raters(paired(ratings, y), items, na_values, "Cohen's kappa", "conger_kappa()",
                                             "cohen_kappa")
    return kernel_coefficient(table, None, "cohen", weights, values, population, level, alternative, None,
                              na_values, threads)


def light_kappa(ratings: RatingsLike, weights: Weights = "none", values: Any = None, population: float = math.inf,
                level: float = 0.95, alternative: str = "greater", items: Optional[str] = None,
                na_values: Sequence[str] = DEFAULT_NA, threads: Optional[int] = None,
                min_shared: int = 1) -> Agreement:
    """Light's kappa: the mean of Cohen's kappa over the pairs of raters sharing at least
    ``min_shared`` items, each on the items both rated (Light 1971). ``pairs_used`` and
    ``pairs_total`` say how many pairs it averages."""
    population = check_population(population)
    level = check_level(level)
    alternative = match_choice(alternative, ALTERNATIVES, "alternative")
    min_shared = check_whole(min_shared, "min_shared", 1)
    coded = prepared(ratings, values, population, items, na_values, wide=True)
    threads = fit_threads(threads, coded.index.size)
    require_identities(coded)
    weighting = resolve_weights(weights, coded)
    light = _core.light(coded.index, weighting.matrix, min_shared, threads)
    if light["pairs_used"] == 0:
        raise refuse_no_pairs(coded.index, min_shared)
    estimate, variance = light["estimate"], light["variance"]
    if not math.isfinite(estimate):
        warn("the chance disagreement is 0 (all ratings fall in one category), so the coefficient is undefined (NaN).")
        estimate = variance = math.nan
    n = coded.index.shape[0]
    se = standard_error(variance, n, population)
    agreement, chance_agreement = light["agreement"], light["item_chance"]
    fit = {
        "estimate": estimate, "se": se, "df": n - 1.0, "ci": interval(estimate, se, n, level),
        "p_value": _core.t_test_p_value(estimate, se, float(n), ALTERNATIVE_CODES[alternative]),
        "observed": 1 - light["observed"], "chance": 1 - light["chance"], "ratings": light["ratings"],
        "observed_terms": 1 - agreement, "chance_terms": 1 - chance_agreement, "agreement": agreement,
        "chance_agreement": chance_agreement,
    }
    label = "Light's kappa" if weighting.label is None else f"Light's kappa ({weighting.label})"
    method = (f"agreement of pairs of ratings, {weighting.label or 'unweighted'}; "
              f"mean of Cohen's kappa over {pairs_text(light, min_shared)}")
    result = agreement_of(fit, coded, slice(None), alternative, level, label, method, 1.0,
                          nominal=weighting.name == "none", population=population)
    return replace(result, pairs_used=int(light["pairs_used"]), pairs_total=int(light["pairs_total"]),
                   min_shared=min_shared)


def standard_error(variance: float, n: int, population: float) -> float:
    """sqrt((1 - n / population) variance / n), as R forms it; NaN for a single item."""
    if n < 2:
        warn("a single item gives no standard error or confidence interval (NA).")
        return math.nan
    # The variance is that of terms of mean zero, so a negative one is rounding of 0.
    return math.sqrt((1 - n / population) * max(variance, 0.0) / n) if not math.isnan(variance) else math.nan


def pairs_text(light: dict, min_shared: int) -> str:
    """"all 15 pairs of raters", or "12 of 15 pairs of raters (those sharing at least 2 items)"."""
    used, total = light["pairs_used"], light["pairs_total"]
    if used == total:
        return "the one pair of raters" if total == 1 else f"all {total} pairs of raters"
    return f"{used} of {total} pairs of raters (those sharing at least {count_of(min_shared, 'item')})"


def refuse_no_pairs(index: np.ndarray, min_shared: int) -> NotApplicableError:
    """No pair of raters shares min_shared items: say how many the best pair shares."""
    rated = (~np.isnan(index) if index.dtype.kind == "f" else index != np.iinfo(np.int32).min).astype(np.int64)
    shared = rated.T @ rated
    most = int(shared[np.triu_indices_from(shared, 1)].max())
    advice = f"; set `min_shared` to {most} or less" if most > 0 else ""
    return NotApplicableError(
        f"`ratings` has no pair of raters that shares at least `min_shared` = {count_of(min_shared, 'item')} (the most "
        f"any pair shares is {most}), so Light's kappa has no pair to average{advice}."
    )


def paired(ratings: Any, y: Any) -> Any:
    """Two raters' ratings given as two vectors, as a two-column table."""
    if y is None:
        return ratings

    def is_vector(v: Any) -> bool:
        if isinstance(v, (list, tuple)):
            return not any(isinstance(e, (list, tuple, np.ndarray)) for e in v)
        return isinstance(v, (pd.Series, pd.Categorical)) or (isinstance(v, np.ndarray) and v.ndim == 1)

    if not (is_vector(ratings) and is_vector(y)):
        raise InputError("with `y`, `ratings` and `y` must be the two raters' ratings as vectors, one element per item.")
    if len(ratings) != len(y):
        raise InputError(f"`ratings` and `y` must rate the same items: they have {len(ratings)} and {len(y)} ratings.")

    def column(v: Any) -> Any:
        return v.reset_index(drop=True) if isinstance(v, pd.Series) else v

    return pd.DataFrame({"rater1": column(ratings), "rater2": column(y)})


conger_kappa.__doc__ += _COMMON
cohen_kappa.__doc__ += _COMMON.replace(
    "    weights : str or array_like\n",
    "    y : array_like, optional\n        The second rater's ratings, when ``ratings`` is the first rater's.\n"
    "    weights : str or array_like\n",
)
light_kappa.__doc__ += _COMMON + """    min_shared : int
        The fewest items a pair of raters must share to count in the mean.
"""
