"""Crowd-scale long ratings in Python: each item labelled by 3 of 2000 annotators, 5 labels.

Each size runs in a fresh process, which makes the data, resets the peak resident
size through /proc/self/clear_refs and reports the time of each step and the peak the
steps add, against the long input itself (three int32 columns); then nltk's
AnnotationTask on the same data at the smaller sizes. Usage: bench/crowd.py [sizes]
"""

import os
import subprocess
import sys
import time
import warnings

import numpy as np


def crowd_data(n, raters=2000):
    import pandas as pd
    rng = np.random.default_rng(1)
    first = rng.integers(0, raters, n)
    second = rng.integers(1, raters, n)
    third = rng.integers(1, raters - 1, n)
    third = third + (third >= second)
    rater = np.concatenate([first, (first + second) % raters, (first + third) % raters]).astype(np.int32)
    return pd.DataFrame({"item": np.tile(np.arange(n, dtype=np.int32), 3), "rater": rater,
                         "rating": rng.integers(1, 6, 3 * n).astype(np.int32)})


def kb(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])


def one_size(n, nltk_too):
    import kovrin
    data = crowd_data(n)
    input_mb = 12 * len(data) / 2**20
    with open("/proc/self/clear_refs", "w") as clear:
        clear.write("5")
    base = kb("VmRSS")
    times = {}
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        start = time.perf_counter()
        ratings = kovrin.Ratings.from_long(data)
        times["from_long"] = time.perf_counter() - start
        for name, call in (("alpha", kovrin.krippendorff_alpha), ("fleiss", kovrin.fleiss_kappa),
                           ("ac1", kovrin.gwet_ac)):
            # Only the estimate outlives the call: the peak is that of the ratings and one fit.
            start = time.perf_counter()
            estimate = call(ratings).estimate
            times[name] = time.perf_counter() - start
            if name == "alpha":
                alpha = estimate
    peak = (kb("VmHWM") - base) / 1024
    nltk_cell = "not run"
    if nltk_too:
        from nltk.metrics.agreement import AnnotationTask
        triples = list(zip(data["rater"].astype(str), data["item"].astype(str), data["rating"].astype(str)))
        start = time.perf_counter()
        peer = AnnotationTask(triples).alpha()
        nltk_cell = f"alpha {time.perf_counter() - start:.1f} s, differs by {abs(peer - alpha):.1e}"
    print(f"| {n:,} | {3 * n:,} | {input_mb:.0f} | {times['from_long']:.2f} | {times['alpha']:.2f} | "
          f"{times['fleiss']:.2f} | {times['ac1']:.2f} | {sum(times.values()):.2f} | {peak:.0f} | {peak / input_mb:.1f} | "
          f"{nltk_cell} |", flush=True)


def main(argv):
    if argv and argv[0] == "--one":
        one_size(int(float(argv[1])), argv[2] == "1")
        return
    sizes = [int(float(a)) for a in argv] or [10_000, 100_000, 1_000_000, 3_000_000]
    print(f"Python, {os.cpu_count()} cores, one thread per call\n")
    print("| items | ratings | long input (MB) | from_long (s) | alpha (s) | Fleiss (s) | AC1 (s) | total (s) | "
          "peak added (MB) | peak / input | nltk AnnotationTask |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for n in sizes:
        subprocess.run([sys.executable, __file__, "--one", str(n), "1" if n <= 100_000 else "0"], check=True)


if __name__ == "__main__":
    main(sys.argv[1:])
