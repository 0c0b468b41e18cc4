"""Every public number of Cohen's and Conger's kappa for Python (estimate, SE,
interval, p-value, per-item terms) in two builds, on 30 generated tables (mostly two
raters, some of 3 to 5; 1 to 256 categories; 1 to 10^5 items; some with missing
ratings, some of integers) under the eight named weightings and a random symmetric
matrix: how many fits have the same bits.

Usage: .venv/bin/python bench/cohen-bits.py FIRST_SITE SECOND_SITE
"""

import hashlib
import json
import subprocess
import sys
import warnings

WEIGHTINGS = ["none", "linear", "quadratic", "ordinal", "radical", "ratio", "circular", "bipolar"]


def child(site):
    sys.path.insert(0, site)
    warnings.simplefilter("ignore")
    import numpy as np
    import kovrin

    out = []
    for seed in range(1, 31):
        rng = np.random.default_rng(seed)
        n = int(rng.choice([1, 2, 3, 7, 50, 400, 3000, 20000, 100000]))
        raters = int(rng.integers(3, 6)) if seed % 4 == 0 else 2
        q = 256 if seed % 9 == 0 else int(rng.integers(1, 8))
        shares = rng.random(q)
        x = rng.choice(np.arange(1, q + 1), size=(n, raters), p=shares / shares.sum()).astype(float)
        if seed % 3 == 0:
            x[rng.random(x.shape) < 0.2] = np.nan
        if seed % 5 == 0 and seed % 3 != 0:
            x = x.astype(np.int64)
        m = rng.random((q, q))
        m = (m + m.T) / 2
        np.fill_diagonal(m, 1.0)
        f = kovrin.cohen_kappa if raters == 2 else kovrin.conger_kappa
        for w in WEIGHTINGS + [m]:
            for threads in (1, 4):
                try:
                    r = f(x, weights=w, values=list(range(1, q + 1)), threads=threads)
                    numbers = np.array([r.estimate, r.se, *r.ci, r.p_value, r.observed, r.chance])
                    digest = hashlib.sha256(numbers.tobytes() + r.per_item.to_numpy(dtype=float).tobytes())
                    out.append(digest.hexdigest())
                except Exception as e:  # the same refusal counts as the same result
                    out.append(f"{type(e).__name__}: {e}")
    print(json.dumps(out))


def main():
    first, second = (json.loads(subprocess.run([sys.executable, __file__, "--child", site], capture_output=True,
                                               text=True, check=True).stdout) for site in sys.argv[1:3])
    same = [a == b for a, b in zip(first, second)]
    errors = sum(": " in a for a in first)
    print(f"{sum(same)} of {len(same)} fits identical; {errors} of them refusals")
    if not all(same):
        print([i for i, s in enumerate(same) if not s])


if __name__ == "__main__":
    if sys.argv[1] == "--child":
        child(sys.argv[2])
    else:
        main()
