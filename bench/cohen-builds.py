"""Cohen's kappa in two builds of kovrin for Python side by side, with statsmodels'
cohens_kappa (its to_table included): the tables of bench/python.py (items x 10
raters of 4 categories, complete and 20% missing), Cohen's kappa on the first two
columns. Each build runs in its own process, the builds alternating over rounds;
each process gives the median of 7 calls, and the table shows the median over the
rounds, with the ratio of statsmodels' time to each build's.

Usage: .venv/bin/python bench/cohen-builds.py FIRST_SITE SECOND_SITE [ROUNDS]
(a SITE is a directory holding a built kovrin package, put first on sys.path)
"""

import json
import os
import statistics
import subprocess
import sys
import warnings
from pathlib import Path

HERE = Path(__file__).resolve().parent
SIZES = (10**5, 10**6)


def child(site):
    sys.path.insert(0, site)
    sys.path.insert(1, str(HERE))
    warnings.simplefilter("ignore")
    import kovrin
    import python as bench

    bench.RUNS = 7
    out = {}
    for n in SIZES:
        for missing in (0.0, 0.2):
            ratings = bench.table(n, missing)
            calls = {"cohen_kappa": lambda: kovrin.cohen_kappa(ratings[:, :2])}
            if not missing:
                calls["statsmodels cohens_kappa"] = lambda: bench.statsmodels_cohen(ratings)
            for name, seconds in bench.alternating(calls).items():
                out[f"{n} {missing:.0%} {name}"] = seconds
    print(json.dumps(out))


def main():
    first, second = sys.argv[1:3]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    runs = {first: [], second: []}
    for _ in range(rounds):
        for site in (first, second):
            done = subprocess.run([sys.executable, __file__, "--child", site], capture_output=True, text=True, check=True)
            runs[site].append(json.loads(done.stdout))
    median = {site: {key: statistics.median(r[key] for r in results) for key in results[0]}
              for site, results in runs.items()}
    print(f"{os.cpu_count()} cores, load {os.getloadavg()[0]:.1f}; medians of {rounds} rounds; "
          f"first {first}, second {second}")
    print(f"{'items':>8} {'missing':>7} {'function':<26} {'first ms':>9} {'second ms':>9} {'2nd/1st':>7} "
          f"{'peer/1st':>8} {'peer/2nd':>8}")
    for key in median[first]:
        n, missing, name = key.split(" ", 2)
        a, b = median[first][key], median[second][key]
        peer = f"{n} {missing} statsmodels cohens_kappa"
        ratios = ""
        if name != "statsmodels cohens_kappa" and peer in median[first]:
            ratios = f" {median[first][peer] / a:8.1f} {median[second][peer] / b:8.1f}"
        print(f"{n:>8} {missing:>7} {name:<26} {a * 1e3:9.2f} {b * 1e3:9.2f} {b / a:7.2f}{ratios}")


if __name__ == "__main__":
    if sys.argv[1] == "--child":
        child(sys.argv[2])
    else:
        main()
