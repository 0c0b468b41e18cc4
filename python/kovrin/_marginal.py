"""Rater bias: the tests of marginal homogeneity, Bangdiwala's B and the agreement
chart, computed by the same core as R's marginal_homogeneity(), bangdiwala_b() and
agreement_chart(), with the same bits and the same prints."""

from __future__ import annotations

import math
from dataclasses import dataclass, field
from typing import Any, Optional, Sequence

import numpy as np
import pandas as pd

from . import _core
from ._codes import CODES
from ._agreement import fg, format_p_value
from ._checks import count_of, describe_value, match_choice, must_be
from ._coefficients import format_together, printed_scale
from ._errors import InputError, NotApplicableError
from ._kappas import paired
from ._ratings import DEFAULT_NA, Coded, Ratings, RatingsLike

CHI_SQUARED = CODES["family"]["chi_squared"]

TEST_LABELS = {"stuart-maxwell": "Stuart-Maxwell test", "bhapkar": "Bhapkar's test", "mcnemar": "McNemar's test"}


def rater_names(ratings: Any, coded: Coded) -> Optional[list]:
    """The raters' column names, or None where the table has none (an array, a list of rows)."""
    if isinstance(ratings, Ratings) or isinstance(coded.raters, pd.RangeIndex):
        return None
    return [str(r) for r in coded.raters]


def category_codes(ratings: Any, y: Any, values: Any, items: Optional[str], na_values: Sequence[str],
                   what: str) -> tuple:
    """Two or more raters' category codes on one scale, with the ratings they came from."""
    ratings = paired(ratings, y)
    coded = Ratings(ratings, items=items, na_values=na_values).coded(values)
    if coded.index.shape[1] < 2:
        raise NotApplicableError(f"{what} needs at least two raters.")
    return ratings, coded


def chi_squared_p(statistic: float, df: float) -> float:
    if math.isnan(statistic):
        return math.nan
    return float(_core.cdf(CHI_SQUARED, np.array([statistic]), df, 0.0, False)[0])


def matrix_lines(cells: list, rows: list, columns: list, titles: Optional[list] = None, width: int = 80) -> list:
    """A matrix of text as R prints it: columns right-justified, row names left-justified,
    the columns in blocks that fit ``width``; with titles (the names of the dimnames),
    the column title above each block and the row title at the head of the row names."""
    widths = [max(len(c), *(len(row[j]) for row in cells)) for j, c in enumerate(columns)]
    names = [r.ljust(max(len(r) for r in rows)) for r in rows]
    if titles is not None:
        wide = max(len(titles[0]), len(names[0]) + 2)
        names = [n.rjust(wide) for n in names]
        head = titles[0].ljust(wide)
    else:
        head = " " * len(names[0])
    blocks, start = [], 0
    while start < len(columns):
        end, used = start + 1, len(head) + 1 + widths[start]
        while end < len(columns) and used + 1 + widths[end] <= width:
            used += 1 + widths[end]
            end += 1
        blocks.append(range(start, end))
        start = end
    lines = []
    for block in blocks:
        if titles is not None:
            lines.append(" " * len(head) + titles[1])
        lines.append(head + "".join(" " + columns[j].rjust(widths[j]) for j in block))
        lines += [name + "".join(" " + row[j].rjust(widths[j]) for j in block) for name, row in zip(names, cells)]
    return lines


def number_columns(matrix: np.ndarray) -> list:
    """Each column formatted together, as R's print of a numeric matrix."""
    columns = [format_together(matrix[:, j]) for j in range(matrix.shape[1])]
    return [[columns[j][i] for j in range(matrix.shape[1])] for i in range(matrix.shape[0])]


@dataclass(frozen=True)
class MarginalHomogeneity:
    """A test of marginal homogeneity: whether the raters use the categories with the
    same shares, on the items every rater rated.

    Attributes
    ----------
    label, test : str
        The test's name and its choice (``"stuart-maxwell"``, ``"bhapkar"``, ``"mcnemar"``).
    statistic, df, p_value : float
        The chi-squared statistic (NaN where the covariance is singular), its degrees of
        freedom and upper-tail p-value.
    shares, counts : DataFrame
        Each rater's (rows) share and count of each category (columns).
    table : DataFrame or None
        The two raters' q x q table, rows the first rater's categories.
    n_items, dropped, n_raters : int
        The items used, those left out for lacking a rating, the raters.
    """

    label: str
    test: str
    statistic: float
    df: float
    p_value: float
    # Frames are left out of equality, which they cannot answer with one truth value.
    shares: pd.DataFrame = field(compare=False)
    counts: pd.DataFrame = field(compare=False)
    table: Optional[pd.DataFrame] = field(compare=False)
    n_items: int
    dropped: int
    n_raters: int

    def __repr__(self) -> str:
        lines = [f"{self.label} of marginal homogeneity: chi-squared {fg(self.statistic)} on {self.df:g} df, "
                 f"p-value {format_p_value(self.p_value)}"]
        if math.isnan(self.statistic):
            lines.append("The covariance of the raters' shares is singular: no test.")
        left_out = f"; {count_of(self.dropped, 'item')} without every rater's rating left out" if self.dropped else ""
        lines.append(f"{count_of(self.n_items, 'item')}, {count_of(self.n_raters, 'rater')}{left_out}")
        lines.append("Shares of the categories:")
        shown = self.shares.to_numpy().round(4)
        lines += matrix_lines(number_columns(shown), list(self.shares.index), list(self.shares.columns))
        return "\n".join(lines)


def marginal_homogeneity(ratings: RatingsLike, y: Any = None, test: str = "stuart-maxwell", correct: bool = False,
                         values: Any = None, items: Optional[str] = None,
                         na_values: Sequence[str] = DEFAULT_NA) -> MarginalHomogeneity:
    """Tests whether raters use the categories with the same shares.

    On the items every rater rated, over the categories some rating uses, each rater's
    share of each category but the last is compared with the last rater's. For two
    raters with d the differences between the row and column totals of their q x q
    table over the first q - 1 categories, Stuart-Maxwell is d' V^-1 d with V the
    covariance of d under homogeneity (V_ii = n_i. + n_.i - 2 n_ii, V_ij = -(n_ij +
    n_ji)) on q - 1 df; Bhapkar's the same with the covariance estimated without
    assuming homogeneity, SM / (1 - SM / n). McNemar's, for two categories, is
    (b - c)^2 / (b + c) of the discordant counts, ((|b - c| - 1)^2 / (b + c) with
    ``correct``). For m raters the same Wald statistics come from each item's
    differences of rater j's indicators against the last rater's, on (m - 1)(q - 1) df;
    ``"mcnemar"`` then gives Cochran's Q on m - 1 df. A singular covariance gives NaN.

    Parameters
    ----------
    ratings : array_like, DataFrame or Ratings
        Categorical ratings, items in rows and raters in columns; or the first rater's
        ratings as a vector, with the second's as ``y``.
    y : array_like, optional
        The second rater's ratings.
    test : {"stuart-maxwell", "bhapkar", "mcnemar"}
        The test; ``"mcnemar"`` is Cochran's Q for more than two raters.
    correct : bool
        McNemar's continuity correction (two raters, two categories).
    values : sequence, optional
        The scale, if not the ratings' own categories.
    items, na_values
        As for every coefficient.

    Returns
    -------
    MarginalHomogeneity

    References
    ----------
    Stuart, A. (1955). Biometrika 42, 412-416. Maxwell, A. E. (1970). British Journal
    of Psychiatry 116, 651-655. Bhapkar, V. P. (1966). JASA 61, 228-235. McNemar, Q.
    (1947). Psychometrika 12, 153-157. Cochran, W. G. (1950). Biometrika 37, 256-266.
    """
    test = match_choice(test, tuple(TEST_LABELS), "test")
    if not isinstance(correct, bool):
        raise must_be("correct", "`True` or `False`", describe_value(correct))
    ratings, coded = category_codes(ratings, y, values, items, na_values, "Marginal homogeneity")
    m = coded.index.shape[1]
    if correct and (test != "mcnemar" or m != 2):
        raise InputError("`correct = True` is McNemar's continuity correction, for `test = \"mcnemar\"` with two raters.")
    tests = _core.marginal_tests(coded.index, len(coded.scale))
    if tests["n_used"] == 0:
        raise NotApplicableError("no item of `ratings` has every rater's rating.")
    used = int((tests["rater_counts"].sum(axis=0) > 0).sum())
    if test == "mcnemar" and used != 2:
        raise NotApplicableError(f"McNemar's test and Cochran's Q are for two categories, and `ratings` uses {used}: "
                                 "use `test = \"stuart-maxwell\"` or \"bhapkar\".")
    statistic = {"stuart-maxwell": tests["stuart_maxwell"], "bhapkar": tests["bhapkar"],
                 "mcnemar": tests["mcnemar_corrected"] if correct else tests["cochran_q"]}[test]
    df = float(m - 1) if test == "mcnemar" else tests["df"]
    # Text unpadded, so that each header stands right-aligned over its shares.
    scale = printed_scale(coded, padded=False)
    raters = rater_names(ratings, coded) or [f"rater {j + 1}" for j in range(m)]
    counts = pd.DataFrame(tests["rater_counts"], index=raters, columns=scale)
    table = None if tests["table"] is None else pd.DataFrame(tests["table"], index=scale, columns=scale)
    label = "Cochran's Q" if test == "mcnemar" and m > 2 else TEST_LABELS[test]
    if correct:
        label += " with continuity correction"
    return MarginalHomogeneity(label=label, test=test, statistic=statistic, df=df,
                               p_value=chi_squared_p(statistic, df), shares=counts / tests["n_used"], counts=counts,
                               table=table, n_items=int(tests["n_used"]), dropped=int(tests["dropped"]), n_raters=m)


@dataclass(frozen=True)
class Bangdiwala:
    """Bangdiwala's B of two raters with their table (rows the first rater's categories),
    the items used and those left out; ``ordered`` for a numeric or ordered scale."""

    estimate: float
    table: pd.DataFrame = field(compare=False)
    n_items: int
    dropped: int
    ordered: bool
    label: str = "Bangdiwala's B"

    def __repr__(self) -> str:
        left_out = f"; {count_of(self.dropped, 'item')} without both ratings left out" if self.dropped else ""
        counts = [[f"{v:g}" for v in row] for row in self.table.to_numpy()]
        titles = None if self.table.index.name is None else [self.table.index.name, self.table.columns.name]
        return "\n".join([f"Bangdiwala's B: {fg(self.estimate)}", f"{count_of(self.n_items, 'item')}{left_out}",
                          *matrix_lines(counts, list(self.table.index), list(self.table.columns), titles)])


def bangdiwala_b(ratings: RatingsLike, y: Any = None, values: Any = None, items: Optional[str] = None,
                 na_values: Sequence[str] = DEFAULT_NA) -> Bangdiwala:
    """Bangdiwala's B of two raters: the sum of the squared diagonal counts of their
    q x q table over the sum of the products of the matching row and column totals,
    sum n_ii^2 / sum n_i. n_.i, the share of the chart's rectangles that the squares of
    exact agreement fill; 1 for perfect agreement, 0 where no item is rated alike.
    Items either rater left unrated are left out.

    Parameters
    ----------
    ratings : array_like, DataFrame or Ratings
        Two raters' categorical ratings, items in rows; or the first rater's as a
        vector, with the second's as ``y``.
    y : array_like, optional
        The second rater's ratings.
    values, items, na_values
        As for every coefficient.

    Returns
    -------
    Bangdiwala

    References
    ----------
    Bangdiwala, S. I. (1985). A graphical test for observer agreement. Proceedings of
    the 45th Session of the International Statistical Institute 1, 307-308.
    Bangdiwala, S. I. and Shankar, V. (2013). The agreement chart. BMC Medical Research
    Methodology 13, 97.
    """
    ratings, coded = category_codes(ratings, y, values, items, na_values, "Bangdiwala's B")
    if coded.index.shape[1] != 2:
        raise NotApplicableError(f"Bangdiwala's B is for two raters, not {coded.index.shape[1]}.")
    tests = _core.marginal_tests(coded.index, len(coded.scale))
    if tests["n_used"] == 0:
        raise NotApplicableError("no item of `ratings` has both raters' ratings.")
    scale = printed_scale(coded)
    raters = rater_names(ratings, coded)
    table = pd.DataFrame(tests["table"], index=pd.Index(scale, name=raters and raters[0]),
                         columns=pd.Index(scale, name=raters and raters[1]))
    return Bangdiwala(estimate=tests["bangdiwala"], table=table, n_items=int(tests["n_used"]),
                      dropped=int(tests["dropped"]), ordered=coded.type != "categorical")


def agreement_chart(ratings: RatingsLike, y: Any = None, values: Any = None, items: Optional[str] = None,
                    partial: Optional[bool] = None, main: Optional[str] = None,
                    na_values: Sequence[str] = DEFAULT_NA, ax: Any = None) -> Any:
    """Bangdiwala's agreement chart of two raters, with matplotlib.

    Along the diagonal of an n x n square lie each category's rectangle of its two
    totals n_i. x n_.i (grey), the square n_ii x n_ii of exact agreement in it (dark)
    and, with ``partial``, the partial agreement of the neighbouring categories
    (light); B is the share of the grey area the dark squares fill.

    Parameters
    ----------
    ratings, y, values, items, na_values
        As for ``bangdiwala_b``.
    partial : bool, optional
        Whether to show the neighbouring categories' partial agreement; by default for
        numeric and ordered scales.
    main : str, optional
        The title; by default B and the items left out.
    ax : matplotlib Axes, optional
        The axes to draw on; a new figure's where None.

    Returns
    -------
    matplotlib Axes

    References
    ----------
    Bangdiwala, S. I. and Shankar, V. (2013). The agreement chart. BMC Medical Research
    Methodology 13, 97.
    """
    import matplotlib.pyplot as plt
    from matplotlib.patches import Patch, Rectangle

    fit = bangdiwala_b(ratings, y=y, values=values, items=items, na_values=na_values)
    if partial is None:
        partial = fit.ordered
    table = fit.table.to_numpy()
    q = table.shape[0]
    n = table.sum()
    x_ends = np.concatenate([[0.0], np.cumsum(table.sum(axis=1))])
    y_ends = np.concatenate([[0.0], np.cumsum(table.sum(axis=0))])
    if ax is None:
        _, ax = plt.subplots(figsize=(6, 6))
    ax.set_xlim(0, n)
    ax.set_ylim(0, n)
    ax.set_aspect("equal")
    ax.plot([0, n], [0, n], linestyle=":", color="0.4", linewidth=1)
    for i in range(q):
        ax.add_patch(Rectangle((x_ends[i], y_ends[i]), x_ends[i + 1] - x_ends[i], y_ends[i + 1] - y_ends[i],
                               facecolor="0.85", edgecolor="0.3"))
        # Along rater 1's total of category i lie its cells n_i1, n_i2, ... in order, and
        # along rater 2's the cells n_1i, n_2i, ...: the square of n_ii starts after the
        # cells of the lower categories.
        if partial:
            near = slice(max(0, i - 1), min(q, i + 2))
            x_near = x_ends[i] + table[i, :max(0, i - 1)].sum()
            y_near = y_ends[i] + table[:max(0, i - 1), i].sum()
            ax.add_patch(Rectangle((x_near, y_near), table[i, near].sum(), table[near, i].sum(),
                                   facecolor="#63B8FF", edgecolor="none"))
        x_start = x_ends[i] + table[i, :i].sum()
        y_start = y_ends[i] + table[:i, i].sum()
        ax.add_patch(Rectangle((x_start, y_start), table[i, i], table[i, i], facecolor="#36648B", edgecolor="none"))
    names = [fit.table.index.name or "rater 1", fit.table.columns.name or "rater 2"]
    ax.set_xticks((x_ends[1:] + x_ends[:-1]) / 2, list(fit.table.index))
    ax.set_yticks((y_ends[1:] + y_ends[:-1]) / 2, list(fit.table.columns))
    ax.tick_params(length=0)
    top, right = ax.secondary_xaxis("top"), ax.secondary_yaxis("right")
    top.set_xticks(x_ends, [""] * (q + 1))
    right.set_yticks(y_ends, [""] * (q + 1))
    ax.set_xlabel(names[0])
    ax.set_ylabel(names[1])
    if main is None:
        left_out = f" ({fit.dropped} items left out)" if fit.dropped else ""
        main = f"Agreement chart: B = {fit.estimate:.3f}{left_out}"
    ax.set_title(main)
    legend = [Patch(facecolor="#36648B", label="exact agreement")]
    if partial:
        legend.append(Patch(facecolor="#63B8FF", label="neighbouring categories"))
    legend.append(Patch(facecolor="0.85", label="row x column totals"))
    ax.legend(handles=legend, loc="upper left", frameon=False, fontsize=8)
    return ax


def rater_bias_lines(codes: np.ndarray, scale: Sequence[str], digits: int) -> list:
    """The confusion table of two raters and the tests of marginal homogeneity (McNemar's
    where two categories are used), as R's summary() of Cohen's kappa prints them."""
    tests = _core.marginal_tests(codes, len(scale))
    if tests["n_used"] == 0:
        return []
    two = int((tests["rater_counts"].sum(axis=0) > 0).sum()) == 2
    rows = [("Stuart-Maxwell", tests["stuart_maxwell"]), ("Bhapkar", tests["bhapkar"])]
    if two:
        rows.append(("McNemar", tests["cochran_q"]))
    counts = [[f"{v:g}" for v in row] for row in tests["table"]]
    lines = [f"Confusion table ({count_of(tests['n_used'], 'item')} rated by both):",
             *matrix_lines(counts, list(scale), list(scale), ["rater 1", "rater 2"]),
             "Marginal homogeneity (rater bias):"]
    lines += [f"  {name}: chi-squared {fg(statistic, digits)} on {tests['df']:g} df, p-value "
              f"{format_p_value(chi_squared_p(statistic, tests['df']))}" for name, statistic in rows]
    return lines
