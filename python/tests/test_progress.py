"""Progress of long work: the core's stop checks hand their work to a tqdm bar, only when asked."""

import numpy as np
import pandas as pd
import pytest

import kovrin
from kovrin import _core


class RecordingBar:
    """Stands in for tqdm.auto.tqdm and keeps every bar made and every update."""

    made = []

    def __init__(self, total=None, **kwargs):
        self.total = total
        self.n = 0
        self.updates = []
        self.closed = False
        RecordingBar.made.append(self)

    def update(self, amount):
        self.updates.append(amount)
        self.n += amount

    def close(self):
        self.closed = True


@pytest.fixture
def bars(monkeypatch):
    pytest.importorskip("tqdm")
    RecordingBar.made = []
    monkeypatch.setattr("tqdm.auto.tqdm", RecordingBar)
    return RecordingBar.made


def slow_long(n_items=2_000_000):
    """Long ratings whose coding in the core takes well over the 0.1 s between two reports:
    integer labels that are not their own codes."""
    item = np.repeat(np.arange(n_items), 3)
    rater = (7 * item + np.tile(np.arange(3), n_items)) % 2000
    return pd.DataFrame({"item": item * 7919 + 12345, "rater": rater * 1000003 + 17,
                         "rating": np.random.default_rng(3).integers(1, 6, 3 * n_items)})


def test_coding_and_bootstrap_show_progress_only_when_asked(bars):
    long = slow_long()
    quiet = kovrin.Ratings.from_long(long)
    assert bars == []
    shown = kovrin.Ratings.from_long(long, progress=True)
    for column in ("item", "rater", "code"):
        assert np.array_equal(getattr(quiet.coded_long(), column), getattr(shown.coded_long(), column))
    (bar,) = bars
    # Steps while the core works, then the rest at the end: the whole bar, never more.
    assert len(bar.updates) > 1 and all(u > 0 for u in bar.updates)
    assert bar.n == 100 and bar.closed

    fit = kovrin.fleiss_kappa(np.random.default_rng(1).integers(1, 5, (40_000, 6)).astype(float))
    plain = fit.confint(method="bootstrap", replicates=2000, seed=1)
    assert len(bars) == 1
    assert fit.confint(method="bootstrap", replicates=2000, seed=1, progress=True) == plain
    bar = bars[1]
    assert len(bar.updates) > 1 and bar.n == 100 and bar.closed


def test_the_core_hands_its_work_to_the_report_from_its_stop_checks():
    reported = []
    long = slow_long()
    _core.set_progress(reported.append)
    try:
        kovrin.Ratings.from_long(long)
    finally:
        _core.set_progress(None)
    # About one and a half units a rating; the last 0.1 s goes unreported.
    assert 0 < sum(reported) <= 3 * len(long)
    count = len(reported)
    kovrin.Ratings.from_long(long)
    assert len(reported) == count
