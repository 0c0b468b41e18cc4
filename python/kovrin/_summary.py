"""Every coefficient that applies to the ratings, in one table, and the benchmark
level a coefficient reaches.

Every chance-corrected coefficient is (observed - chance) / (1 - chance) agreement;
they differ in how chance is modelled: not at all (percent agreement), categories
equally likely (Brennan-Prediger), the pooled shares (Fleiss, Scott, Krippendorff),
each rater's own shares (Conger, Cohen, Light) or the share of ratings that are hard
to classify (Gwet). Where they disagree much, the data are in one of the situations
(skewed shares, raters with different habits) in which the choice matters.
"""

from __future__ import annotations

import inspect
import sys
import textwrap
from collections import Counter
from typing import Any, NamedTuple, Optional, Sequence

import pandas as pd

from ._agreement import ALTERNATIVE_WORDS, Agreement, fg, format_p_value, r_table_lines
from ._checks import describe_value
from ._coefficients import Weights, gives_weight_matrix, match_weighting
from ._errors import InputTypeError, NotApplicableError
from ._ratings import DEFAULT_NA, Ratings, RatingsLike


class Entry(NamedTuple):
    name: str                # the function
    label: str               # how a refusal names it
    raters: Optional[int]    # the number of raters it needs, if fixed
    rater_identities: bool   # whether it needs to know which rater gave which rating


# The coefficients of the summary, in its order.
COEFFICIENTS = (
    Entry("percent_agreement", "Percent agreement", None, False),
    Entry("gwet_ac", "Gwet's AC1/AC2", None, False),
    Entry("brennan_prediger", "Brennan-Prediger", None, False),
    Entry("krippendorff_alpha", "Krippendorff's alpha", None, False),
    Entry("fleiss_kappa", "Fleiss' kappa", None, False),
    Entry("scott_pi", "Scott's pi", 2, False),
    Entry("conger_kappa", "Conger's kappa", None, True),
    Entry("cohen_kappa", "Cohen's kappa", 2, True),
    Entry("light_kappa", "Light's kappa", None, True),
)

# Krippendorff's own metric where one corresponds to a weighting, so that the row reads
# as the alpha readers know; the weight-matrix form only where none does.
ALPHA_METRICS = {"ordinal": "ordinal", "quadratic": "interval", "ratio": "ratio"}

COLUMNS = ["coefficient", "estimate", "se", "lower", "upper", "p_value"]


def agreement_summary(ratings: RatingsLike, weights: Weights = "none", items: Optional[str] = None,
                      na_values: Sequence[str] = DEFAULT_NA, **arguments: Any) -> pd.DataFrame:
    """Every agreement coefficient that applies to the ratings, one row each.

    Parameters
    ----------
    ratings : array_like, DataFrame, list of rows or Ratings
        As every coefficient takes them.
    weights : str or array_like
        The weighting of every coefficient that has one; Krippendorff's alpha takes its
        own metric where one corresponds (ordinal; quadratic as interval; ratio).
    items, na_values
        As for every coefficient.
    **arguments
        Passed to every coefficient (for example ``level`` or ``threads``).

    Returns
    -------
    DataFrame
        Columns coefficient, estimate, se, lower, upper and p_value, in the order
        percent agreement, Gwet's AC1/AC2, Brennan-Prediger, Krippendorff's alpha,
        Fleiss' kappa, Scott's pi, Conger's kappa, Cohen's kappa, Light's kappa.
        ``.attrs["skipped"]`` names each coefficient that does not apply (it raised
        ``NotApplicableError``) with the reason; ``.attrs["level"]`` and
        ``.attrs["alternative"]`` those of the rows. Any other error stops the call.
        Coefficients that need each rater's identity are left out for counts, and
        those of two raters unless there are two.
    """
    if not gives_weight_matrix(weights):
        match_weighting(weights)
    table = Ratings(ratings, items=items, na_values=na_values)
    n_raters = table._frame.shape[1]
    weighted = gives_weight_matrix(weights) or weights != "none"
    package = sys.modules[__package__]
    fits: dict = {}
    skipped, reasons = [], []
    for entry in COEFFICIENTS:
        if entry.rater_identities and not table.identities:
            continue
        if entry.raters is not None and entry.raters != n_raters:
            continue
        function = getattr(package, entry.name)
        if weighted and "weights" not in inspect.signature(function).parameters:
            continue
        alpha = entry.name == "krippendorff_alpha"
        weighting = (alpha_weighting(weights) if alpha else {"weights": weights}) if weighted else {}
        try:
            fit = function(table, **weighting, **arguments)
        except NotApplicableError as refusal:
            reasons.append(str(refusal))
            skipped.append(f"{entry.label}: {refusal}")
            continue
        label = alpha_label(fit, weighting) if alpha else fit.label
        fits.setdefault(label, fit)
    if not fits:
        # One reason for all (a single rater, say) is said once.
        if len(set(reasons)) == 1:
            raise NotApplicableError(reasons[0])
        raise NotApplicableError(f"no coefficient applies to `ratings`: {' '.join(skipped)}")
    rows = [[label, f.estimate, f.se, f.ci[0], f.ci[1], f.p_value] for label, f in fits.items()]
    summary = pd.DataFrame(rows, columns=COLUMNS)
    last = list(fits.values())
    summary.attrs.update(level=last[0].level, alternative=last[-1].alternative, skipped=skipped)
    return summary


def alpha_weighting(weights: Weights) -> dict:
    name = "matrix" if gives_weight_matrix(weights) else match_weighting(weights)
    return {"metric": ALPHA_METRICS[name]} if name in ALPHA_METRICS else {"weights": weights}


def alpha_label(fit: Agreement, weighting: dict) -> str:
    if "metric" in weighting or weighting.get("weights", "none") == "none":
        return f"Krippendorff's alpha ({weighting.get('metric', 'nominal')} metric)"
    if gives_weight_matrix(weighting["weights"]):
        return fit.label
    return f"Krippendorff's alpha (Gwet's {match_weighting(weighting['weights'])} weights)"


def format_summary(summary: pd.DataFrame, digits: int = 4, width: int = 80) -> str:
    """The table as R prints it: the weighting every row shares said once below it,
    digits shed down to 2 until the table fits ``width``, then the notes."""
    common = shared_suffix(summary["coefficient"])
    lines = summary_lines(summary, digits, common)
    while max(len(line) for line in lines) > width and digits > 2:
        digits -= 1
        lines = summary_lines(summary, digits, common)
    notes = []
    if common is not None:
        notes.append(f"Weights: {common[2:-1]}, where a row says no other.")
    level = f"{100 * summary.attrs['level']:.7g}"
    notes.append(f"Intervals at {level}%; p: t tests against 0, {ALTERNATIVE_WORDS[summary.attrs['alternative']]}.")
    notes += [f"Not applicable: {reason}" for reason in summary.attrs["skipped"]]
    for note in notes:
        lines += textwrap.wrap(note, width=width - 1, subsequent_indent="  ", break_on_hyphens=False,
                               break_long_words=False)
    return "\n".join(lines)


def summary_lines(summary: pd.DataFrame, digits: int, common: Optional[str]) -> list:
    names = [c.replace(common, "", 1) if common else c for c in summary["coefficient"]]
    wide = max(len(n) for n in names + ["coefficient"])
    columns = {"coefficient".ljust(wide): [n.ljust(wide) for n in names]}
    for column, header in (("estimate", "estimate"), ("se", "SE"), ("lower", "lower"), ("upper", "upper")):
        columns[header] = [fg(v, digits) for v in summary[column]]
    columns["p"] = [format_p_value(p) for p in summary["p_value"]]
    return r_table_lines(columns)


def shared_suffix(labels: pd.Series) -> Optional[str]:
    """The parenthesised weighting that most rows end with, if any row has one (the
    first in sorted order among the most frequent, as R's table() counts)."""
    found = labels.str.extract(r"( [(][^()]*weights[)])$")[0].dropna()
    if found.empty:
        return None
    counts = Counter(found)
    top = max(counts.values())
    return sorted(s for s, n in counts.items() if n == top)[0]


def benchmark_scale(fit: Agreement, scale: str = "landis-koch") -> pd.DataFrame:
    """The probability that the coefficient reaches each level of a published scale,
    by Gwet's (2014) method: a normal distribution around the estimate with its
    standard error, truncated to [-1, 1]; the level of ``.attrs["level"]`` is the
    highest reached with probability 0.95.

    ``scale`` is ``"landis-koch"`` (Landis & Koch 1977: Almost Perfect from 0.8,
    Substantial 0.6, Moderate 0.4, Fair 0.2, Slight 0, Poor below), ``"fleiss"``
    (Fleiss 1981: Excellent from 0.75, Intermediate to Good 0.4, Poor below) or
    ``"altman"`` (Altman 1991: Very Good from 0.8, Good 0.6, Moderate 0.4, Fair 0.2,
    Poor below).
    """
    if not isinstance(fit, Agreement):
        raise InputTypeError(f"`fit` must be an agreement coefficient (a `kovrin.Agreement`), not {describe_value(fit)}.")
    return fit.benchmark(scale)
