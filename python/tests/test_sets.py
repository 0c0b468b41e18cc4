"""Set distances of the core against nltk's masi_distance, whose monotonicity
weights 0.67 and 0.33 are taken as the 2/3 and 1/3 of Passonneau (2006)."""

import itertools
import math

import pandas as pd
import pytest

import kovrin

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


RATINGS = pd.DataFrame({
    "r1": [["a", "b"], ["a"], ["c", "d"], [], ["b", "c", "d", "e"], ["a", "c"], None],
    "r2": [["a"], ("a",), ["c"], [], ["b", "c"], {"a", "b", "c"}, ["b"]],
    "r3": [["b", "a"], ["a", " a "], None, ["d"], ["b", "c", "d", "e"], ["c", "a"], ["b"]],
})


def test_python_set_metrics_are_the_peers_distances():
    """A user's distance of two sets goes through the same fit as the named metric: nltk's
    MASI (exact weights) and plain Jaccard give the named metrics' alpha and weights."""
    def jaccard(a, b):
        return 1 - len(a & b) / len(a | b) if a or b else 0.0

    for name, peer in (("masi", nltk_masi), ("jaccard", jaccard)):
        named = kovrin.krippendorff_alpha(RATINGS, name)
        theirs = kovrin.krippendorff_alpha(RATINGS, lambda a, b: peer(set(a), set(b)))
        assert [theirs.estimate, theirs.se] == pytest.approx([named.estimate, named.se], rel=1e-15, abs=1e-15)
        named = kovrin.percent_agreement(RATINGS, distance=name)
        theirs = kovrin.percent_agreement(RATINGS, distance=lambda a, b: peer(set(a), set(b)))
        assert [theirs.estimate, theirs.se] == pytest.approx([named.estimate, named.se], rel=1e-15, abs=1e-15)


def test_set_ratings_read_as_r_reads_them():
    # Lists, tuples and sets alike; " a " trims to a, and repeats merge. The sets are
    # numbered by size, then by their labels.
    categories = kovrin.percent_agreement(RATINGS).per_category["category"].str.strip().tolist()
    assert categories == ["{}", "{a}", "{b}", "{c}", "{d}", "{a, b}", "{a, c}", "{b, c}", "{c, d}", "{a, b, c}",
                          "{b, c, d, e}"]
    # The same sets as text: a blank string is a missing rating, a lone separator the empty set.
    as_text = RATINGS.apply(lambda column: column.map(lambda s: None if s is None else ";".join(sorted(s)) or ";"))
    assert kovrin.krippendorff_alpha(as_text, "masi", sep=";").estimate == \
        kovrin.krippendorff_alpha(RATINGS, "masi").estimate
    refusals = [
        (lambda: kovrin.krippendorff_alpha(RATINGS, "masi", weights="linear"), "give either `weights` or `metric`"),
        (lambda: kovrin.percent_agreement([[1, 2], [2, 2]], distance="masi"), "a set distance needs set-valued ratings"),
        (lambda: kovrin.percent_agreement(RATINGS, distance=lambda a, b: 2.0), "between 0 and 1"),
        (lambda: kovrin.krippendorff_alpha(RATINGS, lambda a, b: -1), "one number of at least 0"),
        (lambda: kovrin.krippendorff_alpha(RATINGS.assign(r3=["a"] * 7), "masi"), "mixes list columns"),
        (lambda: kovrin.krippendorff_alpha(as_text, "masi", sep=""), "`sep` must not be empty"),
    ]
    for call, words in refusals:
        with pytest.raises(kovrin.InputError, match=words.replace("(", r"\(")):
            call()
