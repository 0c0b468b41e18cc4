"""Partial results that merge exactly.

A chunk of items reduces to integers: the histogram of its items' count profiles
(how many items have each vector of counts per category) and each rater's counts
per category, on the chunk's scale. Partials of any split of the items, added in any
order, hold the integers of the whole, so every pooled coefficient finished from
them has the bits of the one computed in memory. Scales are joined by label, as the
ratings' own scale would be.
"""

from __future__ import annotations

from typing import Any, Iterable, Optional, Sequence

import numpy as np
import pandas as pd

from . import _core
from ._checks import count_of
from ._errors import InputError, NotApplicableError
from ._ratings import DEFAULT_NA, Ratings, RatingsLike, code_frame

# The version of the partials' layout, which pickled partials carry.
PARTS_FORMAT = 1


class Summed:
    """Partials that sum() adds up: it starts from 0."""

    def __radd__(self, other: Any) -> Any:
        if isinstance(other, int) and other == 0:
            return self
        return NotImplemented


class AgreementParts(Summed):
    """A partial result of the pooled coefficients over a chunk of items.

    Add partials of different items with ``+`` or ``sum()``; pass one to
    ``fleiss_kappa`` and the other pooled coefficients in place of the ratings. A fit
    from partials has no per-item terms.
    """

    def __init__(self, histogram: dict, scale: Any, type_: str, rater_counts: np.ndarray, raters: pd.Index,
                 items: Optional[pd.Index], weights: Any, metric: str, pairs: Optional[np.ndarray] = None):
        self.format = PARTS_FORMAT
        # Light's kappa: the nonzero cells of each pair of raters' table, rows (first,
        # second, first's category, second's category, count) from 1, or None.
        self.pairs = pairs
        self.histogram = histogram
        self.scale = scale
        self.type = type_
        self.rater_counts = rater_counts
        self.raters = raters
        self.items = items
        self.weights = weights
        self.metric = metric

    @property
    def n_items(self) -> int:
        return int(np.sum(self.histogram["multiplicity"]))

    @property
    def n_raters(self) -> int:
        return len(self.raters)

    @property
    def counts(self) -> np.ndarray:
        return self.rater_counts.sum(axis=1)

    def check(self) -> "AgreementParts":
        if getattr(self, "format", None) != PARTS_FORMAT:
            raise InputError(
                f"this partial has layout version {getattr(self, 'format', None)}, which this version of kovrin "
                f"(layout {PARTS_FORMAT}) does not read; make it again with agreement_parts()."
            )
        return self

    def fit(self, weights: np.ndarray, chance: int, population: float, level: float, alternative: int) -> dict:
        h = self.check().histogram
        return _core.histogram_pooled(h["offsets"], h["categories"], h["counts"], h["multiplicity"], weights, chance,
                                      population, level, alternative)

    def __add__(self, other: "AgreementParts") -> "AgreementParts":
        if not isinstance(other, AgreementParts):
            return NotImplemented
        return merged(self.check(), other.check())

    def __repr__(self) -> str:
        return (f"Partial agreement results: {count_of(self.n_items, 'item')}, {count_of(self.n_raters, 'rater')} "
                f"with ratings, {count_of(int(self.rater_counts.sum()), 'rating')} "
                f"({len(self.histogram['multiplicity'])} distinct count profiles)")


def agreement_parts(ratings: RatingsLike, weights: Any = "none", metric: str = "nominal", values: Any = None,
                    na_values: Sequence[str] = DEFAULT_NA, given: Optional[AgreementParts] = None,
                    pairs: bool = False, min_shared: int = 1) -> Any:
    """The partial result of ratings, all of them or a chunk of the items.

    ``weights`` and ``metric`` are the defaults of the coefficients computed from the
    partial. Items are told apart by their labels (a DataFrame's index, long data's
    item column): an item whose ratings fall in two partials is refused when they are
    added. Conger's and Cohen's kappa, whose chance agreement comes from each rater's
    own shares over all the items, take a second pass: with ``given`` the sum of the
    first pass's partials of every chunk, the chunk's exact sums of the terms formed
    with those global shares (a ``CohenParts``; ``weights`` defaults to ``given``'s).

    Light's kappa takes two passes too, its first with ``pairs=True``, which adds each
    pair of raters' table of joint categories over the chunk's items: the second pass
    given it also holds the exact sums of the chunk's items' terms for Light's kappa
    with ``min_shared``, and ``light_kappa`` of their sum has the bits of the fit in
    memory of the ratings with the raters in ``given``'s order.
    """
    if given is not None:
        from ._checks import check_whole

        return second_pass(ratings, given, given.weights if same(weights, "none") else weights, values, na_values,
                           check_whole(min_shared, "min_shared", 1))
    if not isinstance(pairs, bool):
        raise InputError(f"`pairs` must be True or False, not {pairs!r}.")
    chunk = chunk_ratings(ratings, values, na_values)
    q = len(chunk.scale)
    counts = np.bincount((chunk.code - 1).astype(np.int64) + q * chunk.rater.astype(np.int64),
                         minlength=q * len(chunk.raters))
    counts = counts.reshape(len(chunk.raters), q).T
    used = counts.sum(axis=0) > 0
    histogram = _core.long_histogram(chunk.item, chunk.code, chunk.n_items, q)
    cells = None
    if pairs:
        cells = _core.light_pair_cells(chunk.item, chunk.rater.astype(np.int32), chunk.code.astype(np.int32),
                                       chunk.n_items, len(chunk.raters), q)
        cells[:, :2] = np.cumsum(used)[cells[:, :2].astype(np.int64) - 1]
    return AgreementParts(histogram, chunk.scale, chunk.type, counts[:, used], pd.Index(chunk.raters)[used],
                          chunk.items, weights, metric, cells)


class Chunk:
    """A chunk's ratings as long ratings: 0-based items and raters, codes 1..q."""

    def __init__(self, item, rater, code, n_items, raters, scale, type_, items):
        self.item, self.rater, self.code, self.n_items = item, rater, code, n_items
        self.raters, self.scale, self.type, self.items = raters, scale, type_, items


def chunk_ratings(ratings: RatingsLike, values: Any, na_values: Sequence[str]) -> Chunk:
    labelled = isinstance(ratings, (pd.DataFrame, Ratings))
    table = Ratings(ratings, na_values=na_values)
    if table.is_long:
        coded = table.coded_long(values)
        item, rater, code, n_items = coded.item, coded.rater, coded.code, coded.n_items
    else:
        coded = table.coded(values)
        index = coded.index
        present = np.flatnonzero(~np.asarray(coded.missing_cells(), dtype=bool).ravel(order="F"))
        n_items = index.shape[0]
        item = (present % n_items).astype(np.int32)
        rater = (present // n_items).astype(np.int32)
        code = index.ravel(order="F")[present].astype(np.int32)
    return Chunk(item, rater, code, n_items, coded.raters, coded.scale, coded.type,
                 pd.Index(coded.items) if labelled else None)


class CohenParts(Summed):
    """A second-pass partial of Conger's (Cohen's) kappa over a chunk of items: its
    exact sums, as limbs that add exactly, formed with the first pass ``first``.

    Add second-pass partials of different items with ``+`` or ``sum()``, and pass
    their sum to ``conger_kappa`` or ``cohen_kappa``: the fit has the bits of the one
    in memory of the ratings with the raters in the order ``first`` lists them.
    """

    def __init__(self, first: AgreementParts, weights: Any, sums: dict, items: Optional[pd.Index],
                 min_shared: int = 1, light: Optional[dict] = None):
        self.format = PARTS_FORMAT
        self.first = first
        self.weights = weights
        self.sums = sums
        self.items = items
        self.min_shared = min_shared
        # Light's kappa's sums, where the first pass holds the pairs' tables.
        self.light = light

    def check(self) -> "CohenParts":
        AgreementParts.check(self)
        return self

    def fit(self, weights: np.ndarray, population: float, level: float, alternative: int) -> dict:
        h = self.first.histogram
        return _core.cohen_parts_fit(h["offsets"], h["categories"], h["counts"], h["multiplicity"],
                                     np.asfortranarray(self.first.rater_counts, dtype=np.float64), weights,
                                     self.sums["deviation"], self.sums["square"], int(self.sums["n_items"]),
                                     population, level, alternative)

    def __add__(self, other: "CohenParts") -> "CohenParts":
        if not isinstance(other, CohenParts):
            return NotImplemented
        self.check(), other.check()
        if (other.first is not self.first and not same_first(self.first, other.first)
                or not same(self.weights, other.weights) or self.min_shared != other.min_shared):
            raise InputError("second-pass partials made with different first passes, `weights` or `min_shared` cannot "
                             "be added; make every chunk's with the same `given`, `weights` and `min_shared`.")
        refuse_shared_items(self.items, other.items)
        # The limbs are whole numbers below 2^33 each: their sums are exact in doubles.
        sums = {"deviation": self.sums["deviation"] + other.sums["deviation"],
                "square": self.sums["square"] + other.sums["square"],
                "n_items": int(self.sums["n_items"]) + int(other.sums["n_items"])}
        items = None if self.items is None or other.items is None else self.items.append(other.items)
        light = None
        if self.light is not None:
            light = {"sum": self.light["sum"] + other.light["sum"], "square": self.light["square"] + other.light["square"],
                     "n_items": int(self.light["n_items"]) + int(other.light["n_items"])}
        return CohenParts(self.first, self.weights, sums, items, self.min_shared, light)

    def light_fit(self, weights: np.ndarray, population: float, level: float, alternative: int) -> dict:
        h = self.first.histogram
        return _core.light_parts_fit(self.first.pairs, self.first.n_raters, h["offsets"], h["categories"], h["counts"],
                                     h["multiplicity"], weights, self.min_shared, self.light["sum"],
                                     self.light["square"], int(self.light["n_items"]), population, level, alternative)

    def __repr__(self) -> str:
        return (f"Second-pass partial results of Conger's kappa: {count_of(int(self.sums['n_items']), 'item')} of the "
                f"{count_of(self.first.n_items, 'item')} of the first pass")


def same_first(a: AgreementParts, b: AgreementParts) -> bool:
    return (list(a.scale) == list(b.scale) and list(a.raters) == list(b.raters)
            and np.array_equal(a.rater_counts, b.rater_counts) and same_cells(a.pairs, b.pairs)
            and all(np.array_equal(a.histogram[k], b.histogram[k]) for k in a.histogram))


def same_cells(a: Optional[np.ndarray], b: Optional[np.ndarray]) -> bool:
    return (a is None) == (b is None) and (a is None or np.array_equal(a, b))


def second_pass(ratings: RatingsLike, first: Any, weights: Any, values: Any, na_values: Sequence[str],
                min_shared: int) -> CohenParts:
    from ._coefficients import resolve_weights

    if isinstance(first, CohenParts):
        raise InputError("`given` is the merged first pass (partials of agreement_parts() without `given`), not a "
                         "second-pass partial.")
    if not isinstance(first, AgreementParts):
        raise InputError(f"`given` is the merged first pass from agreement_parts(), not {type(first).__name__}.")
    first.check()
    chunk = chunk_ratings(ratings, values, na_values)
    if chunk.type != first.type:
        raise InputError(f"the chunk's scale ({chunk.type}) is not of the first pass's type ({first.type}).")
    where = {value: k for k, value in enumerate(list(first.scale))}
    position = np.array([where.get(value, -1) for value in list(chunk.scale)], dtype=np.int64)
    rater = pd.Index(first.raters).get_indexer(pd.Index(chunk.raters))
    unknown = []
    if (position < 0).any():
        unknown.append("categories " + ", ".join(str(v) for v, p in zip(chunk.scale, position) if p < 0))
    used = np.unique(chunk.rater)
    if (rater[used] < 0).any():
        unknown.append("raters " + ", ".join(str(chunk.raters[r]) for r in used if rater[r] < 0))
    if unknown:
        raise InputError(f"the chunk holds {' and '.join(unknown)} that the first pass `given` does not: make the "
                         "first pass of every chunk and add them.")
    h = first.histogram
    matrix = np.asfortranarray(resolve_weights(weights, first).matrix)
    raters, codes = rater[chunk.rater].astype(np.int32), (position[chunk.code - 1] + 1).astype(np.int32)
    sums = _core.cohen_chunk_sums(chunk.item, raters, codes, chunk.n_items, h["offsets"],
                                  h["categories"], h["counts"], h["multiplicity"],
                                  np.asfortranarray(first.rater_counts, dtype=np.float64), matrix)
    light = None
    if getattr(first, "pairs", None) is not None:
        light = _core.light_chunk_sums(chunk.item, raters, codes, chunk.n_items, first.n_raters, first.pairs,
                                       rated_items(first), matrix, min_shared)
    return CohenParts(first, weights, sums, chunk.items, min_shared, light)


def rated_items(first: AgreementParts) -> int:
    """The items the first pass holds with a rating."""
    h = first.histogram
    sizes = np.diff(np.asarray(h["offsets"], dtype=np.int64))
    return int(np.asarray(h["multiplicity"], dtype=np.int64)[sizes > 0].sum())


def refuse_shared_items(a: Optional[pd.Index], b: Optional[pd.Index]) -> None:
    if a is None or b is None:
        return
    shared = a.intersection(b)
    if len(shared) > 0:
        shown = ", ".join(str(s) for s in shared[:5]) + (", ..." if len(shared) > 5 else "")
        raise InputError(
            f"the ratings of {count_of(len(shared), 'item')} fall in two partials ({shown}), which would count "
            "them twice; split the ratings by item, each item's ratings in one chunk."
        )


def merged(a: AgreementParts, b: AgreementParts) -> AgreementParts:
    if a.type != b.type:
        raise InputError(f"partials on scales of different types cannot be added: {a.type} and {b.type}.")
    if not same(a.weights, b.weights) or a.metric != b.metric:
        raise InputError("partials made with different `weights` or `metric` cannot be added; make them with the same ones.")
    items = None
    if a.items is not None and b.items is not None:
        refuse_shared_items(a.items, b.items)
        items = a.items.append(b.items)
    scale = merged_scale(a, b)
    q = len(scale)
    position = [positions(part.scale, scale) for part in (a, b)]
    h = [part.histogram for part in (a, b)]
    histogram = _core.merged_histogram(
        np.concatenate([h[0]["offsets"], h[1]["offsets"][1:] + h[0]["offsets"][-1]]),
        np.concatenate([position[0][h[0]["categories"]], position[1][h[1]["categories"]]]),
        np.concatenate([h[0]["counts"], h[1]["counts"]]),
        np.concatenate([h[0]["multiplicity"], h[1]["multiplicity"]]), q,
    )
    raters = a.raters.append(b.raters).unique()
    counts = np.zeros((q, len(raters)), dtype=np.int64)
    for part, where in zip((a, b), position):
        np.add.at(counts, (where[:, None], raters.get_indexer(part.raters)[None, :]), part.rater_counts)
    return AgreementParts(histogram, scale, a.type, counts, raters, items, a.weights, a.metric,
                          merged_pair_cells(a, b, position, raters, q))


def merged_pair_cells(a: AgreementParts, b: AgreementParts, position: list, raters: pd.Index,
                      q: int) -> Optional[np.ndarray]:
    """Both partials' pair cells on the merged scale and raters, a pair whose raters
    swap order transposed, the counts of each (pair, cell) added; by pair, then cell."""
    if (getattr(a, "pairs", None) is None) != (getattr(b, "pairs", None) is None):
        raise InputError("partials made with and without `pairs=True` cannot be added; make every chunk's first pass "
                         "the same way.")
    if a.pairs is None:
        return None
    rows = []
    for part, where in zip((a, b), position):
        x = part.pairs.astype(np.int64)
        rater = raters.get_indexer(part.raters).astype(np.int64)
        g, h = rater[x[:, 0] - 1], rater[x[:, 1] - 1]
        k, l = where.astype(np.int64)[x[:, 2] - 1], where.astype(np.int64)[x[:, 3] - 1]
        swap = g > h
        rows.append(np.column_stack([np.where(swap, h, g), np.where(swap, g, h), np.where(swap, l, k),
                                     np.where(swap, k, l), x[:, 4]]))
    cells = np.concatenate(rows)
    c = len(raters)
    key = ((cells[:, 0] * c + cells[:, 1]) * q + cells[:, 2]) * q + cells[:, 3]
    keys, group = np.unique(key, return_inverse=True)
    counts = np.bincount(group.ravel(), weights=cells[:, 4].astype(np.float64), minlength=len(keys))
    pair, l, k = keys // (q * q), keys % q, (keys // q) % q
    return np.asfortranarray(np.column_stack([pair // c + 1, pair % c + 1, k + 1, l + 1, counts]).astype(np.float64))


def same(a: Any, b: Any) -> bool:
    if isinstance(a, str) or isinstance(b, str):
        return isinstance(a, str) and isinstance(b, str) and a == b
    return np.array_equal(np.asarray(a), np.asarray(b))


def positions(scale: Any, joined: Any) -> np.ndarray:
    """Each category's 0-based place on the joined scale (increasing, as both are in scale order)."""
    where = {value: k for k, value in enumerate(list(joined))}
    return np.array([where[value] for value in list(scale)], dtype=np.uint32)


def merged_scale(a: AgreementParts, b: AgreementParts) -> Any:
    """Both partials' categories, ordered as the ratings' own scale would be."""
    if list(a.scale) == list(b.scale):
        return a.scale
    if a.type == "ordered":
        raise InputError("partials of ordered categoricals with different categories cannot be added.")
    joined = list(dict.fromkeys(list(a.scale) + list(b.scale)))
    column = np.asarray(joined, dtype=np.float64) if a.type == "numeric" else np.asarray(joined, dtype=object)
    return code_frame(pd.DataFrame({"scale": column}), None, ()).scale


def sum_parts(parts: Iterable[Any], progress: bool = False, total: Optional[int] = None) -> Any:
    """The sum of many partials, with a tqdm bar when ``progress`` is set (and tqdm is installed)."""
    parts = with_progress(parts, progress, total, "merging partials")
    result = None
    for part in parts:
        result = part.check() if result is None else result + part
    if result is None:
        raise InputError("there are no partials to add.")
    return result


def with_progress(iterable: Iterable, progress: bool, total: Optional[int], description: str) -> Iterable:
    if not progress:
        return iterable
    try:
        from tqdm.auto import tqdm
    except ImportError:
        return iterable
    return tqdm(iterable, total=total, desc=description)


def refuse_per_item(what: str) -> NotApplicableError:
    return NotApplicableError(
        f"{what} needs each item's terms, which a fit from partial results (agreement_parts()) does not hold: it was "
        "computed from counts over the items, not from the items themselves; fit the ratings in memory for it."
    )


class NoPerItem:
    """The per-item terms of a fit from partials, which it does not have: any use says why."""

    def __getitem__(self, key: Any) -> Any:
        raise refuse_per_item("`per_item`")

    def __getattr__(self, name: str) -> Any:
        if name.startswith("__"):
            raise AttributeError(name)
        raise refuse_per_item("`per_item`")

    def __len__(self) -> int:
        raise refuse_per_item("`per_item`")

    def __repr__(self) -> str:
        return "<no per-item terms: a fit from partial results>"
