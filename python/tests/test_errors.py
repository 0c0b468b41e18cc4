"""Bad input raises kovrin's error classes, whose messages name the argument to fix;
none crashes the interpreter."""

import numpy as np
import pandas as pd
import pytest

import kovrin
from kovrin import _core

BAD_RATINGS = [
    # ratings, error class, words the message holds
    ("not a table", kovrin.InputTypeError, "`ratings` must be a 2-D array"),
    (np.arange(3), kovrin.InputError, "`ratings` must be a 2-D array"),
    (np.array([["2024-01-01", "2024-01-02"]], dtype="datetime64[D]"), kovrin.InputTypeError, "dates or times"),
    (pd.DataFrame({"a": pd.to_datetime(["2024-01-01"]), "b": [1]}), kovrin.InputTypeError, "column 1 of `ratings`"),
    (pd.DataFrame({"a": [1.0, np.inf], "b": [1.0, 2.0]}), kovrin.InputError, "finite numbers"),
    (pd.DataFrame({"a": ["x", "y", "z"], "b": ["y", "x", "x"], "g": [1, 2, 3]}), kovrin.InputError,
     'Pass `items="g"` if it labels the items'),
    (pd.DataFrame({"a": [np.nan, np.nan], "b": [np.nan, np.nan]}), kovrin.InputError, "no ratings at all"),
    (np.zeros((0, 3)), kovrin.InputError, "no items or no raters"),
    (pd.DataFrame({"a": ["x\ud800", "y"], "b": ["x", "y"]}), kovrin.InputError, "not valid UTF-8"),
    (pd.DataFrame({"a": pd.Categorical(["x"], ordered=True), "b": pd.Categorical(["y"], ordered=True)}),
     kovrin.InputError, "same categories"),
]


@pytest.mark.parametrize("ratings, error, words", BAD_RATINGS)
def test_bad_ratings(ratings, error, words):
    with pytest.raises(error) as raised:
        kovrin.Ratings(ratings).coded()
    assert words in str(raised.value)
    assert isinstance(raised.value, kovrin.KovrinError)


@pytest.mark.parametrize("values, error, words", [
    ([1, 1, 2], kovrin.InputError, "`values` must not contain duplicates"),
    (["a", "b"], kovrin.InputTypeError, "`values` must be a numeric vector"),
    ([1.0, np.nan], kovrin.InputError, "`values` must not contain missing values"),
    ([1, 2], kovrin.InputError, "`ratings` has values that are not in `values`: 3"),
])
def test_bad_values(values, error, words):
    with pytest.raises(error, match=words):
        kovrin.Ratings([[1, 2], [3, 1]]).coded(values)


def test_bad_items_and_missing_codes():
    frame = pd.DataFrame({"id": ["p", "p"], "a": [1, 2], "b": [1, 1]})
    with pytest.raises(kovrin.InputError, match="the `items` column `id` labels more than one row with p"):
        kovrin.Ratings(frame, items="id")
    with pytest.raises(kovrin.InputError, match=r"`items` must be the name of one column of `ratings` \(its columns"):
        kovrin.Ratings(frame, items="subject")
    with pytest.raises(kovrin.InputTypeError, match="`na_values` must be a sequence of the strings"):
        kovrin.Ratings(frame, na_values="NA")
    with pytest.raises(kovrin.InputError, match=r"\(1 repeated rating\): item 1 by rater A \(row 2, as row 1\)"):
        kovrin.Ratings.from_long(pd.DataFrame({"item": [1, 1], "rater": ["A", "A"], "rating": [1, 2]}))
    with pytest.raises(kovrin.InputError, match="`counts` must hold whole numbers"):
        kovrin.Ratings.from_counts(np.array([[1, -1]]))
    with pytest.raises(kovrin.InputError, match="`table` must be square"):
        kovrin.Ratings.from_table(np.ones((2, 3)))


def test_refusals_of_the_core_are_input_errors():
    with pytest.raises(kovrin.InputError, match="a cell outside the words"):
        _core.code_strings([b"a"], np.array([[3]], dtype=np.int32), 0, [], [])
    with pytest.raises(kovrin.InputError, match="family"):
        _core.cdf(9, [1.0], 1.0, 1.0, True)
    with pytest.raises(kovrin.InputError, match="2-D"):
        _core.code_numbers(np.zeros(3))


def test_error_classes_are_the_builtin_ones_too():
    assert issubclass(kovrin.InputTypeError, TypeError) and issubclass(kovrin.InputTypeError, kovrin.InputError)
    assert issubclass(kovrin.InputError, ValueError) and issubclass(kovrin.NotApplicableError, ValueError)
    assert issubclass(kovrin.BudgetError, RuntimeError)
    assert all(issubclass(c, kovrin.KovrinError) for c in
               (kovrin.InputError, kovrin.NotApplicableError, kovrin.BudgetError))


TABLE = [[1, 2, 2], [2, 2, 2], [1, 1, 3], [3, 3, 1]]


@pytest.mark.parametrize("call, error, words", [
    (lambda: kovrin.fleiss_kappa(TABLE, level="95%"), kovrin.InputTypeError,
     "`level` must be a single number between 0 and 1, not a string."),
    (lambda: kovrin.gwet_ac(TABLE, level=1.5), kovrin.InputError, "`level` must be a single number between 0 and 1, not 1.5."),
    (lambda: kovrin.gwet_ac(TABLE, alternative="bigger"), kovrin.InputError, '`alternative` must be one of "greater"'),
    (lambda: kovrin.gwet_ac(TABLE, population=2), kovrin.InputError, "`population` (2) must be at least the number of items (4)."),
    (lambda: kovrin.brennan_prediger(TABLE, weights="quad2"), kovrin.InputError, '`weights` must be one of "none"'),
    (lambda: kovrin.brennan_prediger(TABLE, weights=np.eye(2)), kovrin.InputError, "`weights` must be 3 x 3"),
    (lambda: kovrin.brennan_prediger(TABLE, weights=np.array([[1, 0.5, 0], [0.4, 1, 0], [0, 0, 1]])), kovrin.InputError,
     "`weights` must be symmetric: entry [2, 1] is 0.4 but entry [1, 2] is 0.5."),
    (lambda: kovrin.fleiss_kappa([["a", "b"], ["b", "b"]], weights="linear"), kovrin.InputError,
     '`weights = "linear"` needs a numeric or ordinal scale, but `ratings` holds text categories, which have no order'),
    (lambda: kovrin.krippendorff_alpha([["1", "2"], ["3", "x"], ["2", "2"]], "interval"), kovrin.InputError,
     '`metric = "interval"` needs a numeric or ordinal scale, but `ratings` holds numbers stored as text beside '
     'text that is not a number ("x")'),
    (lambda: kovrin.krippendorff_alpha(TABLE, "interval", weights="linear"), kovrin.InputError,
     'give either `weights` or `metric` (here "interval"), not both.'),
    (lambda: kovrin.krippendorff_alpha([[-1, 2], [2, 2]], "ratio"), kovrin.InputError,
     '`metric = "ratio"` needs a scale without negative values (the lowest is -1).'),
    (lambda: kovrin.scott_pi(TABLE), kovrin.NotApplicableError,
     "`ratings` must have two raters for Scott's pi, not 3; use fleiss_kappa() for more."),
    (lambda: kovrin.fleiss_kappa([[1, None], [None, 2], [1, None]]), kovrin.NotApplicableError,
     "no item of `ratings` has two or more ratings, so there is no observed agreement."),
    (lambda: kovrin.gwet_ac([[1], [2]]), kovrin.NotApplicableError, "`ratings` needs at least two raters with ratings."),
    (lambda: kovrin.cohen_kappa(TABLE), kovrin.NotApplicableError,
     "`ratings` must have two raters for Cohen's kappa, not 3; use conger_kappa() for more."),
    (lambda: kovrin.cohen_kappa(np.array([1, 2, 2])), kovrin.InputError,
     "`ratings` is one vector, the ratings of one rater: give the second rater's as `y`"),
    (lambda: kovrin.cohen_kappa([1, 2, 2], y=[1, 2]), kovrin.InputError,
     "`ratings` and `y` must rate the same items: they have 3 and 2 ratings."),
    (lambda: kovrin.cohen_kappa(TABLE, y=[1, 2, 2, 1]), kovrin.InputError,
     "with `y`, `ratings` and `y` must be the two raters' ratings as vectors"),
    (lambda: kovrin.conger_kappa(kovrin.Ratings.from_counts([[2, 1], [0, 3]])), kovrin.NotApplicableError,
     "`ratings` holds counts per category (from Ratings.from_counts()), which do not say which rater gave which rating"),
    (lambda: kovrin.light_kappa(TABLE, min_shared=0), kovrin.InputError, "`min_shared` must be at least 1, not 0."),
    (lambda: kovrin.light_kappa(TABLE, min_shared=1.5), kovrin.InputError,
     "`min_shared` must be a single whole number, not 1.5."),
    (lambda: kovrin.light_kappa(TABLE, min_shared="2"), kovrin.InputTypeError,
     "`min_shared` must be a single whole number, not a string."),
    (lambda: kovrin.light_kappa([[1, 2, None], [2, None, 1], [None, 1, 1]], min_shared=2), kovrin.NotApplicableError,
     "`ratings` has no pair of raters that shares at least `min_shared` = 2 items (the most any pair shares is 1), so "
     "Light's kappa has no pair to average; set `min_shared` to 1 or less."),
])
def test_bad_coefficient_arguments(call, error, words):
    with pytest.raises(error) as raised:
        call()
    assert words in str(raised.value)
