"""The classical measures: intraclass correlations, Kendall's W and the number of items
for testing Cohen's kappa, computed by the same core as R's icc(), icc_table(),
kendall_w() and sample_size_kappa(), with the same bits."""

from __future__ import annotations

import math
from dataclasses import dataclass, field
from typing import Any

import numpy as np

from . import _core
from ._checks import check_level, count_of, describe_value, is_number, match_choice, must_be
from ._agreement import NORMAL, fg, percent
from ._codes import CODES
from ._errors import InputTypeError, NotApplicableError
from ._ratings import Ratings


def form_code(key: tuple) -> int:
    """The core's code of an ICC form, key (model or type, unit)."""
    return CODES["icc_form"]["_".join(key)]


def _numeric_table(ratings: Any, what: str) -> np.ndarray:
    try:
        numbers = np.asarray(ratings, dtype=float)
    except (TypeError, ValueError):
        raise InputTypeError(f"{what} needs numeric ratings, not text or factor ones.") from None
    if numbers.ndim != 2:
        raise InputTypeError(f"`ratings` must be a table with items in rows and raters in columns, not {describe_value(ratings)}.")
    return np.asfortranarray(numbers)


def _check_r0(r0: Any) -> float:
    what = "a single number in [0, 1)"
    if not is_number(r0):
        raise must_be("r0", what, describe_value(r0))
    if not 0 <= r0 < 1:
        raise must_be("r0", what, repr(float(r0)))
    return float(r0)


@dataclass
class ICC:
    """One form of the intraclass correlation: McGraw & Wong's label, the estimate, its
    F test against r0 and its F interval at level; se is NaN, as in R."""

    label: str
    estimate: float
    conf_int: tuple
    level: float
    statistic: float
    df: tuple
    p_value: float
    r0: float
    model: str
    type: str | None
    unit: str
    anova: dict = field(repr=False)
    se: float = float("nan")

    def confint(self, level: float | None = None) -> tuple:
        level = self.level if level is None else check_level(level)
        key = ("oneway" if self.model == "oneway" else self.type, self.unit)
        form = _core.icc_form(self.anova, form_code(key), self.r0, level)
        return form["lower"], form["upper"]


def _anova(ratings: Any) -> dict:
    anova = _core.icc_anova(_numeric_table(ratings, "The intraclass correlation"))
    if anova["n_items"] < 2:
        raise NotApplicableError("the intraclass correlation needs at least two items with ratings.")
    return anova


def _fit(anova: dict, model: str, type_: str, unit: str, r0: float, level: float) -> ICC:
    if model == "twoway" and anova["incomplete_items"] > 0:
        raise NotApplicableError(
            "the two-way intraclass correlations need every rater's rating of each item, and "
            f"{count_of(anova['incomplete_items'], 'item')} of `ratings` lack some: use `model=\"oneway\"`.")
    key = ("oneway" if model == "oneway" else type_, unit)
    form = _core.icc_form(anova, form_code(key), r0, level)
    k = "1" if unit == "single" else "k"
    label = f"ICC({k})" if model == "oneway" else f"ICC({'A' if type_ == 'agreement' else 'C'},{k})"
    return ICC(label=label, estimate=form["estimate"], conf_int=(form["lower"], form["upper"]), level=level,
               statistic=form["statistic"], df=(form["df1"], form["df2"]), p_value=form["p_value"], r0=r0,
               model=model, type=None if model == "oneway" else type_, unit=unit, anova=anova)


def icc(ratings: Any, model: str = "oneway", type: str = "agreement", unit: str = "single",
        raters: str = "random", r0: float = 0, level: float = 0.95) -> ICC:
    """The intraclass correlation in one of McGraw & Wong's (1996) forms; see R's ?icc."""
    model = match_choice(model, ("oneway", "twoway"), "model")
    type_ = match_choice(type, ("agreement", "consistency"), "type")
    unit = match_choice(unit, ("single", "average"), "unit")
    match_choice(raters, ("random", "fixed"), "raters")
    return _fit(_anova(ratings), model, type_, unit, _check_r0(r0), check_level(level))


def icc_table(ratings: Any, r0: float = 0, level: float = 0.95) -> list:
    """Every form at once (the two-way ones only on complete tables), as a list of ICC."""
    anova = _anova(ratings)
    r0, level = _check_r0(r0), check_level(level)
    forms = [("oneway", "agreement")]
    if anova["incomplete_items"] == 0:
        forms += [("twoway", "agreement"), ("twoway", "consistency")]
    return [_fit(anova, m, t, u, r0, level) for m, t in forms for u in ("single", "average")]


@dataclass
class Concordance:
    """Kendall's W with its chi-squared test and the mean Spearman correlation it implies."""

    estimate: float
    statistic: float
    df: float
    p_value: float
    mean_spearman: float
    correct: bool
    n_items: float
    n_raters: float
    se: float = float("nan")


def kendall_w(ratings: Any, correct: bool = True) -> Concordance:
    """Kendall's coefficient of concordance of the raters' rankings of the items; see R's ?kendall_w."""
    if not isinstance(correct, bool):
        raise must_be("correct", "`True` or `False`", describe_value(correct))
    table = _numeric_table(ratings, "Kendall's W")
    if np.isnan(table).any():
        raise NotApplicableError("Kendall's W needs every rater's rating of each item, and `ratings` has "
                                 f"{count_of(int(np.isnan(table).sum()), 'rating')} missing.")
    if table.shape[0] < 2 or table.shape[1] < 2:
        raise NotApplicableError("Kendall's W needs at least two items and two raters.")
    w = _core.kendall_w(table, correct)
    return Concordance(estimate=w["w"], statistic=w["statistic"], df=w["df"], p_value=w["p_value"],
                       mean_spearman=w["mean_spearman"], correct=correct, n_items=w["n_items"],
                       n_raters=w["n_raters"])


def sample_size_kappa(kappa0: float, kappa1: float, shares: Any, sig_level: float = 0.05, power: float = 0.8,
                      alternative: str = "greater") -> int:
    """Cantor's (1996) number of items for testing Cohen's kappa of two raters on two categories."""
    for name, value in (("kappa0", kappa0), ("kappa1", kappa1), ("sig_level", sig_level), ("power", power)):
        if not is_number(value):
            raise must_be(name, "a single number", describe_value(value))
    shares = list(shares)
    if len(shares) != 2 or not all(is_number(s) for s in shares):
        raise must_be("shares", "two numbers, the raters' shares of the first category", describe_value(shares))
    alternative = match_choice(alternative, ("greater", "two.sided"), "alternative")
    return int(_core.cantor_items(kappa0, kappa1, shares[0], shares[1], sig_level, power, alternative == "two.sided"))


@dataclass
class WithinTolerance:
    """The share of items whose ratings all lie within a tolerance of each other, among
    the items with two or more ratings, with its binomial SE and normal interval."""

    label: str
    estimate: float
    se: float
    conf_int: tuple
    level: float
    agreeing: float
    n_items: float
    n_raters: int
    tolerance: float
    dropped: float
    p_value: float = float("nan")

    def confint(self, level: float | None = None) -> tuple:
        return binomial_interval(self.estimate, self.se, self.level if level is None else check_level(level))

    def __repr__(self) -> str:
        left_out = f"; {count_of(self.dropped, 'item')} with fewer than two ratings left out" if self.dropped else ""
        return "\n".join([
            f"{self.label}: {fg(self.estimate)} (SE {fg(self.se)})",
            f"{percent(self.level)} confidence interval: {fg(self.conf_int[0])} to {fg(self.conf_int[1])} (normal, "
            "binomial SE over items)",
            f"{self.agreeing:g} of {count_of(self.n_items, 'item')} agree: every pair of their ratings lies within "
            f"{self.tolerance:g}{left_out}"])


def binomial_interval(p: float, se: float, level: float) -> tuple:
    z = float(_core.quantile(NORMAL, np.array([(1 + level) / 2]), 0.0, 0.0)[0])
    return max(0.0, p - z * se), min(1.0, p + z * se)


def items_within_tolerance(ratings: Any, tolerance: float, items: str | None, na_values: Any,
                           level: float) -> WithinTolerance:
    """Percent agreement of items whose ratings all lie within the tolerance, over the items
    with two or more ratings; see ``percent_agreement(tolerance=, per="item")``."""
    frame = Ratings(ratings, items=items, na_values=na_values)._frame
    table = _numeric_table(frame, "Agreement within a tolerance")
    agreeing, rated = _core.items_within(table, tolerance)
    if rated == 0:
        raise NotApplicableError("no item of `ratings` has two or more ratings, so there is no observed agreement.")
    p = agreeing / rated
    se = math.sqrt(p * (1 - p) / rated)
    return WithinTolerance(label=f"Percent agreement of items within {tolerance:g}", estimate=p, se=se,
                           conf_int=binomial_interval(p, se, level), level=level, agreeing=agreeing, n_items=rated,
                           n_raters=table.shape[1], tolerance=tolerance, dropped=table.shape[0] - rated)
