"""kovrin.dask on real worker processes of a local cluster: the same bits as in memory,
also when a worker is killed mid-computation."""

import os
import signal
import threading
import time
import warnings

import dask.dataframe as dd
import numpy as np
import pandas as pd
import pytest
from distributed import Client, LocalCluster

import kovrin
import kovrin.dask


@pytest.fixture(scope="module")
def client():
    cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1", dashboard_address=None)
    try:
        with Client(cluster) as c:
            yield c
    finally:
        cluster.close()


def crowd(n_items, seed=5, n_raters=300):
    rng = np.random.default_rng(seed)
    rater = np.concatenate([rng.choice(n_raters, 3, replace=False) for _ in range(n_items)])
    rating = rng.integers(1, 6, 3 * n_items).astype(float)
    rating[rng.choice(rating.size, rating.size // 25, replace=False)] = np.nan
    frame = pd.DataFrame({"task": np.repeat([f"t{i}" for i in range(n_items)], 3), "worker": rater, "label": rating})
    # Rows shuffled, so that every partition holds pieces of many items.
    return frame.sample(frac=1.0, random_state=seed).reset_index(drop=True)


def numbers(fit):
    return (fit.estimate, fit.se, fit.ci, fit.p_value, fit.n_items)


def test_every_pooled_coefficient_over_dask_workers_has_the_in_memory_bits(client):
    frame = crowd(3000)
    ddf = dd.from_pandas(frame, npartitions=8)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        in_memory = kovrin.Ratings.from_long(frame, "task", "worker", "label")
        parts = kovrin.dask.agreement_parts(ddf, item="task", rater="worker", rating="label")
        assert parts.n_items == in_memory.coded_long().n_items
        for name in ("percent_agreement", "gwet_ac", "brennan_prediger", "fleiss_kappa"):
            over = getattr(kovrin.dask, name)(ddf, "task", "worker", "label", weights="quadratic")
            assert numbers(over) == numbers(getattr(kovrin, name)(in_memory, weights="quadratic")), name
        for metric in ("nominal", "ordinal", "interval", "ratio"):
            assert numbers(kovrin.krippendorff_alpha(parts, metric)) == numbers(
                kovrin.krippendorff_alpha(in_memory, metric)), metric
        # Conger's kappa takes two passes; in memory, the raters in the first pass's order.
        wide = frame.pivot(index="task", columns="worker", values="label")[list(parts.raters)]
        assert numbers(kovrin.dask.conger_kappa(ddf, "task", "worker", "label", weights="quadratic")) == numbers(
            kovrin.conger_kappa(wide, weights="quadratic"))
        # Light's kappa too, on ten raters, so that pairs share enough items for min_shared.
        few = crowd(600, n_raters=10)
        few_ddf = dd.from_pandas(few, npartitions=6)
        raters = kovrin.dask.agreement_parts(few_ddf, item="task", rater="worker", rating="label").raters
        few_wide = few.pivot(index="task", columns="worker", values="label")[list(raters)]
        for min_shared in (1, 40):
            over = kovrin.dask.light_kappa(few_ddf, "task", "worker", "label", weights="quadratic", min_shared=min_shared)
            in_memory_light = kovrin.light_kappa(few_wide, weights="quadratic", min_shared=min_shared)
            assert numbers(over) == numbers(in_memory_light), min_shared
            assert over.pairs_used == in_memory_light.pairs_used
        # Partitions that split items are refused when told they are grouped.
        with pytest.raises(kovrin.InputError, match="fall in two partials"):
            kovrin.dask.agreement_parts(ddf, item="task", rater="worker", rating="label", grouped=True)


def slowly(partition):
    time.sleep(0.25)
    return partition


def test_a_worker_killed_mid_computation_costs_no_result(client):
    frame = crowd(4000, seed=9)
    ddf = dd.from_pandas(frame, npartitions=24).map_partitions(slowly)
    pids = client.run(os.getpid)
    victim = sorted(pids.values())[0]
    killer = threading.Timer(1.0, os.kill, (victim, signal.SIGKILL))
    killer.start()
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            fit = kovrin.dask.fleiss_kappa(ddf, "task", "worker", "label")
            expected = kovrin.fleiss_kappa(kovrin.Ratings.from_long(frame, "task", "worker", "label"))
    finally:
        killer.cancel()
    assert numbers(fit) == numbers(expected)
    # The worker was indeed killed: the nanny started a new process in its place.
    client.wait_for_workers(2)
    assert victim not in client.run(os.getpid).values()


def fatally(partition):
    os.kill(os.getpid(), signal.SIGKILL)
    return partition


def test_workers_that_all_die_on_every_try_end_in_killed_worker_promptly_without_a_result(client):
    from distributed.scheduler import KilledWorker

    frame = crowd(200, seed=3)
    # Given meta, dask does not call the function here to infer it, in the test's own process.
    ddf = dd.from_pandas(frame, npartitions=4).map_partitions(fatally, meta=frame.iloc[:0])
    fit = None
    start = time.monotonic()
    with pytest.raises(KilledWorker):
        fit = kovrin.dask.fleiss_kappa(ddf, "task", "worker", "label")
    # Each try kills the worker that runs it; the scheduler gives up after its allowed failures.
    assert time.monotonic() - start < 120
    assert fit is None
    # The nannies start new workers, which serve the next computation.
    client.wait_for_workers(2, timeout=60)
    assert client.submit(sum, [1, 2]).result(timeout=30) == 3
