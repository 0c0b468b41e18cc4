"""The number of threads a computation uses, as R's ``kovrin_threads()`` chooses it.

In this order: the ``threads`` argument of a function, the session's
``set_threads()``, or half the logical cores. Without a ``threads`` argument a fit
uses no more threads than its table has blocks of 2^15 ratings. Results are the same
for every number of threads.
"""

from __future__ import annotations

import os
from typing import Optional

from . import _core
from ._checks import check_threads

_session: Optional[int] = None


def logical_cores() -> int:
    return os.cpu_count() or 1


def max_threads() -> int:
    return max(8, 2 * logical_cores())


def set_threads(threads: Optional[int]) -> None:
    """Set the session's number of threads (R's ``options(kovrin.threads)``); None for the default."""
    global _session
    _session = None if threads is None else check_threads(threads, "threads")


def get_threads(threads: Optional[int] = None) -> int:
    """The number of threads a computation would use."""
    if threads is None:
        threads = _session if _session is not None else max(1, logical_cores() // 2)
    return min(check_threads(threads), max_threads())


def fit_threads(threads: Optional[int], n_ratings: int) -> int:
    if threads is not None:
        return get_threads(threads)
    return _core.threads_for_work(get_threads(), float(n_ratings))
