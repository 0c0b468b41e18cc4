"""The bootstrap interval of Python's confint() is R's confint(..., seed =) to the
last bit, for every coefficient of a table of ratings, both interval types and several
seeds; and it refuses what R refuses."""

import math
import warnings

import numpy as np
import pytest

import kovrin
from kovrin import _bootstrap

from conftest import COMPARED, from_r_number, run_r

RNG = np.random.default_rng(20261227)
TABLE = RNG.integers(1, 5, (45, 4)).astype(float)
TABLE[RNG.random(TABLE.shape) < 0.2] = np.nan

# Function, its arguments (Python and R), interval type, seed, level.
CASES = [
    ("percent_agreement", {"weights": "quadratic"}, "percentile", 1, 0.95),
    ("gwet_ac", {}, "bca", 2, 0.95),
    ("gwet_ac", {"weights": "linear"}, "percentile", -3, 0.9),
    ("brennan_prediger", {"weights": "ordinal"}, "bca", 4, 0.95),
    ("fleiss_kappa", {}, "bca", 5, 0.8),
    ("fleiss_kappa", {"weights": "quadratic"}, "percentile", 2147483647, 0.95),
    ("krippendorff_alpha", {"metric": "ordinal"}, "bca", 7, 0.95),
    ("krippendorff_alpha", {"metric": "interval"}, "percentile", 8, 0.95),
    ("krippendorff_alpha", {"weights": "quadratic"}, "bca", 9, 0.95),
    ("light_kappa", {}, "percentile", 10, 0.95),
    ("light_kappa", {"weights": "quadratic"}, "bca", 11, 0.9),
    ("conger_kappa", {}, "percentile", 10, 0.95),
    ("conger_kappa", {"weights": "quadratic"}, "bca", 11, 0.9),
    ("agreement", {}, "percentile", 12, 0.95),
    ("agreement", {"kind": "quadratic", "chance": "cohen"}, "bca", 13, 0.9),
    ("agreement", {"kind": "absolute", "k": 3}, "bca", 14, 0.95),
    ("agreement", {"kind": "absolute"}, "bca", 17, 0.95),
    ("hubert_kappa", {}, "percentile", 15, 0.95),
    ("hubert_kappa", {"chance": "cohen"}, "bca", 16, 0.95),
]
REPLICATES = 300


def r_call(name, kwargs):
    args = "".join(f', {k} = "{v}"' if isinstance(v, str) else f", {k} = {v}" for k, v in kwargs.items())
    return f"{name}(x{args})"


@pytest.fixture(scope="module")
def r_intervals():
    cells = ", ".join("NA" if math.isnan(v) else repr(v) for v in TABLE.ravel(order="F"))
    lines = [f"x <- matrix(c({cells}), {TABLE.shape[0]})",
             "hex <- function(x) paste(sprintf('%a', as.double(x)), collapse = ',')"]
    for i, (name, kwargs, kind, seed, level) in enumerate(CASES):
        lines.append(f"writeLines(paste({i}, hex(confint(suppressMessages({r_call(name, kwargs)}), level = {level}, "
                     f"method = 'bootstrap', R = {REPLICATES}, type = '{kind}', seed = {seed}))))")
    return {int(line.split(" ")[0]): line.split(" ")[1].split(",") for line in run_r("\n".join(lines))}


@pytest.mark.parametrize("i", range(len(CASES)), ids=[f"{c[0]}-{c[2]}-{i}" for i, c in enumerate(CASES)])
def test_bootstrap_interval_is_r_bit_for_bit(r_intervals, i):
    name, kwargs, kind, seed, level = CASES[i]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        fit = getattr(kovrin, name)(TABLE, **kwargs)
    ours = fit.confint(level=level, method="bootstrap", type=kind, replicates=REPLICATES, seed=seed)
    assert [v.hex() for v in ours] == [from_r_number(t).hex() for t in r_intervals[i]]
    # The same seed again, and on one thread, gives the same interval; another seed another.
    kovrin.set_threads(1)
    try:
        assert fit.confint(level=level, method="bootstrap", type=kind, replicates=REPLICATES, seed=seed) == ours
    finally:
        kovrin.set_threads(None)
    assert fit.confint(level=level, method="bootstrap", type=kind, replicates=REPLICATES, seed=seed ^ 1) != ours
    COMPARED["calls"] += 1
    COMPARED["values"] += 2


def test_refusals_name_the_problem():
    fit = kovrin.fleiss_kappa(TABLE)
    refusals = [
        ({"method": "jackknife"}, kovrin.InputError, '`method` must be one of "delta", "bootstrap"'),
        ({"method": "bootstrap", "type": "basic"}, kovrin.InputError, '`type` must be one of "percentile", "bca"'),
        ({"method": "bootstrap", "replicates": 1}, kovrin.InputError, "`replicates` must be at least 2, not 1."),
        ({"method": "bootstrap", "seed": 1.5}, kovrin.InputError, "`seed` must be a single whole number, not 1.5."),
        ({"method": "bootstrap", "seed": "a"}, kovrin.InputTypeError, "`seed` must be a single whole number"),
    ]
    for kwargs, error, message in refusals:
        with pytest.raises(error, match=message.replace("(", r"\(").replace(")", r"\)")):
            fit.confint(**kwargs)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        one = kovrin.fleiss_kappa([[1, 2, 2]])
    with pytest.raises(kovrin.NotApplicableError, match="needs at least two items to resample, and the fit has 1 item"):
        one.confint(method="bootstrap", seed=1)
    undefined = kovrin.fleiss_kappa([[1, 1], [1, 1], [1, 1], [1, 2]])
    with pytest.raises(kovrin.NotApplicableError, match="jackknife has no acceleration"), \
            pytest.warns(UserWarning, match=r"^\d+ of 2000 bootstrap replicates gave no estimate"):
        undefined.confint(method="bootstrap", type="bca", seed=1)


def test_the_budget_refuses_with_the_size(monkeypatch):
    fit = kovrin.fleiss_kappa(TABLE, weights="quadratic")
    monkeypatch.setattr(_bootstrap, "max_work", 1e4)
    with pytest.raises(kovrin.BudgetError, match=r"^the bootstrap's replicates needs about \d\.\de\+05 steps of work"):
        fit.confint(method="bootstrap", seed=1)
    monkeypatch.setattr(_bootstrap, "max_work", 1e10)
    monkeypatch.setattr(_bootstrap, "max_memory", 1e3)
    with pytest.raises(kovrin.BudgetError, match=r"would hold about [0-9.]+ KiB of memory at once"):
        fit.confint(method="bootstrap", seed=1)


def test_light_bootstrap_refuses_as_r():
    # Rater 4 rates only the first 3 items: resamples without them leave its pairs no
    # shared item, and both bindings refuse with the same words for the same seed.
    table = RNG.integers(1, 4, (60, 4)).astype(float)
    table[3:, 3] = np.nan
    cells = ", ".join("NA" if math.isnan(v) else repr(v) for v in table.ravel(order="F"))
    lines = [f"x <- matrix(c({cells}), 60)"]
    for kind in ("percentile", "bca"):
        lines.append(f"writeLines(tryCatch(confint(light_kappa(x), method = 'bootstrap', R = 200, type = '{kind}', "
                     "seed = 3), error = conditionMessage))")
    expected = run_r("\n".join(lines))
    fit = kovrin.light_kappa(table)
    for kind, message in zip(("percentile", "bca"), expected):
        assert message.startswith("of the 200 bootstrap replicates have no Light's kappa", message.index(" ") + 1)
        with pytest.raises(kovrin.NotApplicableError) as refused:
            fit.confint(method="bootstrap", type=kind, replicates=200, seed=3)
        assert str(refused.value) == message
