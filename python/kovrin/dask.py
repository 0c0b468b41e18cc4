"""Agreement on a dask.dataframe of long ratings, on any Dask scheduler.

Each partition reduces to a partial result (kovrin.agreement_parts) on the workers;
the partials, small whatever the number of items, are added where the call was
made, and the coefficient is finished from their sum: bit for bit the result of the
same ratings in memory. Conger's, Cohen's and Light's kappa take two passes: the
second with the sum of the first's partials (Light's first with the pairs' tables). The ratings are first grouped by item (a shuffle on the item
column) unless ``grouped=True`` says the partitions already keep each item whole;
an item found in two partitions is then refused rather than counted twice.
"""

from __future__ import annotations

import copy
from typing import Any, Optional, Sequence

import dask
import pandas as pd

from . import _coefficients, _kappas
from ._parts import AgreementParts, CohenParts, agreement_parts as parts_of, sum_parts
from ._ratings import DEFAULT_NA, Ratings


def partition_parts(frame: pd.DataFrame, item: str, rater: str, rating: str, weights: Any, metric: str,
                    values: Any, na_values: Sequence[str], pairs: bool = False) -> Optional[AgreementParts]:
    """One partition's partial, or None for a partition without ratings."""
    if len(frame) == 0:
        return None
    ratings = Ratings.from_long(frame, item=item, rater=rater, rating=rating, na_values=na_values)
    return parts_of(ratings, weights=weights, metric=metric, values=values, na_values=na_values, pairs=pairs)


def agreement_parts(ddf: Any, item: str = "item", rater: str = "rater", rating: str = "rating", weights: Any = "none",
                    metric: str = "nominal", values: Any = None, na_values: Sequence[str] = DEFAULT_NA,
                    grouped: bool = False, progress: bool = False, pairs: bool = False) -> AgreementParts:
    """The partial result of a dask.dataframe of long ratings, one row per rating,
    computed partition by partition on the current scheduler. ``progress`` shows
    the adding of the partitions' partials with tqdm; ``pairs`` adds the pairs'
    tables that Light's kappa's second pass needs."""
    if not grouped:
        ddf = ddf.shuffle(on=item)
    tasks = [dask.delayed(partition_parts)(part, item, rater, rating, weights, metric, values, tuple(na_values),
                                           pairs)
             for part in ddf.to_delayed()]
    parts = [p for p in dask.compute(*tasks) if p is not None]
    return sum_parts(parts, progress=progress, total=len(parts))


def partition_second_pass(frame: pd.DataFrame, item: str, rater: str, rating: str, first: AgreementParts,
                          weights: Any, values: Any, na_values: Sequence[str],
                          min_shared: int = 1) -> Optional[CohenParts]:
    """One partition's second-pass partial of Conger's (Light's) kappa, or None for a partition without ratings."""
    if len(frame) == 0:
        return None
    ratings = Ratings.from_long(frame, item=item, rater=rater, rating=rating, na_values=na_values)
    return parts_of(ratings, weights=weights, values=values, na_values=na_values, given=first, min_shared=min_shared)


def cohen_over(name: str):
    fitted = getattr(_kappas, name)
    light = name == "light_kappa"

    def over_dask(ddf: Any, item: str = "item", rater: str = "rater", rating: str = "rating", weights: Any = "none",
                  *args: Any, values: Any = None, na_values: Sequence[str] = DEFAULT_NA, grouped: bool = False,
                  progress: bool = False, **kwargs: Any):
        if not grouped:
            ddf = ddf.shuffle(on=item)
        first = agreement_parts(ddf, item, rater, rating, weights=weights, values=values, na_values=na_values,
                                grouped=True, progress=progress, pairs=light)
        # The second pass needs the first's counts, not its item labels, which it would otherwise ship to every
        # partition and bring back in every partial; the first pass has already refused items split between partitions.
        first = copy.copy(first)
        first.items = None
        min_shared = kwargs.get("min_shared", 1) if light else 1
        tasks = [dask.delayed(partition_second_pass)(part, item, rater, rating, first, weights, values,
                                                      tuple(na_values), min_shared)
                 for part in ddf.to_delayed()]
        second = [p for p in dask.compute(*tasks) if p is not None]
        return fitted(sum_parts(second, progress=progress, total=len(second)), *args, **kwargs)

    over_dask.__name__ = name
    over_dask.__doc__ = (f"kovrin.{name} of a dask.dataframe of long ratings in two passes over the partitions: the "
                         "first gives every rater's counts, the second each partition's sums formed with them; "
                         f"further arguments as kovrin.{name} takes them.")
    return over_dask


def coefficient_over(name: str):
    fitted = getattr(_coefficients, name)

    def over_dask(ddf: Any, item: str = "item", rater: str = "rater", rating: str = "rating", *args: Any,
                  values: Any = None, na_values: Sequence[str] = DEFAULT_NA, grouped: bool = False,
                  progress: bool = False, **kwargs: Any):
        parts = agreement_parts(ddf, item, rater, rating, values=values, na_values=na_values, grouped=grouped,
                                progress=progress)
        return fitted(parts, *args, **kwargs)

    over_dask.__name__ = name
    over_dask.__doc__ = (f"kovrin.{name} of a dask.dataframe of long ratings, from the partitions' partial results; "
                         f"further arguments as kovrin.{name} takes them.")
    return over_dask


percent_agreement = coefficient_over("percent_agreement")
gwet_ac = coefficient_over("gwet_ac")
brennan_prediger = coefficient_over("brennan_prediger")
fleiss_kappa = coefficient_over("fleiss_kappa")
scott_pi = coefficient_over("scott_pi")
krippendorff_alpha = coefficient_over("krippendorff_alpha")
conger_kappa = cohen_over("conger_kappa")
cohen_kappa = cohen_over("cohen_kappa")
light_kappa = cohen_over("light_kappa")

__all__ = ["agreement_parts", "brennan_prediger", "fleiss_kappa", "gwet_ac", "krippendorff_alpha",
           "percent_agreement", "scott_pi", "conger_kappa", "cohen_kappa", "light_kappa"]
