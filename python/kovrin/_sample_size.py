"""The planner: the number of items for which a coefficient's interval is expected to be
narrow enough, found by simulating ratings from a model the user states. The core
draws the tables from the seed's L'Ecuyer-CMRG streams, so that the same seed plans
the same number of items as R's sample_size(), bit for bit."""

from __future__ import annotations

import math
import sys
import warnings
from dataclasses import dataclass
from typing import Any, Optional, Sequence

import numpy as np

from . import _core
from ._codes import CODES
from ._checks import check_level, check_whole, describe_value, is_number, must_be
from ._ratings import MISSING_CODE

COEFFICIENTS = ("percent_agreement", "gwet_ac", "brennan_prediger", "krippendorff_alpha", "fleiss_kappa", "scott_pi",
                "conger_kappa", "cohen_kappa", "light_kappa", "hubert_kappa")

T_DISTRIBUTION = CODES["family"]["t"]


def r_format(values: Sequence[float], digits: int = 7) -> list:
    """Numbers as R's format(x, digits =) writes them together: the decimals the most
    precise needs at ``digits`` significant digits."""
    texts = [f"{v:.{digits}g}" for v in values]
    decimals = max(len(t.partition(".")[2]) if "e" not in t else 0 for t in texts)
    return [f"{v:.{decimals}f}" for v in values]


def r_mean(x: np.ndarray) -> float:
    """R's mean(): the sum in long double, in order, refined by a second pass."""
    x = x.astype(np.longdouble)
    n = np.longdouble(len(x))
    mean = np.cumsum(x)[-1] / n
    if math.isfinite(float(mean)):
        mean += np.cumsum(x - mean)[-1] / n
    return float(mean)


@dataclass(frozen=True)
class SampleSize:
    """A plan: ``n_items`` and the expected ``half_width`` reached there, the ``target``,
    and the model (raters, true shares, each rater's accuracy, missing share), the
    replicates a size and the seed."""

    n_items: int
    half_width: float
    target: float
    level: float
    coefficient: str
    raters: int
    shares: tuple
    accuracy: tuple
    missing: float
    replicates: int
    seed: int

    def __repr__(self) -> str:
        return "\n".join([
            f"{self.coefficient}: {self.n_items} item{'' if self.n_items == 1 else 's'} for an expected "
            f"{100 * self.level:.7g}% interval half-width of {self.target:.7g} at most "
            f"({r_format([self.half_width], 3)[0]} there)",
            f"Model: {self.raters} raters, true shares {' '.join(r_format(self.shares, 3))}, accuracy "
            f"{' '.join(r_format(self.accuracy, 3))}, {100 * self.missing:.7g}% of ratings missing; {self.replicates} "
            f"simulated tables a size, seed {self.seed}"])


def check_probability(x: Any, name: str, what: str, top_open: bool = False) -> float:
    if not is_number(x) or not (0 <= x < 1 if top_open else 0 <= x <= 1):
        raise must_be(name, what, describe_value(x))
    return float(x)


def sample_size(coefficient: str, expected: Optional[float] = None, half_width: float = 0.1, level: float = 0.95,
                raters: int = 2, shares: Sequence[float] = (0.5, 0.5), accuracy: Any = None, missing: float = 0,
                seed: int = 1, replicates: int = 200, **arguments: Any) -> SampleSize:
    """The number of items for which the expected half-width of a coefficient's
    confidence interval (its delta-method t interval) is at most ``half_width``.

    Ratings are simulated from a model: each item has a true category drawn with the
    probabilities ``shares``; each rater gives it with probability ``accuracy`` (one
    value, or one per rater), and otherwise a category drawn again from ``shares``;
    each rating is then missing with probability ``missing``. Cohen's, Conger's and
    Fleiss' kappa of raters of equal accuracy a are a^2 in expectation, so
    ``expected`` (a kappa) gives ``accuracy = sqrt(expected)`` when ``accuracy`` is
    not given.

    The expected half-width at n items is the mean of t_{n-1}((1 + level) / 2) se over
    ``replicates`` simulated tables. The search starts from 100 items, scales by the
    square of the ratio of half-widths (the width shrinks as 1 / sqrt(n)), and then
    bisects. Table r of every size comes from the r-th L'Ecuyer-CMRG stream of
    ``seed``, item by item, so a larger table extends a smaller one; R's
    ``sample_size()`` draws the same tables, and plans the same.

    Parameters
    ----------
    coefficient : str
        The name of a coefficient function, as ``"krippendorff_alpha"``, ``"gwet_ac"``,
        ``"cohen_kappa"`` or ``"fleiss_kappa"``.
    expected : float, optional
        The coefficient's expected value, a kappa in (0, 1], used when ``accuracy`` is None.
    half_width : float
        The largest acceptable expected half-width of the interval.
    level : float
        The confidence level of the interval.
    raters : int
        The number of raters.
    shares : sequence of float
        The true categories' probabilities.
    accuracy : float or sequence of float, optional
        Each rater's probability of giving the true category.
    missing : float
        The probability that a rating is missing.
    seed : int
        The seed of the simulation.
    replicates : int
        The simulated tables at each size.
    **arguments
        Further arguments of the coefficient, as ``weights`` or ``metric``.

    Returns
    -------
    SampleSize
    """
    if not isinstance(coefficient, str) or coefficient not in COEFFICIENTS:
        names = ", ".join(f'"{c}"' for c in COEFFICIENTS)
        raise must_be("coefficient", f"the name of one of {names}", describe_value(coefficient))
    fit = getattr(sys.modules[__package__], coefficient)
    raters = check_whole(raters, "raters", 2)
    level = check_level(level)
    if not is_number(half_width) or not half_width > 0:
        raise must_be("half_width", "one positive number", describe_value(half_width))
    given = np.asarray(shares, dtype=object).ravel() if not isinstance(shares, str) else np.array([shares], object)
    if len(given) < 2 or not all(is_number(s) and s >= 0 for s in given) or sum(given) <= 0:
        raise must_be("shares", "two or more probabilities of the categories", describe_value(shares))
    shares = np.asarray(given, dtype=np.float64)
    shares = shares / shares.sum()
    if accuracy is None:
        if not is_number(expected) or not 0 < expected <= 1:
            raise must_be("expected", "one kappa in (0, 1] when `accuracy` is not given", describe_value(expected))
        accuracy = math.sqrt(expected)
    values = np.atleast_1d(np.asarray(accuracy, dtype=object))
    if len(values) not in (1, raters) or not all(is_number(a) and 0 <= a <= 1 for a in values):
        raise must_be("accuracy", "one probability, or one for each rater", describe_value(accuracy))
    accuracy = np.resize(np.asarray(values, dtype=np.float64), raters)
    missing = check_probability(missing, "missing", "one probability below 1", top_open=True)
    replicates = check_whole(replicates, "replicates", 2)
    seed = check_whole(seed, "seed", -2**31 + 1)
    streams = _core.seeded_streams(seed, replicates)
    widths: dict = {}

    def width_at(n: int) -> float:
        if n not in widths:
            quantile = float(_core.quantile(T_DISTRIBUTION, np.array([(1 + level) / 2]), n - 1.0, 0.0)[0])
            found = np.empty(replicates)
            for r in range(replicates):
                codes = _core.simulated_ratings(n, shares, accuracy, missing, np.ascontiguousarray(streams[:, r]))
                table = np.where(codes == MISSING_CODE, np.nan, codes.astype(np.float64))
                found[r] = quantile * quiet(fit, table, level, arguments).se
            widths[n] = r_mean(found[~np.isnan(found)]) if not np.isnan(found).all() else math.nan
        return widths[n]

    n = 100
    width = width_at(n)
    for _ in range(3):
        ratio = width / half_width
        n = max(10, int(math.ceil(n * (ratio * ratio))))
        width = width_at(n)
    # Bisect between a size that misses the target and one that reaches it.
    low = max(9, int(math.floor(n * 0.9))) if width <= half_width else n
    high = n if width <= half_width else int(math.ceil(n * 1.2))
    while width_at(high) > half_width:
        high = int(math.ceil(high * 1.2))
    while low > 9 and width_at(low) <= half_width:
        low = int(math.floor(low * 0.9))
    while high - low > 1:
        middle = (low + high) // 2
        if width_at(middle) <= half_width:
            high = middle
        else:
            low = middle
    return SampleSize(n_items=high, half_width=width_at(high), target=float(half_width), level=level,
                      coefficient=coefficient, raters=raters, shares=tuple(shares), accuracy=tuple(accuracy),
                      missing=missing, replicates=replicates, seed=seed)


def quiet(fit: Any, table: np.ndarray, level: float, arguments: dict) -> Any:
    """The fit without its warnings, as R's planner suppresses them."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return fit(table, level=level, **arguments)
