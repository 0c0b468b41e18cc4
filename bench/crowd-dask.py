"""Crowd-scale long ratings from CSV files: Dask on a local cluster against one process.

Each item is labelled by 3 of 2000 annotators with 5 labels, as in bench/crowd.py. The
ratings are written to CSV files, each holding whole items (so the partitions keep
every item whole, ``grouped=True``). One fresh process reads every file with pandas
and fits each coefficient; then a local cluster of worker processes reads the files
as one partition each through ``dask.dataframe.read_csv`` (read once and kept on the
workers) and fits the same coefficients from the partitions' partial results. Reported: the wall time of each,
the peak resident memory of the single process and of each worker (VmHWM), and
whether the estimates and standard errors have the same bits.

Usage: bench/crowd-dask.py [ratings] [files] [workers]   (default 3e7, 30, 4)
"""

import glob
import os
import subprocess
import sys
import time
import warnings

import numpy as np

COEFFICIENTS = ("krippendorff_alpha", "fleiss_kappa", "gwet_ac", "conger_kappa")


def data_dir(n_ratings):
    return os.path.join(".build", "bench", f"crowd-dask-{n_ratings}")


def write_files(n_ratings, n_files, raters=2000):
    """CSV files of whole items, made chunk by chunk so that memory stays small."""
    import pandas as pd
    folder = data_dir(n_ratings)
    if glob.glob(os.path.join(folder, "*.csv")):
        return sorted(glob.glob(os.path.join(folder, "*.csv")))
    os.makedirs(folder, exist_ok=True)
    n_items = n_ratings // 3
    bounds = np.linspace(0, n_items, n_files + 1).astype(np.int64)
    rng = np.random.default_rng(1)
    paths = []
    for f in range(n_files):
        items = np.arange(bounds[f], bounds[f + 1], dtype=np.int64)
        n = len(items)
        first = rng.integers(0, raters, n)
        second = rng.integers(1, raters, n)
        third = rng.integers(1, raters - 1, n)
        third = third + (third >= second)
        rater = np.column_stack([first, (first + second) % raters, (first + third) % raters]).ravel()
        frame = pd.DataFrame({"item": np.repeat(items, 3), "rater": rater, "rating": rng.integers(1, 6, 3 * n)})
        path = os.path.join(folder, f"part-{f:03d}.csv")
        frame.to_csv(path, index=False)
        paths.append(path)
    return paths


def peak_mb():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024


def fits_hex(fits):
    return {name: (float(fit.estimate).hex(), float(fit.se).hex()) for name, fit in fits.items()}


def one_process(n_ratings):
    """Every file read by pandas in this process, then each coefficient of the ratings."""
    import pandas as pd
    import kovrin
    paths = sorted(glob.glob(os.path.join(data_dir(n_ratings), "*.csv")))
    start = time.perf_counter()
    data = pd.concat([pd.read_csv(p, dtype="int32") for p in paths], ignore_index=True)
    read = time.perf_counter() - start
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        ratings = kovrin.Ratings.from_long(data)
        fits = {name: getattr(kovrin, name)(ratings) for name in COEFFICIENTS if name != "conger_kappa"}
        # Conger's kappa of long ratings comes from its two passes of partials, here over all the ratings at once.
        first = kovrin.agreement_parts(ratings)
        fits["conger_kappa"] = kovrin.conger_kappa(kovrin.agreement_parts(ratings, given=first))
    total = time.perf_counter() - start
    print(repr({"read": read, "total": total, "peak": peak_mb(), "bits": fits_hex(fits)}), flush=True)


def on_cluster(n_ratings, n_workers):
    import dask.dataframe as dd
    from distributed import Client, LocalCluster
    import kovrin.dask
    paths = sorted(glob.glob(os.path.join(data_dir(n_ratings), "*.csv")))
    cluster = LocalCluster(n_workers=n_workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                           dashboard_address=None, memory_limit="3GB")
    with Client(cluster) as client:
        client.run(lambda: __import__("kovrin"))
        at_start = client.run(peak_mb)
        start = time.perf_counter()
        # Read once and kept on the workers, as the single process reads once.
        ddf = dd.read_csv(paths, blocksize=None, dtype="int32").persist()
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            fits = {name: getattr(kovrin.dask, name)(ddf, grouped=True) for name in COEFFICIENTS}
        total = time.perf_counter() - start
        peaks = client.run(peak_mb)
    cluster.close()
    return {"total": total, "peaks": sorted(peaks.values()), "at_start": sorted(at_start.values()),
            "client": peak_mb(), "bits": fits_hex(fits)}


def main(argv):
    if argv and argv[0] == "--one":
        one_process(int(float(argv[1])))
        return
    n_ratings = int(float(argv[0])) if argv else 30_000_000
    n_files = int(argv[1]) if len(argv) > 1 else 30
    n_workers = int(argv[2]) if len(argv) > 2 else 4
    start = time.perf_counter()
    write_files(n_ratings, n_files)
    print(f"{n_ratings:,} ratings in {n_files} CSV files, written in {time.perf_counter() - start:.1f} s; "
          f"{os.cpu_count()} cores, load {os.getloadavg()[0]:.1f}", flush=True)
    single = eval(subprocess.run([sys.executable, __file__, "--one", str(n_ratings)], check=True,
                                 capture_output=True, text=True).stdout)
    cluster = on_cluster(n_ratings, n_workers)
    same = single["bits"] == cluster["bits"]
    print("| run | time (s) | peak resident (MB) | estimates and standard errors |")
    print("|---|---|---|---|")
    print(f"| one process (pandas read_csv, then from_long and the fits) | {single['total']:.1f} "
          f"(reading {single['read']:.1f}) | {single['peak']:.0f} | reference |")
    print(f"| local cluster, {n_workers} worker processes, one thread each | {cluster['total']:.1f} | "
          f"{', '.join(f'{p:.0f}' for p in cluster['peaks'])} per worker (after import: "
          f"{', '.join(f'{p:.0f}' for p in cluster['at_start'])}); the calling process {cluster['client']:.0f} | "
          f"{'the same bits' if same else 'DIFFERENT'} |")
    for name, (estimate, se) in single["bits"].items():
        print(f"{name}: estimate {float.fromhex(estimate):.17g}, se {float.fromhex(se):.17g}")
    if not same:
        print("cluster:", cluster["bits"])
        sys.exit(1)


if __name__ == "__main__":
    main(sys.argv[1:])
