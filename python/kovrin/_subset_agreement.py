"""The agreement coefficient over k-subsets of raters and Hubert's kappa, each fitted
by one call of the core.

Item i has its observed disagreement a_i, the mean disagreement over the k-subsets
of its present ratings (``"nominal"``, ``"absolute"``, ``"quadratic"`` or
``"hubert"``), and its chance disagreement b_i: each of its ratings set against
k - 1 values drawn from the pooled shares (``chance="fleiss"``) or from the other
raters' own shares (``chance="cohen"``). The coefficient is 1 - mean(a) / mean(b);
with k = 2 it is Fleiss' kappa or Conger's (Cohen's for two raters) under the kind's
weights (Fleiss 1971; Conger 1980). Hubert's kappa compares all of an item's ratings
at once: they agree when all are equal (Hubert 1977). With k = 2 the nominal,
absolute and quadratic kinds are fitted by the weighted kappa's own fit, so
``agreement`` and ``fleiss_kappa``/``conger_kappa`` give the same bits; the
disagreements are the kappa's (1 - weight) times ``largest``. The standard error is the
delta-method one over items, sqrt((1 - n / population) s / n); the p-value that of a
t test of coefficient = 0 on n - 1 degrees of freedom.

References: Fleiss, J. L. (1971), Psychological Bulletin 76, 378-382; Conger, A. J.
(1980), Psychological Bulletin 88, 322-328; Hubert, L. (1977), Psychological Bulletin
84, 289-297.
"""

from __future__ import annotations

import math
from typing import Any, Optional, Sequence

import numpy as np

from . import _core
from ._agreement import Agreement
from ._bootstrap import SubsetChance
from ._checks import (
    check_inference, count_of, is_number, match_choice, must_be, require_two_raters,
    warn,
)
from ._codes import CODES
from ._coefficients import (
    ALTERNATIVE_CODES, agreement_of, check_population_size, refuse_unordered_scale, resampling_of, resolve_weights,
    scale_values,
)
from ._errors import BudgetError, InputError, NotApplicableError
from ._ratings import DEFAULT_NA, Coded, Ratings, RatingsLike
from ._threads import fit_threads

# The core's disagreement kinds (disagreement/disagreement.h) and chance types
# (coefficients/agreement.h), by code.
KINDS = tuple(CODES["kind"])
DISTANCE_KINDS = ("absolute", "quadratic")
CHANCE_TYPES = tuple(CODES["chance_type"])

# The work budget in steps, as R's default option kovrin.max_work.
MAX_WORK = 1e10

# Tuples and subsets are counted in signed 32-bit integers.
MAX_COUNT = 2147483647

WEIGHT_WORDS = {"nominal": "", "absolute": " (linear weights)", "quadratic": " (quadratic weights)"}


def check_k(k: Any) -> int:
    if not (is_number(k) and float(k).is_integer() and k >= 2):
        raise must_be("k", "a whole number of at least 2", repr(k))
    return int(k)


def coefficient_label(kind: str, chance: str, k: int, n_raters: int) -> str:
    at_a_time = f", {count_of(k, 'rater')} at a time"
    if kind == "hubert":
        name = "Hubert's kappa" if chance == "fleiss" else "Hubert's kappa (chance from each rater's own shares)"
        return name if k == n_raters else name + at_a_time
    name = "Fleiss' kappa" if chance == "fleiss" else "Cohen's kappa" if n_raters == 2 else "Conger's kappa"
    return name + WEIGHT_WORDS[kind] + ("" if k == 2 else at_a_time)


def compared_ratings(k: int, all_at_once: bool) -> str:
    if k == 2:
        return "pairs of ratings"
    return "all ratings of each item at once" if all_at_once else f"{k} ratings at a time"


def overflow_unit(values: np.ndarray, kind: str) -> float:
    """A power of two that brings scales whose squared distances would overflow within range."""
    power = 2 if kind == "quadratic" else 1
    largest = float(np.max(np.abs(values)))
    if largest <= 2.0 ** (450 / power):
        return 1.0
    return 2.0 ** min(math.ceil(math.log2(largest)), 1023)


def routine_table(coded: Coded, kind: str) -> tuple:
    """The numbers the kind scores, the codes and the values of the categories."""
    measured = coded.type == "numeric" and kind in DISTANCE_KINDS
    if not measured:
        values = np.arange(1, len(coded.scale) + 1, dtype=np.float64)
        return coded.index, coded.index, values
    scale = np.asarray(coded.scale, dtype=np.float64)
    unit = overflow_unit(scale, kind)
    if unit == 1:
        return coded.numbers, coded.index, scale
    warn(f"Ratings as large as {float(np.max(np.abs(scale))):.3g} would overflow the sums of squares behind the "
         f"coefficient, so they are divided by 2^{int(math.log2(unit))} first: the coefficient and its standard "
         "error are unchanged, the disagreements are in those units.")
    return np.asfortranarray(coded.numbers / unit), coded.index, scale / unit


def refuse_plan(plan: dict, coded: Coded, kind: str, chance: str, k: int) -> None:
    n, n_raters = coded.index.shape
    n_values = len(coded.scale)
    if plan["too_many_subsets"]:
        raise InputError(f"{count_of(n_raters, 'rater')} give {math.comb(n_raters, k)} subsets of "
                         f"{count_of(k, 'rater')}, more than the {MAX_COUNT} that can be enumerated.")
    if plan["too_many_tuples"]:
        raise InputError(f"{count_of(k, 'rater')} compared at a time on a scale of {count_of(n_values, 'value')} give "
                         f"{float(n_values) ** (k - 1):.3g} tuples of values, more than the {MAX_COUNT} that can be "
                         "enumerated.")
    if plan["too_many_groups"]:
        raise InputError(f"the Cohen type needs all {math.comb(n_raters, k)} groups of {k} of the {n_raters} raters: "
                         'too many; use `chance = "fleiss"`.')
    raise BudgetError(f"{coefficient_label(kind, chance, k, n_raters)} on {count_of(n, 'item')} and "
                      f"{count_of(n_raters, 'rater')} with {count_of(n_values, 'value')} needs about "
                      f"{plan['steps']:.2g} steps of work, more than the budget of {MAX_WORK:.2g} steps.")


def subset_coefficient(ratings: RatingsLike, kind: str, chance: str, k: Optional[int], values: Any,
                       population: float, level: float, alternative: str, items: Optional[str],
                       na_values: Sequence[str], threads: Optional[int]) -> Agreement:
    """k = None compares all of an item's ratings at once (Hubert's kappa)."""
    population, level, alternative = check_inference(population, level, alternative)
    table = ratings if isinstance(ratings, Ratings) else Ratings(ratings, items=items, na_values=na_values)
    coded = table.coded(values)
    if kind in DISTANCE_KINDS and coded.type == "categorical":
        raise refuse_unordered_scale(f'`kind = "{kind}"`', '`kind = "nominal"` or "hubert"', coded)
    if chance == "cohen" and not coded.identities:
        raise NotApplicableError(
            "`ratings` holds counts per category, which do not say which rater gave which rating, but this "
            "coefficient takes its chance agreement from each rater's own shares; use a coefficient with pooled "
            "chance agreement such as fleiss_kappa(), or give the ratings with one column per rater.")
    n, n_raters = coded.index.shape
    require_two_raters(n_raters)
    all_raters = k is None
    if not all_raters and k > n_raters:
        raise InputError(f"`k` ({k}) must not exceed the number of raters ({n_raters}).")
    check_population_size(population, n)
    numbers, codes, scale = routine_table(coded, kind)
    totals = np.zeros(0) if coded.counts is None else np.asarray(coded.counts, dtype=np.float64)
    fit = _core.agreement(numbers, codes, scale, totals, coded.complete, CODES["kind"][kind],
                          CODES["chance_type"][chance], 0 if all_raters else k, all_raters, population, level,
                          ALTERNATIVE_CODES[alternative], MAX_WORK, fit_threads(threads, coded.index.size))
    if all_raters:
        k = n_raters
    if not fit["computed"]:
        refuse_plan(fit["plan"], coded, kind, chance, k)
    if fit["n_paired"] == 0:
        size = "two" if all_raters or k == 2 else str(k)
        raise NotApplicableError(f"no item of `ratings` has {size} or more ratings, so there is no observed agreement.")
    if fit["chance_is_total"]:
        warn("the chance disagreement is 0 (all ratings fall in one category), so the coefficient is undefined (NaN).")
    if n < 2:
        warn("a single item gives no standard error or confidence interval (NA).")
    kind_type = "Fleiss-type" if chance == "fleiss" else "Cohen-type"
    method = f"{kind} disagreement of {compared_ratings(k, all_raters or k == n_raters)}, {kind_type} chance"
    if fit["plan"]["weighted_pairs"]:
        resampling = pairs_resampling(coded, kind, chance)
    else:
        resampling = (codes, scale, SubsetChance(fit["observed_terms"], fit["ratings"], KINDS.index(kind),
                                                 chance == "cohen", k, all_raters and not coded.complete))
    return agreement_of(fit, coded, slice(None), alternative, level, coefficient_label(kind, chance, k, n_raters),
                        method, fit["largest"], resampling=resampling)


# The weights under which the core fits pairs of each kind as a weighted kappa.
PAIR_WEIGHTS = {"nominal": "none", "absolute": "linear", "quadratic": "quadratic"}


def pairs_resampling(coded: Coded, kind: str, chance: str) -> tuple:
    """Pairs the core fitted as a weighted kappa resample as that kappa does, under its weights."""
    name = PAIR_WEIGHTS[kind]
    if chance == "fleiss" and name != "none":
        # Fleiss' kappa under distances takes only the scale's values, on a scale of any size.
        values = np.asarray(scale_values(coded), dtype=float)
        return resampling_of(coded, np.asfortranarray(values.reshape(-1, 1)), f"fleiss_{name}")
    return resampling_of(coded, resolve_weights(name, coded, identity_ok=True).matrix, chance)


def agreement(ratings: RatingsLike, kind: str = "nominal", chance: str = "fleiss", k: int = 2, values: Any = None,
              population: float = math.inf, level: float = 0.95, alternative: str = "greater",
              items: Optional[str] = None, na_values: Sequence[str] = DEFAULT_NA,
              threads: Optional[int] = None) -> Agreement:
    """The chance-corrected agreement 1 - mean(a) / mean(b) over subsets of k raters:
    Fleiss' kappa (``chance="fleiss"``) or Conger's (``"cohen"``) with k = 2, under
    the disagreement ``kind``; ``kind="hubert"`` with k the number of raters gives
    Hubert's kappa."""
    kind = match_choice(kind, KINDS, "kind")
    chance = match_choice(chance, CHANCE_TYPES, "chance")
    return subset_coefficient(ratings, kind, chance, check_k(k), values, population, level, alternative, items,
                              na_values, threads)


def hubert_kappa(ratings: RatingsLike, chance: str = "fleiss", values: Any = None, population: float = math.inf,
                 level: float = 0.95, alternative: str = "greater", items: Optional[str] = None,
                 na_values: Sequence[str] = DEFAULT_NA, threads: Optional[int] = None) -> Agreement:
    """Hubert's kappa: an item agrees when all its ratings agree (Hubert 1977), with
    chance from the pooled shares or from each rater's own."""
    chance = match_choice(chance, CHANCE_TYPES, "chance")
    return subset_coefficient(ratings, "hubert", chance, None, values, population, level, alternative, items,
                              na_values, threads)
