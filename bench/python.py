"""kovrin for Python against Python's peers and against R's kovrin, on items x 10
raters tables of 4 categories, complete and with 20% missing. Every call is timed
whole, from the same items x raters array, its conversion included (statsmodels'
aggregate_raters, nltk's triples). Medians of alternating runs; the ratio is the
peer's time over kovrin's. nltk runs only where it finishes within 120 s, statsmodels
only on complete tables (it needs the same number of ratings per item). R times the
same table (read from a binary file) in one process.

Usage: .venv/bin/python bench/python.py [MAX_ITEMS]   (default 10^6)
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

import kovrin

ROOT = Path(__file__).resolve().parent.parent
RUNS = 5
NLTK_LIMIT = 120.0


def table(n_items, missing):
    rng = np.random.default_rng(n_items)
    ratings = rng.integers(1, 5, (n_items, 10)).astype(float)
    if missing:
        ratings[rng.random(ratings.shape) < missing] = np.nan
    return ratings


def timed(call):
    start = time.perf_counter()
    call()
    return time.perf_counter() - start


def alternating(calls):
    """Medians of runs of each call, taken in turn."""
    times = {name: [] for name in calls}
    for _ in range(RUNS):
        for name, call in calls.items():
            times[name].append(timed(call))
    return {name: statistics.median(t) for name, t in times.items()}


def statsmodels_fleiss(ratings):
    from statsmodels.stats.inter_rater import aggregate_raters, fleiss_kappa

    return fleiss_kappa(aggregate_raters(ratings)[0])


def nltk_alpha(ratings):
    from nltk.metrics.agreement import AnnotationTask

    rows, columns = np.nonzero(~np.isnan(ratings))
    triples = [(str(j), str(i), str(ratings[i, j])) for i, j in zip(rows.tolist(), columns.tolist())]
    return AnnotationTask(data=triples).alpha()


def r_times(ratings, coefficient):
    """The median of R's kovrin timing the same table, in one R process."""
    with tempfile.TemporaryDirectory() as folder:
        path = Path(folder) / "table.bin"
        np.asfortranarray(ratings).ravel(order="F").tofile(path)
        code = f"""
        suppressMessages(library(kovrin))
        x <- matrix(readBin("{path}", "double", {ratings.size}), {ratings.shape[0]})
        times <- replicate({RUNS}, system.time(suppressMessages({coefficient}(x)))[["elapsed"]])
        cat(median(times))
        """
        env = dict(os.environ, R_LIBS=str(ROOT / ".lib"))
        done = subprocess.run(["Rscript", "-e", code], env=env, capture_output=True, text=True, check=True)
        return float(done.stdout)


def main():
    max_items = int(float(sys.argv[1])) if len(sys.argv) > 1 else 10**6
    print(f"{'items':>8} {'missing':>7} {'coefficient':<20} {'kovrin s':>9} {'R s':>8} {'peer':<22} {'peer s':>8} {'ratio':>7}")
    n = 10**4
    nltk_fits = True
    while n <= max_items:
        for missing in (0.0, 0.2):
            ratings = table(n, missing)
            rows = [("fleiss_kappa", kovrin.fleiss_kappa, "statsmodels fleiss", statsmodels_fleiss if not missing else None),
                    ("krippendorff_alpha", kovrin.krippendorff_alpha, "nltk alpha", nltk_alpha if nltk_fits else None)]
            for name, ours, peer_name, peer in rows:
                calls = {"kovrin": lambda: ours(ratings)}
                if peer is not None:
                    calls["peer"] = lambda: peer(ratings)
                if peer is nltk_alpha:
                    # One run first: nltk is left out of larger tables once it takes too long.
                    once = timed(lambda: peer(ratings))
                    if once > NLTK_LIMIT / RUNS:
                        nltk_fits = False
                        calls.pop("peer")
                medians = alternating(calls)
                r = r_times(ratings, name)
                peer_time = medians.get("peer")
                shown = f"{peer_time:8.3f} {peer_time / medians['kovrin']:7.1f}" if peer_time else f"{'-':>8} {'-':>7}"
                print(f"{n:>8} {missing:>7.0%} {name:<20} {medians['kovrin']:9.4f} {r:8.4f} "
                      f"{peer_name if peer_time else '-':<22} {shown}", flush=True)
        n *= 10


if __name__ == "__main__":
    main()
