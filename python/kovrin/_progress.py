"""Progress of long work in the core, shown through tqdm when asked for.

The core hands its work to a report at the points where it checks for Ctrl-C (at most
every 0.1 s): about one unit a rating read. A bar of 100 steps follows that work
against an estimate of the whole and is held short of its end until the work is done.
"""

from __future__ import annotations

from contextlib import contextmanager
from typing import Iterator

from . import _core


@contextmanager
def core_progress(progress: bool, total: float, description: str) -> Iterator[None]:
    """Shows the core's work inside the block on a tqdm bar when ``progress`` is set
    (and tqdm is installed); tqdm itself stays silent where the output is no terminal."""
    if not progress:
        yield
        return
    try:
        from tqdm.auto import tqdm
    except ImportError:
        yield
        return
    bar = tqdm(total=100, desc=description, unit="%", disable=None)
    done = 0.0

    def report(work: float) -> None:
        nonlocal done
        done += work
        percent = min(99, int(100 * done / max(total, 1.0)))
        if percent > bar.n:
            bar.update(percent - bar.n)

    _core.set_progress(report)
    try:
        yield
        bar.update(100 - bar.n)
    finally:
        _core.set_progress(None)
        bar.close()
