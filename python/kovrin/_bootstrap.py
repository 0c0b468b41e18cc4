"""The item bootstrap, as R's ``confint(method = "bootstrap")`` computes it: the same
streams from the same seed, the same replicates finished by the core, the same
interval, bit for bit.

The work budget mirrors R's options ``kovrin.max_work`` (steps) and
``kovrin.max_memory`` (bytes); set ``kovrin._bootstrap.max_work`` or ``max_memory``
to change them (``math.inf`` for no limit).
"""

from __future__ import annotations

import math
import random
from dataclasses import dataclass
from typing import Any, Optional, Tuple

import numpy as np

from . import _core
from ._codes import CODES
from ._checks import count_of, describe_value, distinct_text, is_number, warn
from ._errors import BudgetError, InputError, InputTypeError, NotApplicableError
from ._progress import core_progress
from ._ratings import missing_cells
from ._threads import get_threads

max_work = 1e10
max_memory = 2.0**30

# R's .Machine$integer.max: seeds are R integers, and a drawn one is 1 to it.
LARGEST_SEED = 2**31 - 1

ALPHA_CHANCES = (CODES["pooled_chance"]["coincidence"], CODES["pooled_chance"]["ordinal"])

# The resampling code of Conger's and Cohen's kappa, whose replicates the core fits as tables.
COHEN_RESAMPLING = -1

# The BCa interval's jackknife deletes at most this many groups of consecutive items,
# formed in the core; the budget counts them before the call.
MAX_JACKKNIFE_GROUPS = _core.MAX_JACKKNIFE_GROUPS


def check_seed(seed: Any) -> int:
    what = "a single whole number"
    if not is_number(seed):
        raise InputTypeError(f"`seed` must be {what}, not {describe_value(seed)}.")
    if seed != int(seed):
        raise InputError(f"`seed` must be {what}, not {distinct_text(seed)}.")
    if abs(seed) > LARGEST_SEED:
        raise InputError(f"`seed` must be a whole number of at most {LARGEST_SEED} in magnitude, not {seed:g}.")
    return int(seed)


def steps_text(x: float) -> str:
    return f"{x:.2g}" if x < 1e6 else f"{x:.1e}".replace("e+0", "e+")


def bytes_text(x: float) -> str:
    units = ("bytes", "KiB", "MiB", "GiB", "TiB")
    power = max(0, min(len(units) - 1, math.floor(math.log(x, 1024)))) if x > 0 else 0
    return f"{x / 1024**power:.3g} {units[power]}"


def charged(resamples: dict, what: str) -> dict:
    """The core's resamples, or the budget's refusal where it found them too costly."""
    if resamples["steps"] > max_work:
        raise BudgetError(f"{what} needs about {steps_text(resamples['steps'])} steps of work, more than the budget "
                          f"of {steps_text(max_work)} steps; raise `kovrin._bootstrap.max_work` to run it anyway.")
    if resamples["bytes"] > max_memory:
        raise BudgetError(f"{what} would hold about {bytes_text(resamples['bytes'])} of memory at once, more than "
                          f"the budget of {bytes_text(max_memory)}; raise `kovrin._bootstrap.max_memory` to run it "
                          "anyway.")
    return resamples


def seeded_streams(n_items: int, whose: str, replicates: int, seed: Optional[int]) -> np.ndarray:
    """The replicates' streams from the seed (without one, from a drawn seed), once there
    are two items to resample."""
    if n_items < 2:
        raise NotApplicableError(f"the bootstrap needs at least two items to resample, and {whose} has "
                                 f"{count_of(n_items, 'item')}: every resample would be the data itself. "
                                 'Use `method = "delta"`.')
    if seed is None:
        seed = random.SystemRandom().randint(1, LARGEST_SEED)
    return _core.seeded_streams(seed, replicates)


@dataclass(frozen=True)
class LightPairs:
    """Light's kappa's chance in a fit's resampling: each pair of raters' own shares,
    over the estimate's pairs, those sharing at least ``min_shared`` items."""

    min_shared: int


@dataclass(frozen=True)
class SubsetChance:
    """The agreement coefficient's and Hubert's kappa's resampling beside the codes and the
    categories' values: each item's observed disagreement and number of ratings, the
    kind's and chance type's core codes, and the tuple length k or, with by_count, the
    length of each item's number of ratings."""

    observed: np.ndarray
    ratings: np.ndarray
    kind: int
    cohen: bool
    k: int
    by_count: bool


def bootstrap_interval(resampling: Tuple[np.ndarray, np.ndarray, Any], estimate: float, level: float, bca: bool,
                       replicates: int, seed: Optional[int], progress: bool = False) -> Tuple[float, float]:
    codes, _, chance = resampling
    # The core's work per replicate: about a cell each, or a Cohen-type fit's.
    fits = replicates + (min(codes.shape[0], MAX_JACKKNIFE_GROUPS) if bca else 0)
    per_fit = cohen_fit_steps(codes) if chance == COHEN_RESAMPLING else float(codes.size)
    with core_progress(progress, fits * per_fit, "bootstrap"):
        return resampled_interval(resampling, estimate, level, bca, replicates, seed)


def resampled_interval(resampling: Tuple[np.ndarray, np.ndarray, Any], estimate: float, level: float, bca: bool,
                       replicates: int, seed: Optional[int]) -> Tuple[float, float]:
    codes, weights, chance = resampling
    if isinstance(chance, LightPairs):
        return light_interval(codes, weights, chance.min_shared, estimate, level, bca, replicates, seed)
    if isinstance(chance, SubsetChance):
        return subset_interval(codes, weights, chance, estimate, level, bca, replicates, seed)
    rated = (~missing_cells(codes)).sum(axis=1)
    alpha = chance in ALPHA_CHANCES
    n_items = int((rated >= 2).sum()) if alpha else codes.shape[0]
    streams = seeded_streams(n_items, "the fit's pairable data" if alpha else "the fit", replicates, seed)
    threads = get_threads()
    cohen = chance == COHEN_RESAMPLING
    if cohen:
        check_cohen_work(replicates * cohen_fit_steps(codes), "the bootstrap's replicates")
        estimates = _core.cohen_bootstrap(codes, weights, streams, threads)
    else:
        estimates = charged(_core.pooled_resampling(codes, weights, chance, streams, False, threads, max_work,
                                                    max_memory), "the bootstrap's replicates")["estimates"]
    estimates = finite_estimates(estimates)
    deleted = weights_of = np.empty(0)
    if bca:
        jackknife = cohen_jackknife(codes, weights, threads) if cohen else charged(
            _core.pooled_resampling(codes, weights, chance, np.zeros((6, 0)), True, threads, max_work, max_memory),
            "the BCa interval's jackknife")
        deleted, weights_of = jackknife["estimates"], jackknife["weights"]
        refuse_undefined_jackknife(deleted, weights_of)
    return _core.bootstrap_interval(estimates, estimate, level, bca, deleted, weights_of)


def light_interval(codes: np.ndarray, weights: np.ndarray, min_shared: int, estimate: float, level: float, bca: bool,
                   replicates: int, seed: Optional[int]) -> Tuple[float, float]:
    """Light's kappa's bootstrap: each resample's pair tables finished by the core over the
    estimate's pairs; a resample without an estimate stops the interval, as in R."""
    streams = seeded_streams(codes.shape[0], "the fit", replicates, seed)
    threads = get_threads()
    resamples = _core.light_resampling(codes, weights, min_shared, streams, False, threads)
    refuse_undefined_light(codes, resamples, "bootstrap replicates")
    deleted = weights_of = np.empty(0)
    if bca:
        jackknife = _core.light_resampling(codes, weights, min_shared, np.zeros((6, 0)), True, threads)
        refuse_undefined_light(codes, jackknife, "groups the BCa interval's jackknife deletes")
        deleted, weights_of = jackknife["estimates"], np.ones(len(jackknife["estimates"]))
    return _core.bootstrap_interval(resamples["estimates"], estimate, level, bca, deleted, weights_of)


def subset_interval(codes: np.ndarray, values: np.ndarray, chance: SubsetChance, estimate: float, level: float,
                    bca: bool, replicates: int, seed: Optional[int]) -> Tuple[float, float]:
    """The agreement coefficient's and Hubert's kappa's bootstrap: each resample's sums
    finished by the core, as in R."""
    streams = seeded_streams(codes.shape[0], "the fit", replicates, seed)
    threads = get_threads()

    def resampled(streams: np.ndarray, jackknife: bool, what: str) -> dict:
        return charged(_core.agreement_resampling(codes, chance.observed, chance.ratings, values, chance.kind,
                                                  chance.cohen, chance.k, chance.by_count, streams, jackknife,
                                                  threads, max_work, max_memory), what)

    estimates = finite_estimates(resampled(streams, False, "the bootstrap's replicates")["estimates"])
    deleted = weights_of = np.empty(0)
    if bca:
        jackknife = resampled(np.zeros((6, 0)), True, "the BCa interval's jackknife")
        deleted, weights_of = jackknife["estimates"], jackknife["weights"]
        refuse_undefined_jackknife(deleted, weights_of)
    return _core.bootstrap_interval(estimates, estimate, level, bca, deleted, weights_of)


def finite_estimates(estimates: np.ndarray) -> np.ndarray:
    """The replicates' estimates, those without one left out with a warning."""
    finite = np.isfinite(estimates)
    if finite.all():
        return estimates
    warn(f"{int((~finite).sum())} of {len(estimates)} bootstrap replicates gave no estimate (no chance "
         "disagreement) and are left out.")
    return estimates[finite]


def refuse_undefined_jackknife(deleted: np.ndarray, weights: np.ndarray) -> None:
    if not np.isfinite(deleted[weights > 0]).all():
        raise NotApplicableError("without some of the items the coefficient is undefined (no chance disagreement, "
                                 "or no item of two ratings left), so the BCa interval's jackknife has no "
                                 'acceleration; use `type = "percentile"`.')


def refuse_undefined_light(codes: np.ndarray, resamples: dict, what: str) -> None:
    """A resample that left one of the estimate's pairs of raters without a shared item, or a
    pair without chance disagreement, has no Light's kappa: an interval from the others
    would lean toward the pairs that share many items, so none is given."""
    estimates = resamples["estimates"]
    undefined = int((~np.isfinite(estimates)).sum())
    if undefined == 0:
        return
    unshared = resamples["unshared"][resamples["unshared"] > 0]
    reasons = []
    if len(unshared) > 0:
        first, second = pair_raters(int(unshared[0]), codes.shape[1])
        rated = ~missing_cells(codes)
        shared = int((rated[:, first - 1] & rated[:, second - 1]).sum())
        reasons.append(f"in {len(unshared)} a pair of raters shares no item (the first: raters {first} and {second}, "
                       f"who share {count_of(shared, 'item')} in the data)")
    if undefined > len(unshared):
        reasons.append(f"in {undefined - len(unshared)} a pair has no chance disagreement")
    raise NotApplicableError(f"{undefined} of the {len(estimates)} {what} have no Light's kappa: {'; '.join(reasons)}. "
                             'An interval from the rest would be biased; use `method = "delta"`, or a larger '
                             "`min_shared`.")


def pair_raters(pair: int, n_raters: int) -> Tuple[int, int]:
    """Raters g < h (from 1) of pair number ``pair`` (from 1) in the order (1, 2), (1, 3), ..., (2, 3), ..."""
    last = np.cumsum(np.arange(n_raters - 1, 0, -1))
    first = int(np.argmax(last >= pair)) + 1
    before = 0 if first == 1 else int(last[first - 2])
    return first, first + pair - before


def cohen_fit_steps(codes: np.ndarray) -> float:
    """A fit of a table of that size reads each cell a few times: to copy it, for its
    profiles, its raters' counts and its chance terms."""
    return 4.0 * codes.size


def check_cohen_work(steps: float, what: str) -> None:
    charged({"steps": steps, "bytes": 0.0}, what)


def cohen_jackknife(codes: np.ndarray, weights: np.ndarray, threads: int) -> dict:
    """The estimates without each group of consecutive items the core forms."""
    n_groups = min(codes.shape[0], MAX_JACKKNIFE_GROUPS)
    check_cohen_work(n_groups * cohen_fit_steps(codes), "the BCa interval's jackknife")
    return {"estimates": _core.cohen_jackknife(codes, weights, threads), "weights": np.ones(n_groups)}
