"""Set distances of the core against nltk's masi_distance, whose monotonicity
weights 0.67 and 0.33 are taken as the 2/3 and 1/3 of Passonneau (2006)."""

import itertools
import math

import pytest

from conftest import from_r_number, run_r

SETS = [set(), {"a"}, {"b"}, {"a", "b"}, {"a", "c"}, {"a", "b", "c"}, {"c", "d"}, {"b", "c", "d", "e"}]


def nltk_masi(a, b):
    """nltk's MASI with its rounded weights replaced by the exact ones; two empty sets at 0."""
    metrics = pytest.importorskip("nltk.metrics.distance")
    if not a and not b:
        return 0.0
    jaccard = len(a & b) / len(a | b)
    d = metrics.masi_distance(a, b)
    weight = (1 - d) / jaccard if jaccard > 0 else 0.0
    exact = {1.0: 1.0, 0.67: 2 / 3, 0.33: 1 / 3, 0.0: 0.0}[round(weight, 2)]
    return 1 - jaccard * exact


def test_masi_is_nltks_with_exact_weights():
    labels = sorted(set().union(*SETS))
    numbered = ", ".join("c(" + ", ".join(f"{labels.index(x) + 1}L" for x in sorted(s)) + ")" if s else "integer()"
                         for s in SETS)
    lines = run_r(f"d <- kovrin:::call_set_distances(list({numbered}), 'masi')\n"
                  "writeLines(sprintf('%a', c(d)))")
    ours = [from_r_number(v) for v in lines]
    q = len(SETS)
    for k, l in itertools.product(range(q), range(q)):
        assert math.isclose(ours[k + q * l], nltk_masi(SETS[k], SETS[l]), rel_tol=0, abs_tol=1e-15), (SETS[k], SETS[l])
