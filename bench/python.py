"""kovrin for Python against Python's peers and against R's kovrin, on items x 10
raters tables of 4 categories, complete and with 20% missing where the peer takes
missing ratings. Every call is timed whole from the same items x raters array, its
own conversion included (statsmodels' aggregate_raters and to_table, nltk's
triples); the two-rater coefficients take the first two columns. Medians of
alternating runs (nltk: one run, and only up to the size at which a run still
finishes within 120 s); the ratio is the peer's time over kovrin's. R times
the same table (read from a binary file) in one process. Then the latency of Ctrl-C
on three long calls: seconds from SIGINT to the KeyboardInterrupt.

Usage: .venv/bin/python bench/python.py [MAX_ITEMS]   (default 10^6)
"""

import os
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import warnings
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


def statsmodels_fleiss(method):
    from statsmodels.stats.inter_rater import aggregate_raters, fleiss_kappa

    return lambda ratings: fleiss_kappa(aggregate_raters(ratings)[0], method=method)


def statsmodels_cohen(ratings):
    from statsmodels.stats.inter_rater import cohens_kappa, to_table

    return cohens_kappa(to_table(ratings[:, :2])[0]).kappa


def sklearn_cohen(ratings):
    from sklearn.metrics import cohen_kappa_score

    return cohen_kappa_score(ratings[:, 0], ratings[:, 1])


def nltk_task(ratings):
    from nltk.metrics.agreement import AnnotationTask

    rows, columns = np.nonzero(~np.isnan(ratings))
    triples = [(str(j), str(i), str(ratings[i, j])) for i, j in zip(rows.tolist(), columns.tolist())]
    return AnnotationTask(data=triples)


def nltk_alpha(ratings):
    return nltk_task(ratings).alpha()


def nltk_pi(ratings):
    return nltk_task(ratings).pi()


def two(function):
    return lambda ratings: function(ratings[:, :2])


# kovrin's function, the R call on x, its peers (name, call, whether it takes missing ratings)
ROWS = [
    ("fleiss_kappa", kovrin.fleiss_kappa, "fleiss_kappa(x)",
     [("statsmodels fleiss_kappa", statsmodels_fleiss("fleiss"), False), ("nltk pi", nltk_pi, False)]),
    ("brennan_prediger", kovrin.brennan_prediger, "brennan_prediger(x)",
     [("statsmodels randolph", statsmodels_fleiss("randolph"), False)]),
    ("krippendorff_alpha", kovrin.krippendorff_alpha, "krippendorff_alpha(x)", [("nltk alpha", nltk_alpha, True)]),
    ("cohen_kappa", two(kovrin.cohen_kappa), "cohen_kappa(x[, 1:2])",
     [("sklearn cohen_kappa_score", sklearn_cohen, False), ("statsmodels cohens_kappa", statsmodels_cohen, False)]),
    ("conger_kappa", kovrin.conger_kappa, "conger_kappa(x)", []),
    ("light_kappa", kovrin.light_kappa, "light_kappa(x)", []),
]


def r_times(ratings, calls):
    """The medians of R's kovrin timing each call on the same table, in one R process."""
    with tempfile.TemporaryDirectory() as folder:
        path = Path(folder) / "table.bin"
        np.asfortranarray(ratings).ravel(order="F").tofile(path)
        timings = "\n".join(
            f"cat(median(replicate({RUNS}, system.time(suppressMessages({call}))[['elapsed']])), '\\n')"
            for call in calls)
        code = f"""
        suppressMessages(library(kovrin))
        x <- matrix(readBin("{path}", "double", {ratings.size}), {ratings.shape[0]})
        {timings}
        """
        env = dict(os.environ, R_LIBS=str(ROOT / ".lib"))
        done = subprocess.run(["Rscript", "-e", code], env=env, capture_output=True, text=True, check=True)
        return [float(v) for v in done.stdout.split()]


def comparisons(max_items):
    print(f"{'items':>8} {'missing':>7} {'coefficient':<19} {'kovrin s':>9} {'R s':>8} {'vs R':>5}  "
          f"{'peer':<26} {'peer s':>8} {'ratio':>7}")
    n = 10**4
    nltk_fits = True
    while n <= max_items:
        for missing in (0.0, 0.2):
            ratings = table(n, missing)
            r = r_times(ratings, [call for _, _, call, _ in ROWS])
            for (name, ours, _, peers), r_time in zip(ROWS, r):
                usable = [(peer_name, peer) for peer_name, peer, takes_missing in peers
                          if takes_missing or not missing]
                calls = {"kovrin": lambda: ours(ratings)}
                calls.update({peer_name: (lambda peer=peer: peer(ratings)) for peer_name, peer in usable
                              if not peer_name.startswith("nltk")})
                medians = alternating(calls)
                for peer_name, peer in usable:
                    if peer_name.startswith("nltk") and nltk_fits:
                        once = timed(lambda: peer(ratings))
                        if once > NLTK_LIMIT:
                            nltk_fits = False
                        else:
                            medians[peer_name] = once
                ours_time = medians.pop("kovrin")
                start = f"{n:>8} {missing:>7.0%} {name:<19} {ours_time:9.4f} {r_time:8.4f} {ours_time / r_time:5.2f}  "
                for peer_name, peer_time in medians.items():
                    print(f"{start}{peer_name:<26} {peer_time:8.3f} {peer_time / ours_time:7.1f}", flush=True)
                if not medians:
                    print(f"{start}{'-':<26} {'-':>8} {'-':>7}", flush=True)
        n *= 10


def interrupt_latency(call, delay=1.0):
    """Seconds from SIGINT to the KeyboardInterrupt of call(), or None if it finished first."""
    sent = []

    def interrupt():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(delay, interrupt)
    timer.start()
    try:
        call()
    except KeyboardInterrupt:
        return time.monotonic() - sent[0]
    finally:
        timer.join()
    return None


def latencies():
    rng = np.random.default_rng(3)
    distinct = rng.random((4_000_000, 10))
    many = rng.integers(1, 5, (10_000_000, 10)).astype(float)
    wide = rng.integers(1, 5, (200_000, 200)).astype(float)
    calls = {
        "coding 4e7 distinct numbers (fleiss_kappa)": lambda: kovrin.fleiss_kappa(distinct),
        "conger_kappa on 1e7 x 10, one thread": lambda: kovrin.conger_kappa(many, threads=1),
        "light_kappa on 2e5 x 200 (19900 pairs)": lambda: kovrin.light_kappa(wide),
    }
    print(f"\nCtrl-C latency (SIGINT after 1 s of work; {os.cpu_count()} cores):")
    for name, call in calls.items():
        seconds = [interrupt_latency(call) for _ in range(3)]
        shown = ", ".join("finished first" if s is None else f"{s:.3f} s" for s in seconds)
        print(f"  {name:<45} {shown}", flush=True)


def main():
    warnings.simplefilter("ignore")
    max_items = int(float(sys.argv[1])) if len(sys.argv) > 1 else 10**6
    print(f"{os.cpu_count()} cores; kovrin {kovrin.__version__}, {kovrin.get_threads()} threads")
    comparisons(max_items)
    latencies()


if __name__ == "__main__":
    main()
