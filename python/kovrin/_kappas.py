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
from ._agreement import Agreement
from ._bootstrap import LightPairs
from ._checks import check_inference, check_whole, count_of, match_choice, warn
from ._coefficients import (
    ALTERNATIVE_CODES, TEST_CHOICES, _COMMON, Weights, agreement_of, agreement_of_parts, check_population_size,
    kernel_coefficient, prepared, require_identities, resolve_weights, same_weights, two_raters,
)
from ._errors import InputError, NotApplicableError
from ._parts import AgreementParts, CohenParts
from ._ratings import DEFAULT_NA, LongCoded, RatingsLike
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
                threads: Optional[int] = None, test: str = "t") -> Agreement:
    """Cohen's kappa of two raters, weighted with ``weights`` (Cohen 1960, 1968): the
    ratings as a two-column table, or the first rater's as a vector and the second's
    as ``y``.

    A weight matrix need not be symmetric: ``weights[k, l]`` is the credit for the first
    rater's category k against the second's l, p_a = mean_i w(x_i1, x_i2) and
    p_e = sum_kl w_kl p_1k p_2l, with the delta-method SE of the item terms
    1 - w(x_i1, x_i2) and 1 - (sum_l w(x_i1, l) p_2l + sum_k w(k, x_i2) p_1k) / 2; it
    needs both ratings of every item.

    ``test="z0"`` gives the z test with the SE under the null (Fleiss, Cohen & Everitt
    1969), on items both raters rated: with the raters' shares p_1k, p_2l,
    wr_k = sum_l w_kl p_2l, wc_l = sum_k w_kl p_1k and p_e = sum_k p_1k wr_k,
    se0^2 = (sum_kl p_1k p_2l (w_kl - wr_k - wc_l)^2 - p_e^2) / (n (1 - p_e)^2),
    times 1 - n / population. ``summary()`` adds the raters' confusion table and the
    tests of marginal homogeneity."""
    test = match_choice(test, TEST_CHOICES, "test")
    parts = isinstance(ratings, (AgreementParts, CohenParts))
    table = ratings if parts else two_raters(paired(ratings, y), items, na_values, "Cohen's kappa", "conger_kappa()",
                                             "cohen_kappa")
    return kernel_coefficient(table, None, "cohen", weights, values, population, level, alternative, None,
                              na_values, threads, null_test=test)


def light_kappa(ratings: RatingsLike, weights: Weights = "none", values: Any = None, population: float = math.inf,
                level: float = 0.95, alternative: str = "greater", items: Optional[str] = None,
                na_values: Sequence[str] = DEFAULT_NA, threads: Optional[int] = None,
                min_shared: int = 1) -> Agreement:
    """Light's kappa: the mean of Cohen's kappa over the pairs of raters sharing at least
    ``min_shared`` items, each on the items both rated (Light 1971). ``pairs_used`` and
    ``pairs_total`` say how many pairs it averages. It takes the sum of second-pass
    partials (``agreement_parts(chunk, given=first)``, ``first`` made with
    ``pairs=True``) in place of the ratings, with their ``weights`` and ``min_shared``."""
    population, level, alternative = check_inference(population, level, alternative)
    min_shared = check_whole(min_shared, "min_shared", 1)
    if isinstance(ratings, (AgreementParts, CohenParts)):
        return light_parts_agreement(ratings, weights, min_shared, population, level, alternative)
    coded = prepared(ratings, values, population, items, na_values)
    long = isinstance(coded, LongCoded)
    fit_threads(threads, 0 if long else coded.index.size)
    require_identities(coded)
    weighting = resolve_weights(weights, coded)
    code = ALTERNATIVE_CODES[alternative]
    if long:
        light = _core.long_light(coded.item, coded.rater, coded.code, coded.n_items, coded.n_raters, weighting.matrix,
                                 min_shared, population, level, code)
    else:
        light = _core.light(coded.index, weighting.matrix, min_shared, population, level, code)
    label, method = light_words(light, weighting, min_shared)
    result = agreement_of(light, coded, slice(None), alternative, level, label, method, 1.0,
                          nominal=weighting.name == "none" and not long, population=population,
                          resampling=None if long else (coded.index, weighting.matrix, LightPairs(min_shared)))
    return replace(result, pairs_used=int(light["pairs_used"]), pairs_total=int(light["pairs_total"]),
                   min_shared=min_shared)


def light_words(light: dict, weighting: Any, min_shared: int) -> tuple:
    """A fit's refusal and warnings, then its label and method."""
    if light["pairs_used"] == 0:
        raise refuse_no_pairs(int(light["most_shared"]), min_shared)
    if light["chance_is_total"]:
        if light["undefined_pair"] is not None and not light["one_category"]:
            warn_undefined_pair(*light["undefined_pair"])
        else:
            warn("the chance disagreement is 0 (all ratings fall in one category), so the coefficient is undefined "
                 "(NaN).")
    if light["n_items"] < 2:
        warn("a single item gives no standard error or confidence interval (NA).")
    label = "Light's kappa" if weighting.label is None else f"Light's kappa ({weighting.label})"
    method = (f"agreement of pairs of ratings, {weighting.label or 'unweighted'}; "
              f"mean of Cohen's kappa over {pairs_text(light, min_shared)}")
    return label, method


def light_parts_agreement(parts: Any, weights: Weights, min_shared: int, population: float, level: float,
                          alternative: str) -> Agreement:
    """Light's kappa of summed second-pass partials, without per-item terms."""
    if not isinstance(parts, CohenParts) or parts.check().light is None:
        raise NotApplicableError(
            "Light's kappa takes each pair of raters' chance agreement from the pair's shares over all the items it "
            "rated, which a partial of one pass does not hold: make the first pass of each chunk with `pairs=True`, "
            "add those, make the second pass of each chunk with the sum of the first (`given =`), "
            "agreement_parts(chunk, given=first), and add those.")
    if not (isinstance(weights, str) and weights == "none") and not same_weights(weights, parts.weights):
        raise InputError("the second-pass partials were made with other `weights`; make them again with "
                         "agreement_parts(chunk, given=first, weights=...).")
    if min_shared != 1 and min_shared != parts.min_shared:
        raise InputError(f"the second-pass partials were made with `min_shared = {parts.min_shared}`; make them again "
                         "with agreement_parts(chunk, given=first, min_shared=...).")
    first = parts.first
    check_population_size(population, first.n_items)
    weighting = resolve_weights(parts.weights, first)
    light = parts.light_fit(weighting.matrix, population, level, ALTERNATIVE_CODES[alternative])
    label, method = light_words(light, weighting, parts.min_shared)
    result = agreement_of_parts(light, first, alternative, level, label, method, 1.0)
    return replace(result, pairs_used=int(light["pairs_used"]), pairs_total=int(light["pairs_total"]),
                   min_shared=parts.min_shared)


def warn_undefined_pair(first: int, second: int, shared: int) -> None:
    """A pair of raters whose chance agreement is 1 leaves its kappa, and so the mean, 0 / 0."""
    warn(f"raters {first} and {second} (columns {first} and {second}) rate the {count_of(shared, 'item')} they share "
         "with chance agreement 1 (both put all of them in one category, or in categories of agreement weight 1), so "
         "their kappa is 0 / 0 and Light's kappa, the mean over the pairs, is undefined (NaN).")


def pairs_text(light: dict, min_shared: int) -> str:
    """"all 15 pairs of raters", or "12 of 15 pairs of raters (those sharing at least 2 items)"."""
    used, total = light["pairs_used"], light["pairs_total"]
    if used == total:
        return "the one pair of raters" if total == 1 else f"all {total} pairs of raters"
    return f"{used} of {total} pairs of raters (those sharing at least {count_of(min_shared, 'item')})"


def refuse_no_pairs(most: int, min_shared: int) -> NotApplicableError:
    """No pair of raters shares min_shared items: say how many the best pair shares."""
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
) + """    test : {"t", "z0"}
        The t test of the delta-method SE, or the z test with the SE under the null.
"""
light_kappa.__doc__ += _COMMON + """    min_shared : int
        The fewest items a pair of raters must share to count in the mean.
"""
