"""The result of every coefficient: an immutable ``Agreement``, which pickles.

Its text is the R package's: ``repr`` prints what R's ``print`` shows, ``summary()``
the text of R's ``summary()``, and ``to_frame()`` the row of R's ``tidy()``. Intervals
at other levels and benchmark probabilities come from the core, so that they have the
same bits as R's.
"""

from __future__ import annotations

import math
from dataclasses import dataclass, field
from functools import cached_property
from typing import Any, Optional, Tuple

import numpy as np
import pandas as pd

from . import _core
from ._codes import CODES
from ._checks import check_level, count_of, match_choice, show_values
from ._errors import InputError, NotApplicableError
from ._parts import NoPerItem, refuse_per_item

# The core's normal distribution (distributions/distributions.h).
NORMAL = CODES["family"]["normal"]

ALTERNATIVE_WORDS = {"greater": "one-sided, > 0", "two.sided": "two-sided", "less": "one-sided, < 0"}
ALTERNATIVE_CODES = CODES["alternative"]

BENCHMARK_LEVELS = {
    "landis-koch": (("Almost Perfect", 0.8), ("Substantial", 0.6), ("Moderate", 0.4), ("Fair", 0.2),
                    ("Slight", 0.0), ("Poor", -1.0)),
    "fleiss": (("Excellent", 0.75), ("Intermediate to Good", 0.4), ("Poor", -1.0)),
    "altman": (("Very Good", 0.8), ("Good", 0.6), ("Moderate", 0.4), ("Fair", 0.2), ("Poor", -1.0)),
}
BENCHMARK_SOURCES = {"landis-koch": "Landis & Koch, 1977", "fleiss": "Fleiss, 1981", "altman": "Altman, 1991"}

# The probability required of a benchmark level.
BENCHMARK_CONFIDENCE = 0.95


def interval(estimate: float, se: float, n: int, level: float, lowest: float = -1.0) -> Tuple[float, float]:
    """The core's t interval, kept within the coefficient's range [lowest, 1] as R's confint() keeps it."""
    return _core.t_interval(estimate, se, float(n), level, lowest)


def fg(v: float, digits: int = 4) -> str:
    """R's formatC(v, digits, format = "fg", flag = "#"): significant digits, fixed notation."""
    if v is None or math.isnan(v):
        return "NA"
    if math.isinf(v):
        return "Inf" if v > 0 else "-Inf"
    if v == 0:
        return "0"
    exponent = math.floor(math.log10(abs(float(f"{v:.{digits - 1}e}"))))
    decimals = digits - 1 - exponent
    # Whole digits beyond the significant ones are all shown, with the point "#" keeps.
    return f"{v:.0f}." if decimals <= 0 else f"{v:.{decimals}f}"


def format_p_value(p: float) -> str:
    if p is None or math.isnan(p):
        return "NA"
    if p < 1e-4:
        return "< 0.0001"
    return fg(p, 2)


def r_table_lines(columns: dict) -> list:
    """Columns of text as R prints a data frame without row names: each column
    right-justified to its widest entry, each preceded by a space."""
    widths = [max(len(h), *(len(v) for v in values)) for h, values in columns.items()]
    rows = zip(*([h, *values] for h, values in columns.items()))
    return ["".join(" " + cell.rjust(w) for cell, w in zip(row, widths)) for row in rows]


def test_words(alternative: str, n_items: int, test: str = "t", source: str = "") -> str:
    """Which test the p-value is from; ``source`` the reference of the SE under the null."""
    if test == "z0":
        return f"z test against 0 with the SE under the null ({source}), {ALTERNATIVE_WORDS[alternative]}"
    return f"t test against 0, {ALTERNATIVE_WORDS[alternative]}, {count_of(n_items - 1, 'df', 'df')}"


def benchmark_reached(level: Optional[str]) -> str:
    if level is None:
        return "none placed (no standard error)"
    return f"{level}, the highest level reached with probability {BENCHMARK_CONFIDENCE:g}"


def percent(level: float) -> str:
    text = f"{100 * level:.4g}"
    return f"{text}%"


@dataclass(frozen=True)
class Agreement:
    """An agreement coefficient with its standard error, interval and test.

    Attributes
    ----------
    estimate, se : float
        The coefficient and its delta-method standard error.
    ci : tuple of float
        The interval ``(lower, upper)`` at ``level``.
    p_value : float
        The test of coefficient = 0 against ``alternative`` (NaN where no test applies):
        the t test, or with ``test == "z0"`` the z test of ``statistic = estimate / se0``,
        ``se0`` the standard error under the null.
    df : float
        The degrees of freedom of the test and interval, ``n_items - 1``.
    n_items, n_raters, n_ratings, n_missing : int
        The items and raters used, their ratings and the missing ones.
    observed, chance : float
        The mean observed and chance disagreement.
    label, method : str
        The coefficient's name and the computation, in the R package's words.
    per_item : DataFrame
        Each item's number of ratings and its terms, indexed by item label.
    per_category : DataFrame or None
        Each category's share and its kappa against the rest, where it applies.
    pairs_used, pairs_total, min_shared : int or None
        Light's kappa only: the pairs of raters sharing at least ``min_shared``
        items, which it averages, and all pairs.
    """

    estimate: float
    se: float
    ci: Tuple[float, float]
    p_value: float
    alternative: str
    level: float
    df: float
    n_items: int
    n_raters: int
    n_ratings: int
    n_missing: int
    observed: float
    chance: float
    label: str
    method: str
    per_item: pd.DataFrame = field(repr=False, compare=False)
    # Agreement on the scale of agreement weights, where the disagreements have a bound.
    largest: float = math.nan
    # The categories of the scale, and those no rating used.
    n_categories: int = 0
    unused: Tuple[str, ...] = ()
    # The lower end of the coefficient's range: 0 for percent agreement.
    lowest: float = -1.0
    # The test the p-value is from, and for "z0" the SE under the null and z.
    test: str = "t"
    # NaN under the t test, so left out of equality as the per-item frame is.
    se0: float = field(default=math.nan, compare=False)
    statistic: float = field(default=math.nan, compare=False)
    # Where the SE under the null comes from, for the words of the test.
    null_source: str = field(default="", repr=False, compare=False)
    # Light's kappa: the pairs of raters averaged, of all pairs, and the items they had to share.
    pairs_used: Optional[int] = None
    pairs_total: Optional[int] = None
    min_shared: Optional[int] = None
    # A nominal coefficient's codes (items by raters, 1..q) and its scale, from which
    # per_category comes when first asked for.
    codes: Optional[np.ndarray] = field(default=None, repr=False, compare=False)
    scale: Tuple[str, ...] = field(default=(), repr=False, compare=False)
    # Two raters' codes and their scale as printed, for the confusion table and the tests
    # of marginal homogeneity in summary() of Cohen's kappa.
    pair_codes: Optional[np.ndarray] = field(default=None, repr=False, compare=False)
    pair_scale: Tuple[str, ...] = field(default=(), repr=False, compare=False)
    # The population of items, for the per-category tests' SE under the null.
    population: float = field(default=math.inf, repr=False, compare=False)

    @cached_property
    def per_category(self) -> Optional[pd.DataFrame]:
        """Each category's share and Fleiss' (1971) kappa of it against the rest, with
        its SE under the null sqrt(2 / (n m (m - 1))), z and p-value where every item
        has every rater's rating (else NaN), for a coefficient of pairs of ratings on
        categories alone; else None."""
        if self.codes is None:
            return None
        return category_tests(category_kappas(self.codes, self.scale), self.codes, self.alternative, self.population)
    # What the bootstrap resamples: the codes, the weights (alpha: distances; the
    # subsets' coefficients: the categories' values) and the core's chance code of the
    # fit, or Light's or the subsets' resampling.
    resampling: Optional[Tuple[np.ndarray, np.ndarray, Any]] = field(default=None, repr=False, compare=False)

    def format(self, digits: int = 4) -> list:
        def number(v: float) -> str:
            return fg(v, digits)

        test = ""
        if not math.isnan(self.p_value):
            test = f"; p-value {format_p_value(self.p_value)} ({test_words(self.alternative, self.n_items, self.test, self.null_source)})"
        null = "" if self.test != "z0" else f"; under the null {number(self.se0)}, z = {number(self.statistic)}"
        lines = [
            f"{self.label}: {number(self.estimate)} (SE {number(self.se)}{null})",
            f"{percent(self.level)} confidence interval: {number(self.ci[0])} to {number(self.ci[1])}{test}",
            f"{count_of(self.n_items, 'item')}, {count_of(self.n_raters, 'rater')}; {self.method}",
            f"Mean disagreement: observed {number(self.observed)}, chance {number(self.chance)}",
        ]
        if self.unused:
            # Categories no rating used still count in some chance models.
            lines.append(f"Scale: {count_of(self.n_categories, 'category', 'categories')}, {len(self.unused)} unused "
                         f"({show_values(self.unused)})")
        return lines

    def __repr__(self) -> str:
        return "\n".join(self.format())

    def confint(self, level: Optional[float] = None, method: str = "delta", type: str = "percentile",
                replicates: int = 2000, seed: Optional[int] = None, progress: bool = False) -> Tuple[float, float]:
        """The interval at ``level`` (by default the fit's).

        ``method="delta"`` gives the interval of the delta-method standard error;
        ``"bootstrap"`` the item bootstrap of R's ``confint()``, with ``replicates``
        resamples and ``type`` ``"percentile"`` or ``"bca"`` (bias-corrected and
        accelerated, Efron 1987). ``seed`` (a whole number) fixes the random streams:
        the same seed gives the same interval as R's ``confint(..., seed =)``, bit
        for bit. The upper bound is at most 1. ``progress=True`` shows the bootstrap's
        progress on a tqdm bar (when tqdm is installed and the output is a terminal),
        following the work the core reports against an estimate of the whole; off by
        default.
        """
        level = self.level if level is None else check_level(level)
        method = match_choice(method, ("delta", "bootstrap"), "method")
        if method == "delta":
            return interval(self.estimate, self.se, self.n_items, level, self.lowest)
        from ._bootstrap import bootstrap_interval, check_seed
        from ._checks import check_threads
        replicates = check_threads(replicates, "replicates")
        if replicates < 2:
            raise InputError(f"`replicates` must be at least 2, not {replicates}.")
        type = match_choice(type, ("percentile", "bca"), "type")
        if self.resampling is None:
            raise NotApplicableError("the bootstrap resamples the items of a table of ratings, one column per "
                                     f"rater; this fit ({self.label}), of long ratings or of partial results, keeps "
                                     "no such table.")
        return bootstrap_interval(self.resampling, self.estimate, level, type == "bca", replicates,
                                  None if seed is None else check_seed(seed), progress)

    def to_dict(self, level: Optional[float] = None) -> dict:
        """The row of R's ``tidy()``: term, estimate, std_error, p_value, conf_low, conf_high."""
        low, high = self.confint(level)
        return {"term": self.label, "estimate": self.estimate, "std_error": self.se, "p_value": self.p_value,
                "conf_low": low, "conf_high": high}

    def to_frame(self, level: Optional[float] = None) -> pd.DataFrame:
        """``to_dict()`` as a one-row DataFrame."""
        return pd.DataFrame([self.to_dict(level)])

    def benchmark(self, scale: str = "landis-koch") -> pd.DataFrame:
        """The probability of each benchmark level, under a normal posterior truncated
        to [-1, 1]; ``.attrs["level"]`` the highest level reached with probability 0.95."""
        scale = match_choice(scale, tuple(BENCHMARK_LEVELS), "scale")
        levels = BENCHMARK_LEVELS[scale]
        lower = np.array([bound for _, bound in levels])
        probability = benchmark_probability(self.estimate, self.se, lower)
        table = pd.DataFrame({
            "level": [name for name, _ in levels], "lower": lower,
            "upper": np.concatenate([[1.0], lower[:-1]]), "probability": probability,
        })
        reached = np.flatnonzero(probability >= BENCHMARK_CONFIDENCE)
        table.attrs["scale"] = scale
        table.attrs["level"] = levels[reached[0]][0] if reached.size else None
        return table

    def summary(self, scale: str = "landis-koch", level: Optional[float] = None, digits: int = 4) -> str:
        """The text of R's ``summary()``."""
        level = self.level if level is None else check_level(level)
        row = self.to_dict(level)

        def number(v: float) -> str:
            return fg(v, digits)

        test = "" if math.isnan(row["p_value"]) else f" ({test_words(self.alternative, self.n_items, self.test, self.null_source)})"
        lines = [
            self.label,
            f"  estimate {number(row['estimate'])}, SE {number(row['std_error'])}, {percent(level)} interval "
            f"{number(row['conf_low'])} to {number(row['conf_high'])}, p-value {format_p_value(row['p_value'])}{test}",
        ]
        if math.isnan(self.largest):
            lines.append(f"Disagreement: observed {number(self.observed)}, chance {number(self.chance)}")
        else:
            lines.append(
                f"Agreement: observed {number(1 - self.observed / self.largest)}, "
                f"chance {number(1 - self.chance / self.largest)}"
            )
        lines.append(
            f"Ratings: {count_of(self.n_items, 'item')}, {count_of(self.n_raters, 'rater')}, "
            f"{count_of(self.n_ratings, 'rating')} used, {self.n_missing} missing"
        )
        lines.append(f"Method: {self.method}")
        benchmark = self.benchmark(scale)
        reached = benchmark.attrs["level"]
        lines.append(f"Benchmark ({BENCHMARK_SOURCES[benchmark.attrs['scale']]}): {benchmark_reached(reached)}")
        categories = self.per_category
        if categories is not None:
            tested = not categories["se0"].isna().all()
            test = f", z test under the null, {ALTERNATIVE_WORDS[self.alternative]}" if tested else ""
            lines.append(f"Each category against the rest (Fleiss, 1971){test}:")
            labels = ["category", *(str(c) for c in categories["category"])]
            wide = max(len(c) for c in labels)
            columns = {
                labels[0].ljust(wide): [c.ljust(wide) for c in labels[1:]],
                "share": [number(v) for v in categories["share"]],
                "kappa": [number(v) for v in categories["kappa"]],
            }
            if tested:
                columns["se0"] = [number(v) for v in categories["se0"]]
                columns["z"] = [number(v) for v in categories["statistic"]]
                columns["p"] = [format_p_value(v) for v in categories["p_value"]]
            lines += r_table_lines(columns)
        if self.pair_codes is not None:
            from ._marginal import rater_bias_lines
            lines += rater_bias_lines(self.pair_codes, self.pair_scale, digits)
        return "\n".join(lines)

    def plot(self, ax: Any = None, labels: Optional[bool] = None) -> Any:
        """The per-item picture, as R draws it: each item's observed agreement, sorted,
        against the chance agreement (items below it in red) and the mean observed
        agreement; item labels for at most 40 items unless ``labels`` says otherwise.
        Needs matplotlib; returns the axes."""
        if isinstance(self.per_item, NoPerItem):
            raise refuse_per_item("plot()")
        import matplotlib.pyplot as plt

        if math.isnan(self.largest):
            raise InputError(
                f"`self` ({self.label}) has no agreement of pairs of ratings to plot; plot a pairwise coefficient instead."
            )
        if ax is None:
            _, ax = plt.subplots(figsize=(8, 4.5))
        rated = self.per_item["agreement"].dropna().sort_values(kind="stable")
        observed = 1 - self.observed / self.largest
        chance = 1 - self.chance / self.largest
        x = np.arange(1, len(rated) + 1)
        below = rated.to_numpy() < chance
        ax.vlines(x, chance, rated.to_numpy(), colors=np.where(below, "firebrick", "grey"), linewidth=1)
        ax.scatter(x, rated.to_numpy(), c=np.where(below, "firebrick", "#36648B"), s=18, zorder=3)
        ax.axhline(chance, linestyle="--", color="firebrick", label=f"chance agreement {chance:.3f}")
        ax.axhline(observed, color="#36648B", label=f"mean observed agreement {observed:.3f}")
        if labels is None:
            labels = len(rated) <= 40
        if labels:
            ax.set_xticks(x, [str(i) for i in rated.index], rotation=90, fontsize=7)
        ax.set_xlim(0.5, max(len(rated), 1) + 0.5)
        # A margin, so that points at 0 and 1 show whole.
        ax.set_ylim(min(0.0, rated.min(), chance) - 0.02, max(1.0, rated.max()) + 0.02)
        ax.set_xlabel("items, sorted by observed agreement")
        ax.set_ylabel("observed agreement")
        ax.set_title(f"{self.label} {self.estimate:.3f}")
        ax.legend(loc="lower right", frameon=False)
        return ax


def benchmark_probability(estimate: float, se: float, lower: np.ndarray) -> np.ndarray:
    if not (math.isfinite(estimate) and math.isfinite(se)):
        return np.full(lower.size, math.nan)
    if se == 0:
        return (estimate >= lower).astype(float)

    def below(bound: np.ndarray) -> np.ndarray:
        return _core.cdf(NORMAL, (estimate - np.asarray(bound, dtype=float)) / se, 0.0, 0.0, True)

    return (below(lower) - below([1.0])) / (below([-1.0]) - below([1.0]))


def category_tests(categories: pd.DataFrame, codes: np.ndarray, alternative: str, population: float) -> pd.DataFrame:
    """The per-category kappas with the core's z test under the null (Fleiss, Levin &
    Paik 2003), on tables where every item has every rater's rating; NaN otherwise."""
    q = len(categories)
    rated = ~np.isnan(codes) if codes.dtype.kind == "f" else codes != np.iinfo(np.int32).min
    categories = categories.copy()
    if codes.shape[1] < 2 or not rated.all():
        categories["se0"] = categories["statistic"] = categories["p_value"] = math.nan
        return categories
    _, se0 = _core.fleiss_null_se(np.asfortranarray(codes), q, population)
    tests = [_core.z_test(kappa, se0, ALTERNATIVE_CODES[alternative]) for kappa in categories["kappa"]]
    categories["se0"] = se0
    categories["statistic"] = [t[0] for t in tests]
    categories["p_value"] = [math.nan if math.isnan(t[1]) else t[1] for t in tests]
    return categories


def category_kappas(codes: np.ndarray, scale: Tuple[str, ...]) -> pd.DataFrame:
    """Fleiss' kappa of each category against the rest, computed by the core as for R:
    the share of an item's rating pairs that split on the category over the share
    expected from the pooled shares p_j, 2 p_j (1 - p_j). Items with one rating count
    towards p_j only."""
    shares, kappa = _core.category_kappas(np.asfortranarray(codes), len(scale))
    return pd.DataFrame({"category": list(scale), "share": shares, "kappa": kappa})
