"""agreement() and hubert_kappa() refuse what R refuses, with R's classes of error."""

import numpy as np
import pytest

import kovrin

RNG = np.random.default_rng(25)


def table(n_items, n_raters, top):
    return RNG.integers(1, top + 1, (n_items, n_raters)).astype(float)


@pytest.mark.parametrize("call, error, message", [
    (lambda: kovrin.agreement(table(5, 3, 3), k=4), kovrin.InputError, r"`k` \(4\) must not exceed the number of raters \(3\)"),
    (lambda: kovrin.agreement(table(5, 3, 3), k=1.5), kovrin.InputError, "`k` must be a whole number of at least 2"),
    (lambda: kovrin.agreement(table(10, 8, 40), "quadratic", k=7, values=range(1, 41)), kovrin.InputError,
     "tuples of values, more than"),
    (lambda: kovrin.agreement(table(10, 60, 3), "quadratic", "cohen", k=6), kovrin.InputError, "groups of 6 of the 60 raters"),
    (lambda: kovrin.agreement(table(100, 6, 40), "quadratic", k=6, values=range(1, 41)), kovrin.BudgetError,
     "steps of work, more than the budget"),
    (lambda: kovrin.agreement(np.array([[1.0, np.nan], [np.nan, 2.0]])), kovrin.NotApplicableError,
     "no item of `ratings` has two or more ratings"),
    (lambda: kovrin.hubert_kappa(kovrin.Ratings.from_counts(np.array([[2, 1], [0, 3]])), "cohen"),
     kovrin.NotApplicableError, "counts per category"),
    (lambda: kovrin.agreement([["a", "b"], ["b", "b"]], "absolute"), kovrin.InputError, "numeric or ordinal scale"),
])
def test_refusals(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_hubert_kappa_is_agreement_of_all_raters_on_a_complete_table():
    x = table(30, 4, 3)
    whole, all_at_once = kovrin.hubert_kappa(x), kovrin.agreement(x, "hubert", k=4)
    assert (whole.estimate, whole.se) == (all_at_once.estimate, all_at_once.se)
