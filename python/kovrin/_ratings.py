"""Ratings as the core takes them: a table of category codes on a scale.

A table of numbers, strings or categoricals (items in rows, raters in columns) is read
column by column as the R package reads a data frame, and coded by the core
(``kovrin._core``), so that the same values give the same scale and codes in both
languages. Missing are NaN, None, ``pd.NA``, the missing value of a nullable column,
and strings equal (after trimming white space) to one of ``na_values``. Text columns
whose present ratings all write numbers are read as numbers; categoricals keep their
categories, and ordered ones give an ordinal scale. Items and raters without any
rating are dropped. What R reports with a message is reported with ``warnings.warn``.
"""

from __future__ import annotations

import re
from dataclasses import dataclass, replace
from typing import Any, Optional, Sequence, Tuple, Union

import numpy as np
import pandas as pd

from . import _core
from ._codes import CODES
from ._checks import check_missing_codes, count_of, describe_value, show_values, warn
from ._errors import InputError, InputTypeError, NotApplicableError
from ._progress import core_progress
from ._threads import fit_threads

DEFAULT_NA = ("", "NA", "N/A", "n/a", ".")

# The core's missing integer, the smallest int32 (R's NA_integer_).
MISSING_CODE = np.iinfo(np.int32).min

# The core's sources of a scale of strings (coding/strings.h).
SORTED, GIVEN, DECLARED, ORDERED = (CODES["scale_source"][s] for s in ("sorted", "given", "declared", "ordered"))

# Names of columns that look like item labels.
ID_PATTERN = re.compile(r"^(id|items?|subjects?|patients?|participants?|units?|records?|cases?|mrn)([._ ]?(id|no|number))?$",
                        re.IGNORECASE)

# A sequence 1..n in so short a table may well be ratings.
MIN_ID_ITEMS = 5

RatingsLike = Union["Ratings", np.ndarray, pd.DataFrame, Sequence[Sequence[Any]]]


@dataclass(frozen=True)
class Coded:
    """Ratings coded on their scale.

    index: codes 1..K, column-major, as int32 (MISSING_CODE where missing) or, for
    ratings that are their own codes, float64 (NaN where missing); numbers: the
    numeric ratings (float64 or int32, column-major) where the scale is numeric, else
    None; scale: the sorted numbers, or the categories as strings; type: "numeric",
    "ordered" or "categorical"; items and raters: their labels.
    """

    index: np.ndarray
    numbers: Optional[np.ndarray]
    scale: Union[np.ndarray, list]
    type: str
    per_item: np.ndarray
    per_rater: np.ndarray
    counts: Optional[np.ndarray]
    missing: float
    items: pd.Index
    raters: pd.Index
    identities: bool

    @property
    def complete(self) -> bool:
        return self.missing == 0

    def missing_cells(self) -> np.ndarray:
        return missing_cells(self.index)


def missing_cells(index: np.ndarray) -> np.ndarray:
    return np.isnan(index) if index.dtype.kind == "f" else index == MISSING_CODE


class Ratings:
    """Ratings of items by raters, read once and reusable by every coefficient.

    Parameters
    ----------
    ratings : array_like, DataFrame or list of rows
        One row per item and one column per rater: numbers, strings or categoricals.
    items : str, optional
        The column that labels the items, which is then not counted as a rater.
    na_values : sequence of str
        The strings that mean a missing rating (after trimming), as R's ``na``.

    Notes
    -----
    ``Ratings.from_long``, ``Ratings.from_counts`` and ``Ratings.from_table`` read
    the other shapes. Datetimes are refused, as R refuses dates.
    """

    def __init__(self, ratings: Any, items: Optional[str] = None, na_values: Sequence[str] = DEFAULT_NA,
                 _announce: bool = True):
        if isinstance(ratings, Ratings):
            if items is not None:
                raise InputError(
                    "`items` cannot be given for ratings from Ratings.from_long(), Ratings.from_counts() or "
                    "Ratings.from_table(): they already name the items."
                )
            self.__dict__.update(ratings.__dict__)
            return
        na_values = check_missing_codes(na_values)
        frame = as_frame(ratings)
        if items is not None:
            frame = items_apart(frame, items)
        if _announce:
            announce_id_columns(frame)
        self._frame = frame
        self._long: Optional[LongRatings] = None
        self._na_values = na_values
        self._values: Optional[Sequence[Any]] = None
        self._identities = True
        self._shape = "a table"
        self._coded: dict = {}

    @property
    def identities(self) -> bool:
        """Whether each column is one rater on every item (False for counts)."""
        return self._identities

    def coded(self, values: Optional[Sequence[Any]] = None) -> Coded:
        """The ratings coded on their scale, or on the scale of ``values``."""
        if self.is_long:
            raise NotApplicableError(
                f"this computation needs a table of items x raters ({len(self._long.items)} x {len(self._long.raters)} = "
                f"{len(self._long.items) * len(self._long.raters):,} cells), larger than the {len(self._long.item):,} "
                "ratings it would hold; long ratings of so few raters per item serve the coefficients with pooled "
                "chance agreement."
            )
        if values is None:
            values = self._values
        key = None if values is None else tuple(values)
        if key not in self._coded:
            coded = code_frame(self._frame, values, self._na_values)
            self._coded[key] = drop_unrated(replace(coded, identities=self._identities))
        return self._coded[key]

    @classmethod
    def _of(cls, frame: pd.DataFrame, values: Optional[Sequence[Any]], identities: bool, shape: str) -> "Ratings":
        made = cls(frame, na_values=(), _announce=False)
        made._values = values
        made._identities = identities
        made._shape = shape
        return made

    @classmethod
    def from_long(
        cls, data: pd.DataFrame, item: str = "item", rater: str = "rater", rating: str = "rating",
        na_values: Sequence[str] = DEFAULT_NA, progress: bool = False,
    ) -> "Ratings":
        """Ratings from long data: one row per rating, naming its item and rater.

        Items and raters are labelled in order of appearance (categoricals in the
        order of their used categories); each rater rates an item at most once.
        ``progress=True`` shows the coding of the item and rater columns on a tqdm
        bar (when tqdm is installed and the output is a terminal), as the core
        reports it: integer labels and the search for repeated pairs; labels of
        other types are coded by pandas first. Off by default.
        """
        if not isinstance(data, pd.DataFrame):
            raise InputTypeError("`data` must be a data frame with one row per rating.")
        columns = list(data.columns)
        for arg, name in (("item", item), ("rater", rater), ("rating", rating)):
            if not isinstance(name, str) or name not in columns:
                raise InputError(f"`{arg}` must name a column of `data` (its columns: {show_values(columns)}).")
        if len({item, rater, rating}) < 3:
            raise InputError("`item`, `rater` and `rating` must name three different columns of `data`.")
        if len(data) == 0:
            raise InputError("`data` has no ratings.")
        # The core reports about one and a half units a rating for the items' codes (of integer labels; pandas
        # codes others), the raters' and the repeated pairs.
        with core_progress(progress, 1.5 * len(data), "coding long ratings"):
            item_codes, item_labels = labels_in_order(data[item], "item")
            rater_codes, rater_labels = labels_in_order(data[rater], "rater")
            refuse_repeated_ratings(item_codes, rater_codes, item_labels, rater_labels)
        values = data[rating].reset_index(drop=True)
        if len(item_labels) * len(rater_labels) > 3 * len(values):
            # A wide table larger than the ratings is never formed: the ratings stay long.
            made = cls.__new__(cls)
            made._frame = None
            made._na_values = check_missing_codes(na_values)
            made._values = None
            made._identities = True
            made._coded = {}
            made._long = LongRatings(item_codes, rater_codes, values,
                                     pd.Index(item_labels), pd.Index(rater_labels))
            made._shape = "long data"
            return made
        cell = rater_codes.astype(np.int64) * len(item_labels) + item_codes
        if isinstance(values.dtype, pd.CategoricalDtype):
            codes = np.full(len(item_labels) * len(rater_labels), -1, dtype=np.int32)
            codes[cell] = values.cat.codes.to_numpy()
            block = codes.reshape(len(rater_labels), len(item_labels)).T
            wide = pd.DataFrame(
                {r: pd.Categorical.from_codes(block[:, j], dtype=values.dtype) for j, r in enumerate(rater_labels)},
                index=pd.Index(item_labels),
            )
        else:
            flat = np.full(len(item_labels) * len(rater_labels), None, dtype=object)
            flat[cell] = values.astype(object).to_numpy()
            block = flat.reshape(len(rater_labels), len(item_labels)).T
            wide = pd.DataFrame(block, index=pd.Index(item_labels), columns=pd.Index(rater_labels))
            wide = wide.infer_objects()
        made = cls(wide, na_values=na_values, _announce=False)
        made._shape = "long data"
        return made

    @property
    def is_long(self) -> bool:
        """Whether the ratings are held long, without a table of items x raters."""
        return self._long is not None

    def coded_long(self, values: Optional[Sequence[Any]] = None) -> "LongCoded":
        """Long ratings coded on their scale, missing ratings and unrated items dropped."""
        if values is None:
            values = self._values
        key = ("long", None if values is None else tuple(values))
        if key not in self._coded:
            self._coded[key] = code_long(self._long, values, self._na_values)
        return self._coded[key]

    def n_rater_columns(self) -> int:
        """The raters (columns of the table), without forming a table of long ratings."""
        return len(self._long.raters) if self.is_long else self._frame.shape[1]

    @classmethod
    def from_counts(cls, counts: Any) -> "Ratings":
        """Ratings from counts: one row per item, one column per category.

        The raters are not identified: coefficients whose chance agreement comes
        from each rater's own shares refuse such ratings.
        """
        matrix, rows, columns = count_matrix(counts, "counts")
        n, q = matrix.shape
        if n == 0 or q == 0:
            raise InputError("`counts` has no items or no categories.")
        labels, values = category_labels(columns, q, "counts")
        per_item = matrix.sum(axis=1).astype(np.int64)
        if per_item.sum() == 0:
            raise InputError("`counts` has no ratings: every count is 0.")
        width = int(per_item.max())
        codes = np.full((n, width), -1, dtype=np.int64)
        for i in range(n):
            row = np.repeat(np.arange(q), matrix[i].astype(np.int64))
            codes[i, : row.size] = row
        frame = coded_frame(codes, labels, values, rows, [f"rating {j + 1}" for j in range(width)])
        return cls._of(frame, values, identities=False, shape="counts")

    @classmethod
    def from_table(cls, table: Any) -> "Ratings":
        """Ratings of two raters from their contingency table (``pd.crosstab``):
        rows the first rater's categories, columns the second's."""
        matrix, rows, columns = count_matrix(table, "table")
        q = matrix.shape[0]
        if q != matrix.shape[1] or q == 0:
            raise InputError(
                "`table` must be square, the same categories in rows (rater 1) and columns (rater 2), "
                f"not {matrix.shape[0]} x {matrix.shape[1]}."
            )
        labels = rows if rows is not None else columns
        if columns is not None and rows is not None and [str(c) for c in rows] != [str(c) for c in columns]:
            raise InputError(
                "`table` must name its rows and columns by the same categories in the same order; "
                f"rows: {show_values(rows)}; columns: {show_values(columns)}."
            )
        labels, values = category_labels(labels, q, "table")
        counts = matrix.astype(np.int64).ravel(order="F")
        cells = np.repeat(np.arange(q * q), counts)
        if cells.size == 0:
            raise InputError("`table` has no items: every count is 0.")
        codes = np.column_stack([cells % q, cells // q])
        names = ["rater 1", "rater 2"]
        if isinstance(table, pd.DataFrame) and table.index.name and table.columns.name:
            names = [str(table.index.name), str(table.columns.name)]
        frame = coded_frame(codes, labels, values, None, names)
        return cls._of(frame, values, identities=True, shape="contingency table")

    def __repr__(self) -> str:
        if self.is_long:
            coded_long = self.coded_long()
            return "\n".join([
                f"Ratings from long data: {count_of(len(self._long.items), 'item')}, "
                f"{count_of(len(self._long.raters), 'rater')}; {count_of(len(self._long.item), 'rating')}",
                f"Scale: {format_scale(coded_long.scale, coded_long.type)}",
                f"Missing ratings: {len(self._long.item) - len(coded_long.item)}",
            ])
        coded = self.coded()
        n_missing = int(np.sum(coded.missing_cells()))
        if self._identities:
            raters = count_of(coded.index.shape[1], "rater")
        else:
            per_item = np.sum(~coded.missing_cells(), axis=1)
            ends = sorted({int(per_item.min()), int(per_item.max())})
            raters = f"{' to '.join(map(str, ends))} ratings per item (raters not identified)"
        return "\n".join([
            f"Ratings from {self._shape}: {count_of(coded.index.shape[0], 'item')}, {raters}",
            f"Scale: {format_scale(coded.scale, coded.type)}",
            f"Missing ratings: {n_missing}",
        ])


def format_scale(scale: Any, type_: str) -> str:
    if type_ == "numeric":
        return f"{count_of(len(scale), 'number')} {show_values([format_number(v) for v in scale])}"
    if type_ == "ordered":
        chain = " < ".join(scale[:6]) + (" < ..." if len(scale) > 6 else "")
        return f"{count_of(len(scale), 'ordered category', 'ordered categories')} {chain}"
    return f"{count_of(len(scale), 'category', 'categories')} {show_values(scale)}"


@dataclass(frozen=True)
class LongRatings:
    """Long ratings as read: each rating's item and rater (0-based codes) and value."""

    item: np.ndarray
    rater: np.ndarray
    rating: pd.Series
    items: pd.Index
    raters: pd.Index


@dataclass(frozen=True)
class LongCoded:
    """Long ratings coded: each present rating's item (0-based, over the items kept),
    rater (0-based over all raters) and code 1..K; the scale as a table of the same
    ratings would have it."""

    item: np.ndarray
    rater: np.ndarray
    code: np.ndarray
    n_items: int
    n_raters: int
    scale: Union[np.ndarray, list]
    type: str
    counts: np.ndarray
    items: pd.Index
    raters: pd.Index
    identities: bool = True


def code_long(long: LongRatings, values: Optional[Sequence[Any]], na_values: Sequence[str]) -> LongCoded:
    """The values coded as one column of a table, so that the scale is the table's."""
    coded = code_frame(pd.DataFrame({"rating": long.rating}), values, na_values)
    column = coded.index[:, 0]
    present = ~missing_cells(column)
    # With every rating present, every item and rater has one, and no column is subset.
    complete = bool(present.all())
    code = column.astype(np.int32, copy=False) if complete else column[present].astype(np.int32)
    item, rater = (long.item, long.rater) if complete else (long.item[present], long.rater[present])
    rated_items = np.bincount(item, minlength=len(long.items)) > 0
    rated_raters = np.bincount(rater, minlength=len(long.raters)) > 0
    if not rated_items.any():
        raise InputError("`ratings` has no ratings at all.")
    dropped = [count_of(int(np.sum(~keep)), noun) for keep, noun in ((rated_items, "item"), (rated_raters, "rater"))
               if not keep.all()]
    if dropped:
        warn(f"Dropped {' and '.join(dropped)} without any rating.")
    renumbered = (np.cumsum(rated_items) - 1).astype(np.int32)
    return LongCoded(
        item=long.item if complete else renumbered[item], rater=rater, code=code, n_items=int(rated_items.sum()),
        n_raters=int(rated_raters.sum()), scale=coded.scale, type=coded.type,
        counts=np.bincount(code, minlength=len(coded.scale) + 1)[1:], items=long.items[rated_items], raters=long.raters,
    )


def refuse_repeated_ratings(item: np.ndarray, rater: np.ndarray, items: pd.Index, raters: pd.Index) -> None:
    """Every rating after an (item, rater) pair's first is counted; the first five are shown with the row they
    repeat. The core says whether any pair repeats; only then are the pairs found by a stable sort, which needs no
    index of cells (items x raters passes 2^31) but copies of the columns."""
    if not _core.repeated_pairs(item, rater, len(items), len(raters)):
        return
    order = np.lexsort((rater, item))
    sorted_item, sorted_rater = item[order], rater[order]
    same = np.zeros(len(order), dtype=bool)
    same[1:] = (sorted_item[1:] == sorted_item[:-1]) & (sorted_rater[1:] == sorted_rater[:-1])
    if not same.any():
        return
    run_start = np.maximum.accumulate(np.where(same, 0, np.arange(len(order))))
    repeated, original = order[same], order[run_start[same]]
    by_row = np.argsort(repeated, kind="stable")
    repeated, original = repeated[by_row], original[by_row]
    where = "; ".join(
        f"item {items[item[r]]} by rater {raters[rater[r]]} (row {r + 1}, as row {o + 1})"
        for r, o in zip(repeated[:5], original[:5])
    )
    count = "(1 repeated rating)" if len(repeated) == 1 else f"({len(repeated)} repeated ratings)"
    more = f"; and {len(repeated) - 5} more" if len(repeated) > 5 else ""
    raise InputError(
        f"`data` rates an item by the same rater more than once {count}: {where}{more}. Each rater rates an item "
        "once: keep one rating of each pair, or aggregate them first."
    )


def format_number(x: float) -> str:
    return str(int(x)) if float(x).is_integer() and abs(x) < 1e15 else repr(float(x))


def as_frame(ratings: Any) -> pd.DataFrame:
    """The table as a DataFrame, items in rows; arrays and lists of rows alike."""
    shape_error = "`ratings` must be a 2-D array, a data frame or a list of rows, with items in rows and raters in columns."
    if isinstance(ratings, pd.DataFrame):
        frame = ratings
    elif isinstance(ratings, np.ndarray):
        if ratings.ndim != 2:
            raise InputError(shape_error)
        frame = pd.DataFrame(ratings)
    elif isinstance(ratings, (list, tuple)) and all(isinstance(row, (list, tuple, np.ndarray)) for row in ratings):
        frame = pd.DataFrame(list(ratings))
    else:
        raise InputTypeError(f"{shape_error[:-1]}, not {describe_value(ratings)}.")
    if frame.shape[0] == 0 or frame.shape[1] == 0:
        raise InputError("`ratings` has no items or no raters.")
    if float(frame.shape[0]) * frame.shape[1] > _core.max_elements:
        raise InputError(
            f"`ratings` has {frame.shape[0] * frame.shape[1]:,} entries, more than the "
            f"{_core.max_elements:,} that kovrin can take in one call."
        )
    return frame


def holds_row_numbers(column: Union[pd.Series, np.ndarray]) -> bool:
    n = len(column)
    if n < MIN_ID_ITEMS or not (pd.api.types.is_numeric_dtype(column.dtype) and not pd.api.types.is_bool_dtype(column.dtype)):
        return False
    # The ends first, so that rating columns are passed over without a copy.
    ends = column.iloc if isinstance(column, pd.Series) else column
    if not (ends[0] == 1 and ends[-1] == n):
        return False
    numbers = column.to_numpy(dtype=np.float64, na_value=np.nan) if isinstance(column, pd.Series) else column
    return bool(np.array_equal(numbers, np.arange(1, n + 1)))


def announce_id_columns(frame: pd.DataFrame) -> None:
    """Columns that look like item labels count as raters: say so."""
    named_columns = not isinstance(frame.columns, pd.RangeIndex)
    # A frame of one numpy dtype of numbers is read as its array, without a Series a column.
    dtypes = set(frame.dtypes)
    plain = dtypes and all(isinstance(d, np.dtype) and d.kind in "iuf" for d in dtypes) and len(dtypes) == 1
    table = frame.to_numpy() if plain else None
    for j, name in enumerate(frame.columns):
        named = named_columns and bool(ID_PATTERN.match(str(name)))
        counting = holds_row_numbers(frame.iloc[:, j] if table is None else table[:, j])
        if not (named or counting):
            continue
        why = f"holds 1 to {len(frame)}" if counting else "is named like item labels"
        if named_columns:
            warn(f'Column `{name}` of `ratings` {why} and is counted as a rater; pass `items="{name}"` if it '
                          "labels the items.")
        else:
            warn(f"Column {j + 1} of `ratings` {why} and is counted as a rater; drop it if it labels the items.")


def items_apart(frame: pd.DataFrame, items: Any) -> pd.DataFrame:
    """The column named by items taken out of the raters to label the items."""
    columns = list(frame.columns)
    if not isinstance(items, str) or items not in columns:
        raise InputError(f"`items` must be the name of one column of `ratings` (its columns: {show_values(columns)}).")
    labels = frame[items]
    if labels.isna().any():
        raise InputError(f"the `items` column `{items}` has missing labels.")
    duplicated = labels[labels.duplicated()]
    if len(duplicated):
        raise InputError(
            f"the `items` column `{items}` labels more than one row with {show_values(list(duplicated))}: ratings need "
            "one row per item; use Ratings.from_long() for one row per rating."
        )
    rest = frame.drop(columns=[items])
    rest.index = pd.Index(labels.astype(str).to_numpy())
    return rest


def is_missing(x: Any) -> bool:
    return x is None or x is pd.NA or x is pd.NaT or (isinstance(x, float) and x != x)


@dataclass
class Column:
    """One column as the coding reads it: numbers, text, or a categorical."""

    kind: str  # "number", "text", "factor"
    numbers: Optional[np.ndarray] = None  # float64 (NaN missing) or int64 with mask
    integer: bool = False
    text: Optional[list] = None  # str or None per cell
    codes: Optional[np.ndarray] = None  # categorical codes, -1 missing
    levels: Optional[list] = None
    ordered: bool = False
    empty: bool = False


def read_column(series: pd.Series, j: int) -> Column:
    dtype = series.dtype
    where = f"column {j + 1} of `ratings`"
    if isinstance(dtype, pd.CategoricalDtype):
        levels = [str(c) for c in dtype.categories]
        codes = series.cat.codes.to_numpy().astype(np.int32)
        return Column("factor", codes=codes, levels=levels, ordered=bool(dtype.ordered), empty=bool((codes < 0).all()))
    if pd.api.types.is_datetime64_any_dtype(dtype) or pd.api.types.is_timedelta64_dtype(dtype) or isinstance(
        dtype, pd.PeriodDtype
    ):
        raise InputTypeError(
            f"{where} holds dates or times (dtype {dtype}), which are not ratings; convert them to numbers or strings first."
        )
    if pd.api.types.is_bool_dtype(dtype) or pd.api.types.is_numeric_dtype(dtype):
        if pd.api.types.is_complex_dtype(dtype):
            raise InputTypeError("`ratings` must hold numbers, strings or categoricals in every column.")
        integer = pd.api.types.is_integer_dtype(dtype) or pd.api.types.is_bool_dtype(dtype)
        if isinstance(dtype, np.dtype) and integer:
            # Plain integers have no missing values and stay integers.
            return Column("number", numbers=series.to_numpy(), integer=True)
        numbers = series.to_numpy(dtype=np.float64, na_value=np.nan)
        return Column("number", numbers=numbers, integer=integer, empty=bool(np.isnan(numbers).all()))
    values = series.to_numpy(dtype=object)
    text = []
    for x in values:
        if is_missing(x):
            text.append(None)
        elif isinstance(x, str):
            text.append(x)
        elif isinstance(x, (np.datetime64, np.timedelta64, pd.Timestamp, pd.Timedelta)) or hasattr(x, "isoformat"):
            raise InputTypeError(
                f"{where} holds dates or times (class {type(x).__name__}), which are not ratings; "
                "convert them to numbers or strings first."
            )
        else:
            text.append(str(x))
    return Column("text", text=text, empty=all(t is None for t in text))


def column_text(column: Column) -> list:
    if column.kind == "text":
        return column.text
    return [None if c < 0 else column.levels[c] for c in column.codes]


# Rows factorized at a time: Ctrl-C waits for one chunk, not for a whole column.
FACTORIZE_ROWS = 1 << 18


def factorized(text: list) -> Tuple[np.ndarray, list]:
    """Each row's position among the words (-1 where missing) and the words: each chunk's
    distinct texts in turn, which may repeat across chunks (the core codes them as one)."""
    codes: list = []
    words: list = []
    for start in range(0, len(text), FACTORIZE_ROWS):
        chunk, uniques = pd.factorize(pd.Series(text[start:start + FACTORIZE_ROWS], dtype=object))
        codes.append(np.where(chunk < 0, -1, chunk + len(words)))
        words.extend(uniques)
    return (np.concatenate(codes) if codes else np.empty(0, np.int64)), words


def utf8(strings: Sequence[Optional[str]], arg: str) -> list:
    """Strings as the core's UTF-8 bytes, None kept (a missing rating)."""
    try:
        return [None if s is None else s.encode("utf-8") for s in strings]
    except UnicodeEncodeError:
        raise InputError(f"`{arg}` holds strings that are not valid UTF-8 (lone surrogates); clean them first.") from None


def announce_missing_codes(counts: Optional[np.ndarray], na_values: Sequence[str]) -> None:
    if counts is None or np.sum(counts) == 0:
        return
    parts = [
        f"{int(c)} " + ('"" (blank)' if code.strip() == "" else f'"{code}"')
        for c, code in zip(counts, na_values)
        if c > 0
    ]
    warn(f"Read {count_of(np.sum(counts), 'rating')} as missing: {', '.join(parts)}.")


def code_frame(frame: pd.DataFrame, values: Optional[Sequence[Any]], na_values: Sequence[str]) -> Coded:
    """The ratings_table and coding steps of the R package, on a DataFrame."""
    plain = plain_numbers(frame)
    if plain is not None:
        return replace(code_table(plain, values), items=frame.index, raters=pd.Index(frame.columns))
    columns = [read_column(frame.iloc[:, j], j) for j in range(frame.shape[1])]
    names = [str(c) for c in frame.columns]
    is_number = [c.kind == "number" for c in columns]
    any_ordered = any(c.kind == "factor" and c.ordered for c in columns)
    missing_by_code = None
    first_text: dict = {}
    na_bytes = utf8(na_values, "na_values")
    text_columns = [j for j, c in enumerate(columns) if not is_number[j] and not any_ordered]
    if text_columns:
        read = {j: _core.read_numbers(utf8(column_text(columns[j]), "ratings"), na_bytes) for j in text_columns}
        first_text = {j: r["first_text"] for j, r in read.items() if r["first_text"] is not None}
        if not first_text:
            for j in text_columns:
                columns[j] = Column("number", numbers=read[j]["numbers"], empty=bool(np.isnan(read[j]["numbers"]).all()))
                is_number[j] = True
            missing_by_code = sum(read[j]["missing_by_code"] for j in text_columns)
            shown = ", ".join(f"`{names[j]}`" for j in text_columns)
            one = len(text_columns) == 1
            warn(
                f"Read {'column' if one else 'columns'} {shown} as numbers: {'its' if one else 'their'} text holds only numbers.")
    items = frame.index
    raters = pd.Index(frame.columns)
    if all(is_number):
        coded = code_numbers(columns, values)
        announce_missing_codes(missing_by_code, na_values)
        return replace(coded, items=items, raters=raters)
    empty = [c.empty for c in columns]
    if any(n and not e for n, e in zip(is_number, empty)):
        refuse_mixed(names, [n and not e for n, e in zip(is_number, empty)], [not n for n in is_number], first_text)
    if any_ordered:
        ordered = [c for c in columns if c.kind == "factor" and c.ordered]
        levels = ordered[0].levels
        same = all((c.kind == "factor" and c.ordered) or c.empty for c in columns) and all(
            c.levels == levels for c in ordered
        )
        if not same:
            raise InputError("ordered categorical columns of `ratings` must all be ordered with the same categories.")
        if values is not None:
            raise InputError("`values` cannot be given for categorical ratings: set the categories instead.")
        cells = np.column_stack([c.codes if c.kind == "factor" else np.full(len(frame), -1, np.int32) for c in columns])
        words = utf8(levels, "ratings")
        coded = _core.code_strings(words, np.asfortranarray(cells, dtype=np.int32), ORDERED, words, [])
        return strings_coded(coded, "ordered", items, raters)
    factor_levels = None
    if all(c.kind == "factor" or c.empty for c in columns):
        factor_levels = list(dict.fromkeys(level for c in columns if c.kind == "factor" for level in c.levels))
    words: list = []
    blocks = []
    for c in columns:
        if c.kind == "factor":
            codes, uniques = c.codes, c.levels
        else:
            codes, uniques = factorized(c.text if c.kind == "text" else [None] * len(frame))
        blocks.append(np.where(codes < 0, -1, codes + len(words)).astype(np.int32))
        words.extend(uniques)
    if values is not None:
        if isinstance(values, str) or not all(isinstance(v, str) for v in values) or len(values) == 0:
            raise InputError("`values` must be a sequence of categories (strings) without missing values.")
        if len(set(values)) < len(values):
            raise InputError("`values` must not contain duplicates.")
    source = GIVEN if values is not None else DECLARED if factor_levels is not None else SORTED
    categories = list(values) if values is not None else factor_levels or []
    coded = _core.code_strings(
        utf8(words, "ratings"), np.asfortranarray(np.column_stack(blocks)), source, utf8(categories, "values"), na_bytes
    )
    if source == SORTED and not coded["scale"]:
        raise InputError("`ratings` has no ratings at all.")
    refuse_outside(coded["outside"])
    announce_missing_codes(coded["missing_by_code"], na_values)
    announce_unused_levels([coded["scale"][u] for u in coded["unused"]])
    return strings_coded(coded, "categorical", items, raters)


def strings_coded(coded: dict, type_: str, items: pd.Index, raters: pd.Index) -> Coded:
    return Coded(
        index=coded["index"], numbers=None, scale=coded["scale"], type=type_, per_item=coded["per_item"],
        per_rater=coded["per_rater"], counts=coded["counts"], missing=coded["missing"], items=items, raters=raters,
        identities=True,
    )


def announce_unused_levels(unused: list) -> None:
    if not unused:
        return
    one = len(unused) == 1
    warn(
        f"{'Level' if one else 'Levels'} {show_values([chr(34) + u + chr(34) for u in unused])} of `ratings` "
        f"{'is' if one else 'are'} not used by any rating and {'stays' if one else 'stay'} on the scale; "
        f"drop {'it' if one else 'them'} with remove_unused_categories() to leave {'it' if one else 'them'} out.")


def plain_numbers(frame: pd.DataFrame) -> Optional[np.ndarray]:
    """A frame of one plain numpy dtype of numbers as one column-major table, read at
    the cost of one copy: 32-bit integers where they fit, else doubles."""
    dtypes = set(frame.dtypes)
    if len(dtypes) != 1:
        return None
    dtype = dtypes.pop()
    if not isinstance(dtype, np.dtype) or dtype.kind not in "iubf":
        return None
    table = frame.to_numpy()
    wide = dtype.kind == "f" or (table.size and (table.min() <= MISSING_CODE or table.max() > 2**31 - 1))
    return column_major(table, np.float64 if wide else np.int32)


def column_major(table: np.ndarray, dtype: type) -> np.ndarray:
    """The table in column-major order, as the core reads it: without a copy where it
    is already, else by the core's transpose, which reads the table once on threads."""
    if table.flags.f_contiguous:
        return table.astype(dtype, order="F", copy=False)
    # Rows of whole elements (a slice of a row-major table's columns) are read in place.
    rows = table.dtype == dtype and table.ndim == 2 and table.strides[1] == table.itemsize and \
        table.strides[0] % table.itemsize == 0 and table.strides[0] >= table.strides[1] * table.shape[1]
    if not rows:
        table = np.ascontiguousarray(table, dtype=dtype)
    return _core.column_major(table, fit_threads(None, table.size))


def code_numbers(columns: list, values: Optional[Sequence[Any]]) -> Coded:
    """The coding of a numeric table: integer columns as R's integers, else doubles."""
    return code_table(numeric_table(columns), values)


def code_table(table: np.ndarray, values: Optional[Sequence[Any]]) -> Coded:
    given = None
    if values is not None:
        given = np.asarray(values)
        if given.dtype.kind not in "iufb" or given.ndim != 1 or given.size == 0:
            raise InputTypeError(f"`values` must be a numeric vector, not {describe_value(values)}.")
        given = given.astype(np.float64)
        if np.isnan(given).any():
            raise InputError("`values` must not contain missing values.")
        if np.isinf(given).any():
            raise InputError("`values` must contain finite numbers only.")
        if np.unique(given).size < given.size:
            raise InputError("`values` must not contain duplicates.")
    # A number is coded in a few nanoseconds, a fraction of a rating's work in a fit:
    # threads pay only on tables several times larger.
    coded = _core.code_numbers(table, given, fit_threads(None, table.size // 8))
    if coded["infinite"]:
        raise InputError("`ratings` must contain finite numbers or NaN.")
    refuse_outside([format_number(v) for v in coded["outside"]])
    if given is None and coded["missing"] == table.size:
        raise InputError("`ratings` has no ratings at all.")
    # Ratings coded 1..K are their own codes, integers or doubles, and are not copied.
    index = table if coded["own_index"] else coded["index"]
    return Coded(
        index=index, numbers=table, scale=coded["scale"], type="numeric", per_item=coded["per_item"],
        per_rater=coded["per_rater"], counts=coded["counts"], missing=coded["missing"], items=pd.RangeIndex(0),
        raters=pd.RangeIndex(0), identities=True,
    )


def fits_int32(column: Column) -> bool:
    numbers = column.numbers
    if numbers.size == 0 or column.empty:
        return True
    if numbers.dtype.kind == "f":
        return bool(np.nanmax(np.abs(numbers)) < 2**31 - 1)
    return bool(numbers.min() > MISSING_CODE and numbers.max() <= 2**31 - 1)


def numeric_table(columns: list) -> np.ndarray:
    """The columns side by side in column-major order: 32-bit integers (MISSING_CODE
    missing) where every column holds integers that fit, else doubles (NaN missing)."""
    integer = all((c.integer or c.empty) and fits_int32(c) for c in columns)
    table = np.empty((columns[0].numbers.size, len(columns)), dtype=np.int32 if integer else np.float64, order="F")
    for j, c in enumerate(columns):
        if integer and c.numbers.dtype.kind == "f":
            table[:, j] = np.where(np.isnan(c.numbers), MISSING_CODE, c.numbers)
        else:
            table[:, j] = c.numbers
    return table


def refuse_outside(outside: Sequence[Any]) -> None:
    if len(outside) > 0:
        raise InputError(f"`ratings` has values that are not in `values`: {show_values(list(outside))}.")


def refuse_mixed(names: list, numeric: list, strings: list, first_text: dict) -> None:
    """The columns of the rarer kind are the likely intruders."""
    odd = [j for j, n in enumerate(numeric if sum(numeric) <= sum(strings) else strings) if n]
    kinds = ["numbers", "strings or categoricals"]
    if not numeric[odd[0]]:
        kinds.reverse()
    one = len(odd) == 1
    advice = (
        f'Pass `items="{names[odd[0]]}"` if it labels the items, or leave it out of `ratings` if it is not a rater.'
        if one
        else "Leave them out of `ratings` if they are not raters."
    )
    why = ""
    # The text that kept a column from being numbers matters where text is the odd kind.
    if first_text and not numeric[odd[0]]:
        shown = ", ".join(f'`{names[j]}` has "{t}"' for j, t in list(first_text.items())[:5])
        why = f" Text that is not a number: {shown}."
    columns = ", ".join(f"`{names[j]}`" for j in odd)
    raise InputError(
        f"`ratings` mixes numeric columns with strings or categoricals: {'column' if one else 'columns'} {columns} "
        f"{'holds' if one else 'hold'} {kinds[0]}, the others {kinds[1]}.{why} {advice}"
    )


def drop_unrated(coded: Coded) -> Coded:
    """Items and raters without any rating left out, with a warning."""
    if coded.complete:
        return coded
    keep_items = coded.per_item > 0
    keep_raters = coded.per_rater > 0
    if keep_items.all() and keep_raters.all():
        return coded
    if not keep_items.any():
        raise InputError("`ratings` has no ratings at all.")
    dropped = [count_of(int(np.sum(~keep)), noun) for keep, noun in ((keep_items, "item"), (keep_raters, "rater")) if not keep.all()]
    warn(f"Dropped {' and '.join(dropped)} without any rating.")
    kept = np.ix_(keep_items, keep_raters)
    index = np.asfortranarray(coded.index[kept])
    return replace(
        coded,
        index=index,
        missing=float(np.sum(missing_cells(index))),
        numbers=None if coded.numbers is None else np.asfortranarray(coded.numbers[kept]),
        per_item=coded.per_item[keep_items],
        per_rater=coded.per_rater[keep_raters],
        items=coded.items[keep_items],
        raters=coded.raters[keep_raters],
    )


def labels_in_order(x: pd.Series, arg: str) -> tuple:
    """Each row's code as int32, and the distinct labels as an Index in order of appearance (used categories in
    their order).

    Columns of 32- or 64-bit integers are coded in the core, without a hash table of
    pandas' or 64-bit codes."""
    if x.isna().any():
        raise InputError(f"the `{arg}` column of `data` has missing values.")
    if isinstance(x.dtype, pd.CategoricalDtype):
        x = x.cat.remove_unused_categories()
        return x.cat.codes.to_numpy().astype(np.int32), pd.Index(list(x.cat.categories))
    values = x.to_numpy()
    if values.dtype in (np.int32, np.int64):
        codes, first = _core.labels_in_order(np.ascontiguousarray(values))
        return codes, pd.Index(values[first])
    codes, labels = pd.factorize(x)
    return codes.astype(np.int32), pd.Index(labels)


def count_matrix(counts: Any, arg: str) -> tuple:
    """Counts as a float matrix, checked, with its row and column labels."""
    rows = columns = None
    if isinstance(counts, pd.DataFrame):
        if not all(pd.api.types.is_numeric_dtype(t) and not pd.api.types.is_bool_dtype(t) for t in counts.dtypes):
            raise InputError(f"`{arg}` must hold counts in every column; put item or category labels in the index.")
        if not isinstance(counts.index, pd.RangeIndex):
            rows = [str(r) for r in counts.index]
        columns = [str(c) for c in counts.columns]
        if isinstance(counts.columns, pd.RangeIndex):
            columns = None
        matrix = counts.to_numpy(dtype=np.float64, na_value=np.nan)
    else:
        matrix = np.asarray(counts)
        if matrix.ndim != 2 or matrix.dtype.kind not in "iuf":
            raise InputError(f"`{arg}` must be a 2-D array or data frame of counts.")
        matrix = matrix.astype(np.float64)
    if np.isnan(matrix).any() or (matrix < 0).any() or np.isinf(matrix).any() or (matrix != np.trunc(matrix)).any():
        raise InputError(f"`{arg}` must hold whole numbers of ratings: no negative, fractional or missing counts.")
    return matrix, rows, columns


def category_labels(labels: Optional[list], n: int, arg: str) -> tuple:
    """The categories' labels, and their numbers when every label is one."""
    if labels is None:
        labels = [str(k + 1) for k in range(n)]
    cleaned = [str(label).strip() for label in labels]
    if any(c == "" for c in cleaned):
        raise InputError(f"`{arg}` has unnamed categories.")
    if len(set(cleaned)) < len(cleaned):
        raise InputError(f"`{arg}` names a category twice: {show_values([c for c in cleaned if cleaned.count(c) > 1])}.")
    read = _core.read_numbers(utf8(cleaned, arg), [])
    if read["numbers"] is not None:
        numbers = read["numbers"]
        if np.unique(numbers).size < numbers.size:
            raise InputError(f"`{arg}` names the same number twice: {show_values(cleaned)}.")
        return cleaned, list(numbers)
    return cleaned, None


def coded_frame(codes: np.ndarray, labels: list, values: Optional[list], rows: Optional[list], names: list) -> pd.DataFrame:
    """Category positions 0..q-1 (-1 missing) as ratings on the categories' scale."""
    index = pd.Index(rows) if rows is not None else None
    if values is not None:
        scale = np.asarray(values, dtype=np.float64)
        table = np.where(codes < 0, np.nan, scale[np.clip(codes, 0, None)])
        return pd.DataFrame(table, index=index, columns=names)
    dtype = pd.CategoricalDtype(labels, ordered=True)
    return pd.DataFrame(
        {name: pd.Categorical.from_codes(codes[:, j], dtype=dtype) for j, name in enumerate(names)}, index=index
    )
