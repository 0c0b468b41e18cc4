"""Ratings that are sets of labels: each distinct set is one category of the scale, and
a set distance between the distinct sets gives Krippendorff's alpha its distances or
percent agreement its weights 1 - d. The coding and the MASI and Jaccard distances
are the core's, as in R; a user's distance is called here, once for each pair of
distinct sets.

Distances between sets A and B, J = |A n B| / |A u B| (1 for two empty sets):
jaccard 1 - J; masi 1 - J M (Passonneau 2006), M = 1 for A = B, 2/3 where one
contains the other, 1/3 where they overlap otherwise, 0 where they are disjoint.
"""

from __future__ import annotations

import math
from dataclasses import dataclass
from typing import Any, Callable, Optional, Sequence, Union

import numpy as np
import pandas as pd

from . import _core
from ._checks import describe_value, is_number, match_choice, must_be, require_two_raters
from ._codes import CODES
from ._coefficients import MAX_CATEGORIES, Weighting, check_population_size
from ._errors import InputError, NotApplicableError
from ._checks import check_missing_codes
from ._ratings import Coded, as_frame, drop_unrated, items_apart

SET_METRICS = tuple(CODES["set_distance"])
SET_METRIC_LABELS = {"masi": "MASI", "jaccard": "Jaccard"}

SetDistance = Union[str, Callable[[frozenset, frozenset], float]]

LISTS = (list, tuple, set, frozenset, np.ndarray)


@dataclass(frozen=True)
class SetCoded(Coded):
    """Coded ratings whose categories are sets: each distinct set's label numbers
    (0-based, increasing) and the labels."""

    sets: tuple = ()
    labels: tuple = ()


def is_set_valued(ratings: Any, sep: Optional[str]) -> bool:
    """Whether the ratings are to be read as sets: a separator is named, or a column holds
    lists, tuples or sets."""
    if sep is not None:
        return True
    return isinstance(ratings, pd.DataFrame) and any(holds_lists(ratings[c]) for c in ratings.columns)


def holds_lists(column: pd.Series) -> bool:
    return column.dtype == object and any(isinstance(v, LISTS) for v in column)


def is_absent(cell: Any) -> bool:
    return cell is None or cell is pd.NA or (isinstance(cell, float) and math.isnan(cell))


def cell_text(cell: Any) -> str:
    return f"{cell:.15g}" if isinstance(cell, float) else str(cell)


def code_set_ratings(ratings: Any, sep: Optional[str], na_values: Sequence[str], items: Optional[str]) -> SetCoded:
    """Each distinct set of labels a category: lists (None or NaN where absent), or strings
    split at ``sep`` (one label each without it; a missing code once trimmed is absent)."""
    na_values = check_missing_codes(na_values)
    if sep is not None and not isinstance(sep, str):
        raise must_be("sep", "one string", describe_value(sep))
    if sep == "":
        raise InputError("`sep` must not be empty.")
    if isinstance(ratings, np.ndarray) and ratings.dtype.kind not in "OUS":
        raise must_be("ratings", "a data frame of list columns or of strings, or an array of strings, for set-valued "
                      "ratings", describe_value(ratings))
    frame = as_frame(ratings)
    if items is not None:
        frame = items_apart(frame, items)
    lists = [holds_lists(frame.iloc[:, j]) for j in range(frame.shape[1])]
    if any(lists) and not all(lists):
        raise InputError("`ratings` mixes list columns with other columns: give every rater's sets as a list column, or "
                         "all as strings with `sep`.")
    words: list = []
    seen: dict = {}
    cells = np.full(frame.size, -1, dtype=np.int32)
    missing = {m.strip() for m in na_values}
    for c, cell in enumerate(frame.to_numpy(dtype=object).ravel(order="F")):
        if is_absent(cell):
            continue
        if isinstance(cell, LISTS):
            labels = [cell_text(v) for v in cell]
            if any(is_absent(v) for v in cell):
                raise InputError("a set rating holds a missing value beside labels.")
            cells[c] = len(words)
            words.append([v.encode("utf-8") for v in labels])
            continue
        text = cell_text(cell)
        if text not in seen:
            seen[text] = -1
            if text.strip() not in missing:
                seen[text] = len(words)
                pieces = [text] if sep is None else _core.split_labels(text, sep)
                words.append([p.encode("utf-8") for p in pieces])
        cells[c] = seen[text]
    coded = _core.code_sets(words, cells, frame.shape[0])
    index = np.asfortranarray(coded["index"])
    present = index != np.iinfo(np.int32).min
    labels = tuple(coded["labels"])
    sets = tuple(tuple(int(v) for v in s) for s in coded["sets"])
    scale = ["{" + ", ".join(labels[v] for v in s) + "}" for s in sets]
    return SetCoded(index=index, numbers=None, scale=scale, type="categorical", per_item=present.sum(axis=1),
                    per_rater=present.sum(axis=0), counts=None, missing=float((~present).sum()), items=frame.index,
                    raters=pd.Index(frame.columns), identities=True, sets=sets, labels=labels)


def prepared_sets(ratings: Any, sep: Optional[str], na_values: Sequence[str], items: Optional[str],
                  population: float) -> SetCoded:
    """The set-valued ratings coded, unrated items and raters dropped, checked for two raters
    and the population, as every coefficient takes them."""
    coded = drop_unrated(code_set_ratings(ratings, sep, na_values, items))
    require_two_raters(coded.index.shape[1])
    check_population_size(population, len(coded.items))
    return coded


def set_distance_matrix(metric: SetDistance, coded: Coded) -> np.ndarray:
    """The distances between the distinct sets under a set metric or a user's function of
    two frozensets of labels."""
    if not isinstance(coded, SetCoded):
        raise InputError("a set distance needs set-valued ratings: columns of lists or sets of labels, or strings split "
                         "at `sep`.")
    q = len(coded.sets)
    if q > MAX_CATEGORIES:
        raise NotApplicableError(f"`ratings` has {q} distinct sets, more than the {MAX_CATEGORIES} a matrix of their "
                                 "distances can hold.")
    if not callable(metric):
        return np.asfortranarray(_core.set_distances([list(s) for s in coded.sets], CODES["set_distance"][metric]))
    sets = [frozenset(coded.labels[v] for v in s) for s in coded.sets]
    d = np.zeros((q, q))
    for k in range(q):
        for l in range(k + 1, q):
            value = metric(sets[k], sets[l])
            if not is_number(value) or not math.isfinite(value) or value < 0:
                raise InputError(f"the set distance must return one number of at least 0 for each pair of sets, but gave "
                                 f"{describe_value(value)} for {coded.scale[k]} and {coded.scale[l]}.")
            d[k, l] = d[l, k] = float(value)
    return np.asfortranarray(d)


def set_metric_label(metric: SetDistance) -> str:
    return "custom set distance" if callable(metric) else SET_METRIC_LABELS[metric]


def set_weighting(distance: SetDistance, coded: Coded) -> Weighting:
    """Agreement weights 1 - d of a set distance."""
    if not callable(distance):
        distance = match_choice(distance, SET_METRICS, "distance")
    d = set_distance_matrix(distance, coded)
    if (d > 1).any():
        raise InputError(f"`distance` must give distances between 0 and 1 for agreement weights; the largest is "
                         f"{d.max():g}.")
    return Weighting(np.asfortranarray(1 - d), "matrix", f"{set_metric_label(distance)} distances")
