"""Ctrl-C stops a long computation of the core and leaves the interpreter usable."""

import os
import signal
import threading
import time

import numpy as np
import pytest

from kovrin import _core

DELAY = 0.3
GUARD = 5.0


def interrupted_after(call):
    """Seconds from SIGINT to the KeyboardInterrupt of call()."""
    sent = []

    def send():
        time.sleep(DELAY)
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    sender = threading.Thread(target=send)
    sender.start()
    with pytest.raises(KeyboardInterrupt):
        call()
    stopped = time.monotonic()
    sender.join()
    return stopped - sent[0]


def test_ctrl_c_stops_the_coding_of_many_distinct_numbers():
    # Several seconds of hashing and sorting distinct doubles if left alone.
    table = np.asfortranarray(np.random.default_rng(7).random((1_000_000, 10)))
    latency = interrupted_after(lambda: _core.code_numbers(table))
    assert latency < GUARD
    small = _core.code_numbers(np.asfortranarray(np.array([[1.0, 2.0]])))
    assert list(small["scale"]) == [1.0, 2.0]


def test_ctrl_c_stops_a_coefficient():
    import kovrin

    table = np.random.default_rng(8).random((1_000_000, 10))
    latency = interrupted_after(lambda: kovrin.fleiss_kappa(table))
    assert latency < GUARD
    assert kovrin.fleiss_kappa([[1, 2], [2, 2], [1, 1]]).n_items == 3
