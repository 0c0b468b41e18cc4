"""The coefficients whose chance agreement comes from the pooled shares of the
categories, each fitted by one call of the core: percent agreement, Gwet's AC1/AC2,
Brennan-Prediger, Fleiss' kappa, Scott's pi and Krippendorff's alpha.

Notation. Item i has c_ik ratings in category k of q, r_i of them in all; w is the
q x q matrix of agreement weights. The weighted percent agreement p_a is the mean over
the items with two or more ratings of p_i, the mean weight w_kl over the ordered
pairs of the item's ratings by different raters; pi_k is the mean over the items of
the share c_ik / r_i. Each coefficient is (p_a - p_e) / (1 - p_e) with the chance
agreement p_e:

* ``percent_agreement``: none, p_e = 0;
* ``gwet_ac``: T / (q (q - 1)) sum_k pi_k (1 - pi_k), T the sum of the weights (Gwet
  2008): AC1 unweighted, AC2 with weights;
* ``brennan_prediger``: T / q^2, every category equally likely;
* ``fleiss_kappa``: sum_kl w_kl pi_k pi_l (Fleiss 1971); ``scott_pi`` is the same for
  two raters.

``krippendorff_alpha`` is 1 - D_o / D_e over the items with two or more ratings,
D_o and D_e the observed and expected distances of the coincidence matrix
(Krippendorff 2004). The standard error is the delta-method one over items,
sqrt((1 - n / population) s / n) (Gwet's variance estimators for the first three);
the p-value is that of a t test of coefficient = 0 on n - 1 degrees of freedom.

References: Gwet, K. L. (2008), British Journal of Mathematical and Statistical
Psychology 61, 29-48; Brennan, R. L. and Prediger, D. J. (1981), Educational and
Psychological Measurement 41, 687-699; Fleiss, J. L. (1971), Psychological Bulletin 76,
378-382; Krippendorff, K. (2004), Content Analysis, 2nd ed., Sage.
"""

from __future__ import annotations

import dataclasses
import math
from typing import Any, Optional, Sequence, Union

import numpy as np
import pandas as pd

from . import _core
from ._agreement import ALTERNATIVE_CODES, Agreement
from ._codes import CODES
from ._checks import (
    check_inference, check_level, check_population, count_of, describe_value, is_number, match_choice, must_be,
    require_two_raters,
    show_values,
    warn,
)
from ._errors import InputError, NotApplicableError
from ._ratings import DEFAULT_NA, Coded, LongCoded, Ratings, RatingsLike
from ._bootstrap import COHEN_RESAMPLING
from ._parts import AgreementParts, CohenParts, NoPerItem, same as same_weights
from ._threads import fit_threads

# The weightings, in the core's order, and alpha's metrics.
WEIGHTINGS = tuple(CODES["weighting"])
METRICS = ("nominal", "ordinal", "interval", "ratio")
CHANCE_CODES = CODES["pooled_chance"]

# How each chance model reads in a result's method line.
CHANCE_WORDS = {
    "none": "no chance correction", "gwet": "Gwet's chance agreement",
    "uniform": "chance from categories equally likely", "fleiss": "chance from the pooled shares of the categories",
    "cohen": "chance from each rater's own shares",
}

# A q x q matrix of doubles stays below about 100 MB.
MAX_CATEGORIES = 2048

Weights = Union[str, np.ndarray, Sequence[Sequence[float]]]


class Weighting:
    """A resolved weighting: its matrix over the scale, its name and the words a label uses."""

    def __init__(self, matrix: np.ndarray, name: str, label: Optional[str]):
        self.matrix = matrix
        self.name = name
        self.label = label


def scale_values(coded: Coded) -> np.ndarray:
    """The values the weightings read: a numeric scale's numbers, else the positions 1..q."""
    if coded.type == "numeric":
        return np.asarray(coded.scale, dtype=np.float64)
    return np.arange(1, len(coded.scale) + 1, dtype=np.float64)


def gives_weight_matrix(weights: Any) -> bool:
    return not isinstance(weights, str) and np.ndim(weights) >= 1


def refuse_weights(weights: Any) -> InputError:
    quoted = ", ".join(f'"{w}"' for w in WEIGHTINGS)
    shown = f'"{weights}"' if isinstance(weights, str) else describe_value(weights)
    return InputError(
        f"`weights` must be one of {quoted}, or a square numeric matrix of agreement weights (a row and a column for "
        f"each category of the scale), not {shown}."
    )


def match_weighting(weights: Any) -> str:
    if not isinstance(weights, str):
        raise refuse_weights(weights)
    started = [w for w in WEIGHTINGS if w.startswith(weights)] if weights else []
    if weights in WEIGHTINGS:
        return weights
    if len(started) != 1:
        raise refuse_weights(weights)
    return started[0]


def check_weight_matrix(weights: Any, q: int, asymmetric_ok: bool = False) -> np.ndarray:
    w = np.asarray(weights)
    if w.ndim != 2 or w.dtype.kind not in "iufb":
        raise refuse_weights(weights)
    if w.shape != (q, q):
        raise InputError(
            f"`weights` must be {q} x {q}, a row and a column for each category of the scale, not {w.shape[0]} x {w.shape[1]}."
        )
    w = w.astype(np.float64)

    def shown(at: tuple) -> str:
        return f"[{at[0] + 1}, {at[1] + 1}] is {w[at]:g}"

    def first(where: np.ndarray) -> tuple:
        # R's which(arr.ind = TRUE) runs down the columns.
        return tuple(int(v) for v in np.argwhere(where.T)[0][::-1])

    if np.isnan(w).any():
        raise InputError(f"`weights` must not contain missing values: entry {shown(first(np.isnan(w)))}.")
    outside = ~((w >= 0) & (w <= 1))
    if outside.any():
        raise InputError(f"`weights` must lie between 0 and 1: entry {shown(first(outside))}.")
    diagonal = (np.eye(q) == 1) & (w != 1)
    if diagonal.any():
        raise InputError(f"`weights` must have 1 on the diagonal: entry {shown(first(diagonal))}.")
    asymmetric = w != w.T
    if not asymmetric_ok and asymmetric.any():
        at = first(asymmetric)
        raise InputError(f"`weights` must be symmetric: entry {shown(at)} but entry {shown(at[::-1])}. This coefficient "
                         "takes the raters' ratings as interchangeable; only Cohen's kappa of two raters credits them in "
                         "order.")
    return np.asfortranarray(w)


def refuse_unordered_scale(choice: str, instead: str, coded: Coded) -> InputError:
    """A choice that needs an order, on text categories: numbers stored as text beside
    stray text, or text that has no order."""
    need = f"{choice} needs a numeric or ordinal scale"
    stray = [c for c in coded.scale if _core.read_numbers([c.encode("utf-8")], [])["numbers"] is None]
    if len(stray) < len(coded.scale) / 2:
        shown = show_values([f'"{c}"' for c in stray])
        return InputError(
            f"{need}, but `ratings` holds numbers stored as text beside text that is not a number ({shown}): correct "
            "those ratings, add them to `na_values` if they mark missing ratings, or convert the columns with "
            "pd.to_numeric()."
        )
    example = ", ".join(f'"{c}"' for c in coded.scale[:4]) + (", ..." if len(coded.scale) > 4 else "")
    return InputError(
        f"{need}, but `ratings` holds text categories, which have no order: make each column an ordered categorical "
        f"with its categories in order, as in `pd.Categorical(x, categories=[{example}], ordered=True)`, or use {instead}."
    )


def refuse_negative_ratio(choice: str, values: np.ndarray) -> None:
    if values[0] < 0:
        raise InputError(f'{choice} needs a scale without negative values (the lowest is {values[0]:.7g}).')


@dataclasses.dataclass(frozen=True)
class ToleranceWeights:
    """Pairs of numeric ratings at most ``tolerance`` apart agree (weight 1), others not (0)."""

    tolerance: float


def tolerance_matrix(tolerance: float, coded: Coded) -> np.ndarray:
    if coded.type != "numeric":
        kind = "ordered factor" if coded.type == "ordered" else "text or factor"
        raise InputError(f"`tolerance` needs numeric ratings, not {kind} ones.")
    values = np.asarray(coded.scale, dtype=np.float64)
    return np.asfortranarray((np.abs(values[:, None] - values[None, :]) <= tolerance).astype(np.float64))


def resolve_weights(weights: Weights, coded: Coded, identity_ok: bool = False, asymmetric_ok: bool = False) -> Weighting:
    """The weighting asked for: a name or a matrix over the scale. With identity_ok,
    no weighting on more categories than a matrix holds is the core's 0 x q identity;
    with asymmetric_ok a matrix need not be symmetric (rows the first rater's categories)."""
    if isinstance(weights, Weighting):
        return weights
    q = len(coded.scale)
    if identity_ok and q > MAX_CATEGORIES and not gives_weight_matrix(weights) and match_weighting(weights) == "none":
        return Weighting(np.zeros((0, q), order="F"), "none", None)
    if q > MAX_CATEGORIES:
        raise NotApplicableError(
            f"`ratings` has {q} distinct categories, more than the {MAX_CATEGORIES} a weight matrix over the scale can "
            "hold; pool the ratings into fewer categories."
        )
    if gives_weight_matrix(weights):
        return Weighting(check_weight_matrix(weights, q, asymmetric_ok), "matrix", "custom weights")
    if isinstance(weights, ToleranceWeights):
        return Weighting(tolerance_matrix(weights.tolerance, coded), "tolerance",
                         f"ratings within {weights.tolerance:g}")
    name = match_weighting(weights)
    if name != "none" and coded.type == "categorical":
        raise refuse_unordered_scale(f'`weights = "{name}"`', '`weights = "none"` or a matrix', coded)
    values = scale_values(coded)
    if name == "ratio":
        refuse_negative_ratio('`weights = "ratio"`', values)
    matrix = _core.weighting_matrix(CODES["weighting"][name], values)
    return Weighting(np.asfortranarray(matrix), name, None if name == "none" else f"{name} weights")


def prepared(ratings: RatingsLike, values: Any, population: float, items: Optional[str],
             na_values: Sequence[str], wide: bool = False) -> Union[Coded, LongCoded]:
    """The ratings coded, unrated items and raters dropped, checked for two raters and the population; long
    ratings without a table stay long unless ``wide`` (the coefficients of rater identities)."""
    table = Ratings(ratings, items=items, na_values=na_values)
    coded = table.coded_long(values) if table.is_long and not wide else table.coded(values)
    require_two_raters(n_raters_of(coded))
    check_population_size(population, len(coded.items))
    return coded


def n_raters_of(coded: Union[Coded, LongCoded]) -> int:
    return coded.n_raters if isinstance(coded, LongCoded) else coded.index.shape[1]


def check_population_size(population: float, n: int) -> None:
    if population < n:
        raise InputError(f"`population` ({population:g}) must be at least the number of items ({n}).")


def fit_pooled(coded: Coded, weights: np.ndarray, chance: str, population: float, level: float, alternative: str,
               threads: Optional[int], consequence: str = "there is no observed agreement") -> dict:
    if isinstance(coded, LongCoded):
        fit = _core.long_pooled(coded.item, coded.code, coded.n_items, weights, CHANCE_CODES[chance], population,
                                level, ALTERNATIVE_CODES[alternative], fit_threads(threads, 0))
    else:
        fit = _core.pooled(coded.index, False, weights, CHANCE_CODES[chance], population, level,
                           ALTERNATIVE_CODES[alternative], fit_threads(threads, coded.index.size))
    return checked(fit, consequence)


def checked(fit: dict, consequence: str = "there is no observed agreement") -> dict:
    """A fit of the core, with what it could not give said as R says it."""
    if fit["n_paired"] == 0:
        raise NotApplicableError(f"no item of `ratings` has two or more ratings, so {consequence}.")
    if fit["chance_is_total"]:
        warn("the chance disagreement is 0 (all ratings fall in one category), so the coefficient is "
                      "undefined (NaN).")
    if fit["n_items"] < 2:
        warn("a single item gives no standard error or confidence interval (NA).")
    return fit


def agreement_of(fit: dict, coded: Coded, keep: Any, alternative: str, level: float, label: str, method: str,
                 largest: float, test: bool = True, nominal: bool = False, resampling: Any = None,
                 population: float = math.inf) -> Agreement:
    """The Agreement of a pooled fit, over the rows kept; a nominal one keeps the codes for
    its per-category kappas."""
    ratings = fit["ratings"][keep]
    per_item = pd.DataFrame({
        "ratings": ratings.astype(np.int64) if np.isfinite(ratings).all() else ratings,
        "observed": fit["observed_terms"][keep], "chance": fit["chance_terms"][keep],
        "agreement": fit["agreement"][keep], "chance_agreement": fit["chance_agreement"][keep],
    }, index=coded.items[keep], copy=False)  # the columns are the fit's own: no consolidating copy
    n_items = len(per_item)
    n_raters = n_raters_of(coded)
    n_ratings = int(np.nansum(ratings))
    n_categories, unused = unused_categories(coded)
    return Agreement(
        estimate=fit["estimate"], se=fit["se"], ci=tuple(fit["ci"]), p_value=fit["p_value"] if test else math.nan,
        alternative=alternative, level=level, df=fit["df"], n_items=n_items, n_raters=n_raters, n_ratings=n_ratings,
        n_missing=n_items * n_raters - n_ratings, observed=fit["observed"], chance=fit["chance"], label=label,
        method=method, per_item=per_item, largest=largest, n_categories=n_categories, unused=unused,
        lowest=-1.0 if test else 0.0, codes=coded.index if nominal else None,
        scale=category_names(coded) if nominal else (), resampling=resampling, population=population,
    )


def parts_agreement(parts: "AgreementParts", name: Optional[str], chance: str, weighting: Weighting,
                    population: float, level: float, alternative: str, test: bool) -> Agreement:
    """The Agreement of a pooled fit of partial results."""
    check_population_size(population, parts.n_items)
    pooled_weights, pooled_chance = separable_weights(chance, weighting, parts)
    fit = checked(parts.fit(pooled_weights, CHANCE_CODES[pooled_chance], population, level,
                            ALTERNATIVE_CODES[alternative]), "there is no observed agreement")
    name = name or "Fleiss' kappa"
    label = name if weighting.label is None else f"{name} ({weighting.label})"
    method = f"agreement of pairs of ratings, {weighting.label or 'unweighted'}; {CHANCE_WORDS[chance]}"
    return agreement_of_parts(fit, parts, alternative, level, label, method, 1.0, test)


def refuse_first_pass(name: str) -> NotApplicableError:
    return NotApplicableError(
        f"{name} takes its chance agreement from each rater's own shares over all the items, which a partial of one "
        "pass does not hold: make the second pass of each chunk with the sum of the first (`given =`), "
        "agreement_parts(chunk, given=first), and add those."
    )


def cohen_parts_agreement(parts: CohenParts, chance: str, weights: Weights, population: float, level: float,
                          alternative: str, test: bool) -> Agreement:
    """Conger's (Cohen's) kappa of summed second-pass partials, without per-item terms."""
    parts.check()
    if chance != "cohen":
        raise NotApplicableError("a second-pass partial (agreement_parts(chunk, given=first)) serves Conger's and "
                                 "Cohen's kappa; give this coefficient the sum of the first pass.")
    if not (isinstance(weights, str) and weights == "none") and not same_weights(weights, parts.weights):
        raise InputError("the second-pass partials were made with other `weights`; make them again with "
                         "agreement_parts(chunk, given=first, weights=...).")
    first = parts.first
    check_population_size(population, first.n_items)
    weighting = resolve_weights(parts.weights, first)
    fit = checked(parts.fit(weighting.matrix, population, level, ALTERNATIVE_CODES[alternative]))
    name = kappa_name(chance, first.n_raters)
    label = name if weighting.label is None else f"{name} ({weighting.label})"
    method = f"agreement of pairs of ratings, {weighting.label or 'unweighted'}; {CHANCE_WORDS[chance]}"
    return agreement_of_parts(fit, first, alternative, level, label, method, 1.0, test)


def agreement_of_parts(fit: dict, parts: "AgreementParts", alternative: str, level: float, label: str, method: str,
                       largest: float, test: bool = True) -> Agreement:
    n_categories, unused = unused_categories(parts)
    n_items = int(fit["n_items"])
    n_ratings = int(fit["n_ratings"])
    return Agreement(
        estimate=fit["estimate"], se=fit["se"], ci=tuple(fit["ci"]), p_value=fit["p_value"] if test else math.nan,
        alternative=alternative, level=level, df=fit["df"], n_items=n_items, n_raters=parts.n_raters,
        n_ratings=n_ratings, n_missing=n_items * parts.n_raters - n_ratings, observed=fit["observed"],
        chance=fit["chance"], label=label, method=method, per_item=NoPerItem(), largest=largest, n_categories=n_categories,
        unused=unused, lowest=-1.0 if test else 0.0,
    )


def category_names(coded: Coded) -> tuple:
    """The categories as R's as.character() writes them."""
    if coded.type == "numeric":
        return tuple(f"{v:.15g}" for v in np.asarray(coded.scale, dtype=np.float64))
    return tuple(str(c) for c in coded.scale)


def separable_weights(chance: str, weighting: Weighting, coded: Any) -> tuple:
    """What a pooled fit takes for the weighting, as R's pooled_weights(): Fleiss' kappa
    under linear or quadratic weights takes the scale's values (a finish in O(q)),
    every other fit the matrix."""
    separable = {"linear": "fleiss_linear", "quadratic": "fleiss_quadratic"}
    if chance == "fleiss":
        values = np.asarray(scale_values(coded), dtype=float)
        name = weighting_of_matrix(weighting, values, separable)
        if name in separable:
            return np.asfortranarray(values.reshape(-1, 1)), separable[name]
    return weighting.matrix, chance


def weighting_of_matrix(weighting: Weighting, values: np.ndarray, candidates: Sequence[str]) -> str:
    """The weighting's name; a matrix that is exactly one of the candidates' matrices over
    the scale is named after it, so that it takes the same path to the same bits."""
    if weighting.name != "matrix":
        return weighting.name
    for name in candidates:
        named = _core.weighting_matrix(CODES["weighting"][name], values)
        if named.shape == weighting.matrix.shape and (named == weighting.matrix).all():
            return name
    return "matrix"


def resampling_of(coded: Union[Coded, LongCoded], weights: np.ndarray, chance: str) -> Optional[tuple]:
    """What the bootstrap resamples: the codes, the weights (alpha: distances or the
    scale's values) and the core's chance code of the fit; None for long ratings."""
    if isinstance(coded, LongCoded):
        return None
    return coded.index, weights, COHEN_RESAMPLING if chance == "cohen" else CHANCE_CODES[chance]


def unused_categories(coded: Coded) -> tuple:
    """The scale's size and its categories no rating uses, as R formats them."""
    q = len(coded.scale)
    if coded.counts is not None:
        used = np.asarray(coded.counts) > 0
    else:
        present = coded.index[~coded.missing_cells()].astype(np.int64)
        used = np.bincount(present, minlength=q + 1)[1:] > 0
    unused = [v for v, u in zip(coded.scale, used) if not u]
    if coded.type == "numeric":
        unused = format_together(np.asarray(unused, dtype=np.float64))
    return q, tuple(str(u) for u in unused)


def format_together(values: np.ndarray) -> list:
    """Numbers with the decimals the most precise of them needs at 7 significant digits, as R's format()."""
    if values.size == 0:
        return []
    decimals = max(len(f"{v:.7g}".partition(".")[2]) if "e" not in f"{v:.7g}" else 0 for v in values)
    return [f"{v:.{decimals}f}" for v in values]


def kappa_name(chance: str, n_raters: int) -> str:
    if chance == "fleiss":
        return "Fleiss' kappa"
    return "Cohen's kappa" if n_raters == 2 else "Conger's kappa"


def require_identities(coded: Coded) -> None:
    """The coefficients whose chance agreement comes from each rater's own shares cannot
    use counts, which lose who gave which rating."""
    if not coded.identities:
        raise NotApplicableError(
            "`ratings` holds counts per category (from Ratings.from_counts()), which do not say which rater gave which "
            "rating, but this coefficient takes its chance agreement from each rater's own shares; use a coefficient "
            "with pooled chance agreement such as fleiss_kappa(), or give the ratings with one column per rater."
        )


def kernel_coefficient(ratings: RatingsLike, name: Optional[str], chance: str, weights: Weights, values: Any,
                       population: float, level: float, alternative: str, items: Optional[str],
                       na_values: Sequence[str], threads: Optional[int], test: bool = True,
                       null_test: str = "t", coded: Optional[Coded] = None) -> Agreement:
    """A coefficient of the kernel, (p_a - p_e) / (1 - p_e) of per-item parts; with
    ``null_test="z0"`` its z test under the null. ``coded`` ratings already coded (sets)."""
    population, level, alternative = check_inference(population, level, alternative)
    if isinstance(ratings, CohenParts):
        return cohen_parts_agreement(ratings, chance, weights, population, level, alternative, test)
    if isinstance(ratings, AgreementParts):
        if chance == "cohen":
            raise refuse_first_pass(kappa_name(chance, ratings.n_raters))
        if isinstance(weights, str) and weights == "none":
            weights = ratings.weights
        return parts_agreement(ratings, name, chance, resolve_weights(weights, ratings), population, level,
                               alternative, test)
    if coded is None:
        coded = prepared(ratings, values, population, items, na_values, wide=chance == "cohen")
    if chance == "cohen":
        require_identities(coded)
    # Cohen's kappa of two raters alone keeps the raters apart in its weights.
    ordered = chance == "cohen" and n_raters_of(coded) == 2
    weighting = resolve_weights(weights, coded, identity_ok=chance in ("fleiss", "cohen"), asymmetric_ok=ordered)
    if name is None:
        name = kappa_name(chance, n_raters_of(coded))
    asymmetric = ordered and weighting.matrix.shape[0] > 0 and not (weighting.matrix == weighting.matrix.T).all()
    pooled_weights, pooled_chance = separable_weights(chance, weighting, coded)
    if asymmetric:
        weighting = Weighting(weighting.matrix, weighting.name, "custom weights in the raters' order")
        fit = checked(_core.ordered_cohen(coded.index, weighting.matrix, population, level,
                                          ALTERNATIVE_CODES[alternative]))
    elif chance == "cohen":
        fit = checked(_core.cohen(coded.index, weighting.matrix, population, level, ALTERNATIVE_CODES[alternative],
                                  fit_threads(threads, coded.index.size)))
    else:
        fit = fit_pooled(coded, pooled_weights, pooled_chance, population, level, alternative, threads)
    label = name if weighting.label is None else f"{name} ({weighting.label})"
    method = f"agreement of pairs of ratings, {weighting.label or 'unweighted'}; {CHANCE_WORDS[chance]}"
    result = agreement_of(fit, coded, slice(None), alternative, level, label, method, 1.0, test,
                          nominal=weighting.name == "none" and not isinstance(coded, LongCoded), population=population,
                          resampling=resampling_of(coded, pooled_weights, pooled_chance))
    if ordered and not isinstance(coded, LongCoded):
        result = dataclasses.replace(result, pair_codes=coded.index, pair_scale=tuple(printed_scale(coded)))
    return result if null_test == "t" else with_null_test(result, coded, weighting, chance, population)


def printed_scale(coded: Coded, padded: bool = True) -> list:
    """The categories as R's format(scale, trim = TRUE) writes them: numbers with common
    decimals, text padded to the widest (unless not ``padded``, as with justify = "none")."""
    if coded.type == "numeric":
        return format_together(np.asarray(coded.scale, dtype=np.float64))
    labels = [str(c) for c in coded.scale]
    wide = max(len(c) for c in labels) if padded else 0
    return [c.ljust(wide) for c in labels]


_COMMON = """
    Parameters
    ----------
    ratings : array_like, DataFrame, list of rows or Ratings
        One row per item and one column per rater: numbers, strings or categoricals,
        missing as NaN, None, ``pd.NA`` or a blank string.
    weights : str or array_like
        ``"none"``, ``"linear"``, ``"quadratic"``, ``"ordinal"``, ``"radical"``,
        ``"ratio"``, ``"circular"``, ``"bipolar"``, or a square matrix of agreement
        weights with a row and a column for each category of the scale.
    values : sequence, optional
        The rating scale: the numbers, or for strings the categories, a rating can take.
    population : float
        The number of items in the population, for the finite population correction.
    level : float
        The confidence level of the interval.
    alternative : {"greater", "two.sided", "less"}
        The alternative of the test of coefficient = 0.
    items : str, optional
        The column that labels the items, which is then not counted as a rater.
    na_values : sequence of str
        The strings that mean a missing rating, after trimming white space.
    threads : int, optional
        The number of threads; results are the same for every number.

    Returns
    -------
    Agreement
"""


def percent_agreement(ratings: RatingsLike, weights: Weights = "none", values: Any = None,
                      population: float = math.inf, level: float = 0.95, items: Optional[str] = None,
                      na_values: Sequence[str] = DEFAULT_NA, threads: Optional[int] = None,
                      tolerance: Optional[float] = None, per: str = "pair", distance: Any = None,
                      sep: Optional[str] = None) -> Union[Agreement, "WithinTolerance"]:
    """Percent agreement: the weighted share of agreeing pairs of ratings, p_a, with no
    chance correction (and no test).

    ``tolerance`` makes numeric ratings at most that far apart agree: with ``per="pair"``
    through the weights 1 for |x - y| <= tolerance, else 0; with ``per="item"`` as the
    share of items (with two or more ratings) whose ratings all lie within it,
    max - min <= tolerance, with its binomial SE sqrt(p (1 - p) / n) and normal interval
    (a ``WithinTolerance``). Set-valued ratings (columns of lists or sets, or strings
    split at ``sep``) make each distinct set a category; ``distance`` (``"masi"``,
    ``"jaccard"`` or a function of two frozensets of labels giving a distance in [0, 1])
    then gives the weights 1 - d."""
    if tolerance is not None:
        tolerance = check_tolerance(tolerance)
        per = match_choice(per, ("pair", "item"), "per")
        if not (isinstance(weights, str) and weights == "none"):
            raise InputError("`tolerance` and `weights` cannot both be given: the tolerance sets the weights.")
        if per == "item":
            from ._classical import items_within_tolerance
            return items_within_tolerance(ratings, tolerance, items, na_values, check_level(level))
        weights = ToleranceWeights(tolerance)
    if distance is not None and not (isinstance(weights, str) and weights == "none"):
        raise InputError("give either `weights` or `distance`, not both.")
    coded = None
    from ._sets import is_set_valued, prepared_sets, set_weighting
    if not isinstance(ratings, AgreementParts) and is_set_valued(ratings, sep):
        coded = prepared_sets(ratings, sep, na_values, items, check_population(population))
    if distance is not None:
        weights = set_weighting(distance, coded)
    return kernel_coefficient(ratings, "Percent agreement", "none", weights, values, population, level, "greater",
                              items, na_values, threads, test=False, coded=coded)


def check_tolerance(tolerance: Any) -> float:
    what = "a single number of at least 0"
    if not is_number(tolerance):
        raise must_be("tolerance", what, describe_value(tolerance))
    if tolerance < 0 or math.isinf(tolerance):
        raise must_be("tolerance", what, f"{tolerance:g}")
    return float(tolerance)


def gwet_ac(ratings: RatingsLike, weights: Weights = "none", values: Any = None, population: float = math.inf,
            level: float = 0.95, alternative: str = "greater", items: Optional[str] = None,
            na_values: Sequence[str] = DEFAULT_NA, threads: Optional[int] = None) -> Agreement:
    """Gwet's AC1 (unweighted) and AC2 (weighted): chance agreement
    T / (q (q - 1)) sum_k pi_k (1 - pi_k) (Gwet 2008)."""
    name = "Gwet's AC1" if isinstance(weights, str) and weights == "none" else "Gwet's AC2"
    return kernel_coefficient(ratings, name, "gwet", weights, values, population, level, alternative, items,
                              na_values, threads)


def brennan_prediger(ratings: RatingsLike, weights: Weights = "none", values: Any = None,
                     population: float = math.inf, level: float = 0.95, alternative: str = "greater",
                     items: Optional[str] = None, na_values: Sequence[str] = DEFAULT_NA,
                     threads: Optional[int] = None) -> Agreement:
    """Brennan and Prediger's coefficient: every category equally likely by chance,
    p_e = T / q^2 (Brennan & Prediger 1981)."""
    return kernel_coefficient(ratings, "Brennan-Prediger", "uniform", weights, values, population, level,
                              alternative, items, na_values, threads)


def fleiss_kappa(ratings: RatingsLike, weights: Weights = "none", values: Any = None, population: float = math.inf,
                 level: float = 0.95, alternative: str = "greater", items: Optional[str] = None,
                 na_values: Sequence[str] = DEFAULT_NA, threads: Optional[int] = None, test: str = "t") -> Agreement:
    """Fleiss' kappa: chance agreement from the pooled shares, p_e = sum_kl w_kl pi_k pi_l
    (Fleiss 1971); the columns are positions, not necessarily the same raters.

    ``test="z0"`` gives the p-value of the z test with the standard error under the
    null (Fleiss, Nee & Landis 1979), for the unweighted kappa of items that every
    rater rated: with m ratings of each of n items and pooled shares p_j, q_j = 1 - p_j,
    P = sum p_j q_j, se0^2 = 2 (P^2 - sum p_j q_j (q_j - p_j)) / (n m (m - 1) P^2)."""
    test = match_choice(test, TEST_CHOICES, "test")
    if not gives_weight_matrix(weights):
        weights = match_weighting(weights)
    return kernel_coefficient(ratings, None, "fleiss", weights, values, population, level, alternative, items,
                              na_values, threads, null_test=test)


TEST_CHOICES = ("t", "z0")

# Where each kappa's standard error under the null comes from.
NULL_SOURCES = {"cohen": "Fleiss, Cohen & Everitt 1969", "fleiss": "Fleiss, Nee & Landis 1979"}


def with_null_test(fit: Agreement, coded: Union[Coded, LongCoded], weighting: Weighting, chance: str,
                   population: float) -> Agreement:
    """A kappa with its z test under the null, as R's ``test = "z0"``."""
    source = NULL_SOURCES[chance]
    if chance == "fleiss" and weighting.name != "none":
        raise NotApplicableError(f"`test = \"z0\"` is defined for Fleiss' kappa without weights ({source}); use "
                                 "`test = \"t\"` for the weighted kappa.")
    if isinstance(coded, LongCoded):
        raise NotApplicableError(f"`test = \"z0\"` ({source}) needs the ratings as a table of items by raters.")
    missing = np.flatnonzero(coded.missing_cells().any(axis=1))
    if missing.size:
        raise NotApplicableError(
            f"`test = \"z0\"`: the standard error under the null ({source}) holds for items rated by "
            f"every rater, and {count_of(missing.size, 'item')} lacks ratings (the first is item {missing[0] + 1}); "
            "use `test = \"t\"`, whose standard error allows missing ratings.")
    if chance == "cohen":
        se0 = _core.cohen_null_se(coded.index, weighting.matrix, population)
    else:
        se0, _ = _core.fleiss_null_se(coded.index, len(coded.scale), population)
    statistic, p_value = _core.z_test(fit.estimate, se0, ALTERNATIVE_CODES[fit.alternative])
    return dataclasses.replace(fit, test="z0", se0=se0, statistic=statistic, p_value=p_value, null_source=source)


def scott_pi(ratings: RatingsLike, weights: Weights = "none", values: Any = None, population: float = math.inf,
             level: float = 0.95, alternative: str = "greater", items: Optional[str] = None,
             na_values: Sequence[str] = DEFAULT_NA, threads: Optional[int] = None) -> Agreement:
    """Scott's pi: Fleiss' kappa of two raters (Scott 1955)."""
    if isinstance(ratings, AgreementParts):
        return fleiss_kappa(ratings, weights, values, population, level, alternative, items, na_values, threads)
    table = two_raters(ratings, items, na_values, "Scott's pi", "fleiss_kappa()")
    if not gives_weight_matrix(weights):
        weights = match_weighting(weights)
    return kernel_coefficient(table, "Scott's pi", "fleiss", weights, values, population, level, alternative, None,
                              na_values, threads)


def two_raters(ratings: Any, items: Optional[str], na_values: Sequence[str], name: str, instead: str,
               with_y: Optional[str] = None) -> Ratings:
    """The ratings of exactly two raters, for a coefficient of two; ``with_y`` the function
    that takes the second rater as ``y``, if the caller is one."""
    one_vector = isinstance(ratings, (pd.Series, pd.Categorical)) or (
        isinstance(ratings, np.ndarray) and ratings.ndim == 1)
    if with_y is not None and one_vector:
        raise InputError(f"`ratings` is one vector, the ratings of one rater: give the second rater's as `y`, as in "
                         f"`{with_y}(first, y=second)`.")
    table = Ratings(ratings, items=items, na_values=na_values)
    n_raters = table._frame.shape[1]
    if n_raters != 2:
        raise NotApplicableError(f"`ratings` must have two raters for {name}, not {n_raters}; use {instead} for more.")
    return table


def krippendorff_alpha(ratings: RatingsLike, metric: str = "nominal", weights: Optional[Weights] = None,
                       values: Any = None, population: float = math.inf, level: float = 0.95,
                       alternative: str = "greater", items: Optional[str] = None,
                       na_values: Sequence[str] = DEFAULT_NA, threads: Optional[int] = None,
                       sep: Optional[str] = None) -> Agreement:
    """Krippendorff's alpha, 1 - D_o / D_e over the pairable items (two or more ratings),
    under a metric (nominal, ordinal, interval, ratio) or distances 1 - w of a
    weighting (Krippendorff 2004), with its delta-method standard error. On set-valued
    ratings (columns of lists or sets, or strings split at ``sep``) the metric may be a
    set distance: ``"masi"`` (Passonneau 2006), ``"jaccard"`` or a function of two
    frozensets of labels."""
    from ._sets import SET_METRICS, is_set_valued, prepared_sets, set_distance_matrix, set_metric_label
    set_metric = callable(metric)
    if not set_metric:
        metric = match_choice(metric, METRICS + SET_METRICS, "metric")
        set_metric = metric in SET_METRICS
    population, level, alternative = check_inference(population, level, alternative)
    if weights is not None and (set_metric or metric != "nominal"):
        shown = "a function" if callable(metric) else f'"{metric}"'
        raise InputError(f"give either `weights` or `metric` (here {shown}), not both.")
    parts = isinstance(ratings, AgreementParts)
    if parts and set_metric:
        raise InputError("a set distance needs the set-valued ratings themselves, not partial results.")
    if parts and weights is None and metric == "nominal":
        metric = ratings.metric
    if parts:
        coded = ratings
    elif set_metric or is_set_valued(ratings, sep):
        coded = prepared_sets(ratings, sep, na_values, items, math.inf)
    else:
        coded = prepared(ratings, values, math.inf, items, na_values)
    q = len(coded.scale)
    chance = "coincidence"
    nominal = metric == "nominal"
    if set_metric:
        label = set_metric_label(metric)
        distances = set_distance_matrix(metric, coded)
    elif weights is None:
        label = metric
        if metric != "nominal" and coded.type == "categorical":
            raise refuse_unordered_scale(f'`metric = "{metric}"`', '`metric = "nominal"`', coded)
        # The core computes the metric's distances from the scale's values (unused for
        # the nominal and ordinal metrics), holding no q x q matrix.
        if metric in ("nominal", "ordinal"):
            distances = np.arange(1.0, q + 1.0).reshape(q, 1)
        else:
            values = scale_values(coded)
            if metric == "ratio":
                refuse_negative_ratio('`metric = "ratio"`', values)
            distances = np.asarray(values, dtype=float).reshape(q, 1)
        chance = metric
    else:
        weighting = resolve_weights(weights, coded)
        nominal = weighting.name == "none"
        # Distances 1 - w of no weighting are the nominal metric's.
        label = weighting.label or "nominal"
        distances = 1 - weighting.matrix
    label, method = f"Krippendorff's alpha ({label})", f"{label} distances over pairable values, coincidence-matrix chance"
    if parts:
        fit = checked(ratings.fit(np.asfortranarray(distances), CHANCE_CODES[chance], population, level,
                                      ALTERNATIVE_CODES[alternative]), "no value is pairable")
        check_population_size(population, fit["n_items"])
        return agreement_of_parts(fit, ratings, alternative, level, label, method, math.nan)
    fit = fit_pooled(coded, np.asfortranarray(distances), chance, population, level, alternative, threads,
                     consequence="no value is pairable")
    check_population_size(population, fit["n_items"])
    paired = fit["ratings"] >= 2
    # Where every item is pairable, the columns are kept without copies; long ratings
    # keep no table of codes for per-category kappas.
    return agreement_of(fit, coded, slice(None) if paired.all() else paired, alternative, level, label, method,
                        math.nan, nominal=nominal and not isinstance(coded, LongCoded), population=population,
                        resampling=resampling_of(coded, np.asfortranarray(distances), chance))


for _function in (percent_agreement, gwet_ac, brennan_prediger, fleiss_kappa, scott_pi):
    _function.__doc__ += _COMMON
percent_agreement.__doc__ += """    tolerance : float, optional
        Numeric ratings at most this far apart agree.
    per : {"pair", "item"}
        With ``tolerance``: agreement of pairs of ratings, or of whole items (then a
        ``WithinTolerance``).
    distance : {"masi", "jaccard"} or callable, optional
        A set distance, for set-valued ratings.
    sep : str, optional
        The separator of the labels of set-valued ratings given as strings.
"""
krippendorff_alpha.__doc__ += _COMMON.replace(
    "    weights : str or array_like\n",
    "    metric : {\"nominal\", \"ordinal\", \"interval\", \"ratio\", \"masi\", \"jaccard\"} or callable\n"
    "        The distance; a callable of two frozensets of labels for set-valued ratings.\n"
    "    weights : str or array_like, optional\n        Instead of ``metric``, distances 1 - w of a weighting:\n",
) + """    sep : str, optional
        The separator of the labels of set-valued ratings given as strings.
"""
