"""The coding of ratings equals R's: the same scale and codes for the same values,
over numbers, text, categoricals, missing values and given scales."""

import warnings

import numpy as np
import pandas as pd
import pytest

import kovrin
from conftest import from_r_number, run_r

NA = None

# name, the table in Python, the same table in R, values (Python, R)
CASES = [
    ("integers", np.array([[1, 2], [2, 3], [3, 3]]), "rbind(c(1L, 2L), c(2L, 3L), c(3L, 3L))", None),
    ("doubles", np.array([[0.5, 1e10], [np.nan, -3.25], [0.5, 0.1], [0.1 + 0.2, 0.3]]),
     "rbind(c(0.5, 1e10), c(NA, -3.25), c(0.5, 0.1), c(0.1 + 0.2, 0.3))", None),
    ("wide span", np.array([[-(2.0**40), 3.0], [7.0, 2.0**40]]), "rbind(c(-2^40, 3), c(7, 2^40))", None),
    ("given values", np.array([[2, 4], [4, np.nan]]), "rbind(c(2, 4), c(4, NA))", ([5, 4, 3, 2, 1], "c(5, 4, 3, 2, 1)")),
    ("booleans", np.array([[True, False], [True, True]]), "rbind(c(TRUE, FALSE), c(TRUE, TRUE))", None),
    ("nullable integers", pd.DataFrame({"a": pd.array([1, None, 3], dtype="Int64"), "b": [3, 3, 1]}),
     "data.frame(a = c(1L, NA, 3L), b = c(3L, 3L, 1L))", None),
    ("strings", pd.DataFrame({"a": [" b", "a\u00a0", "", "NA", "\ufeffc"], "b": ["a", "c", "b", NA, "n/a"]}),
     'data.frame(a = c(" b", "a\\u00a0", "", "NA", "\\ufeffc"), b = c("a", "c", "b", NA, "n/a"))', None),
    ("code points", pd.DataFrame({"a": ["\u00e9", "e", "Z"], "b": ["z", "\u00e9", "E"]}),
     'data.frame(a = c("\\u00e9", "e", "Z"), b = c("z", "\\u00e9", "E"))', None),
    ("given categories", pd.DataFrame({"a": ["lo", "hi"], "b": ["hi", "hi"]}),
     'data.frame(a = c("lo", "hi"), b = c("hi", "hi"))', (["lo", "mid", "hi"], 'c("lo", "mid", "hi")')),
    ("unordered categoricals",
     pd.DataFrame({"a": pd.Categorical(["x", "y", "x"], categories=["y", "x", " w"]),
                   "b": pd.Categorical(["y", None, "y"], categories=["y", "x", " w"])}),
     'data.frame(a = factor(c("x", "y", "x"), levels = c("y", "x", " w")), '
     'b = factor(c("y", NA, "y"), levels = c("y", "x", " w")))', None),
    ("ordered categoricals",
     pd.DataFrame({"a": pd.Categorical(["hi", "lo", None], categories=["lo", " mid", "hi"], ordered=True),
                   "b": pd.Categorical(["lo", "lo", "hi"], categories=["lo", " mid", "hi"], ordered=True)}),
     'data.frame(a = factor(c("hi", "lo", NA), levels = c("lo", " mid", "hi"), ordered = TRUE), '
     'b = factor(c("lo", "lo", "hi"), levels = c("lo", " mid", "hi"), ordered = TRUE))', None),
    ("numbers as text", pd.DataFrame({"a": ["1", " 2.5", ".", "1e1"], "b": [1, 2, np.nan, 10]}),
     'data.frame(a = c("1", " 2.5", ".", "1e1"), b = c(1, 2, NA, 10))', None),
    ("unrated item and rater", pd.DataFrame({"a": [1.0, np.nan, 2.0], "b": [np.nan] * 3, "c": [2.0, np.nan, 2.0]}),
     "data.frame(a = c(1, NA, 2), b = c(NA, NA, NA), c = c(2, NA, 2))", None),
]


@pytest.fixture(scope="module")
def r_coding():
    """Each case's type, codes and scale from R's own reading of the ratings."""
    cases = ",\n".join(f'"{name}" = list({table}, {values[1] if values else "NULL"})' for name, table, _, values in
                       [(c[0], c[2], None, c[3]) for c in CASES])
    code = f"""
    cases <- list({cases})
    for (name in names(cases)) {{
      prepared <- suppressMessages(kovrin:::drop_unrated(kovrin:::prepare_ratings(
        cases[[name]][[1]], cases[[name]][[2]], "nominal", c("", "NA", "N/A", "n/a", "."))))
      scale <- if (is.numeric(prepared$scale)) sprintf("%a", prepared$scale) else prepared$scale
      writeLines(paste(name, prepared$type, paste(prepared$index, collapse = ","),
                       paste(scale, collapse = "\\x1f"), sep = "\\t"))
    }}
    """
    return {line.split("\t")[0]: line.split("\t")[1:] for line in run_r(code)}


@pytest.mark.parametrize("name, table, _, values", CASES, ids=[c[0] for c in CASES])
def test_coding_equals_r(r_coding, name, table, _, values):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        coded = kovrin.Ratings(table).coded(None if values is None else values[0])
    r_type, r_index, r_scale = r_coding[name]
    assert coded.type == r_type
    codes = ["NA" if missing else str(int(c)) for c, missing in
             zip(coded.index.ravel(order="F"), coded.missing_cells().ravel(order="F"))]
    assert ",".join(codes) == r_index
    scale = r_scale.split("\x1f")
    if coded.type == "numeric":
        assert [v.hex() for v in coded.scale] == [from_r_number(v).hex() for v in scale]
    else:
        assert list(coded.scale) == scale


def test_text_coded_in_chunks_of_rows_is_coded_as_a_whole(monkeypatch):
    # Chunks of two rows repeat words across chunks, and leave a last chunk of one row.
    def coding(table, values):
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            coded = kovrin.Ratings(table).coded(values)
        return coded.index.tolist(), list(coded.scale), coded.missing, [str(w.message) for w in caught]

    texts = [(t, v) for _, t, _, v in CASES if isinstance(t, pd.DataFrame) and (t.dtypes == object).all()]
    texts.append((pd.DataFrame({"a": ["x", "y", "x", None, "y"], "b": ["y", "y", "z", "x", ""]}), None))
    for table, values in texts:
        given = None if values is None else values[0]
        whole = coding(table, given)
        monkeypatch.setattr(kovrin._ratings, "FACTORIZE_ROWS", 2)
        assert coding(table, given) == whole
        monkeypatch.undo()


def test_missing_codes_reported_once():
    table = pd.DataFrame({"a": ["x", "", " N/A"], "b": ["\u00a0", "x", "y"]})
    with pytest.warns(UserWarning) as caught:
        coded = kovrin.Ratings(table).coded()
    assert coded.missing == 3
    messages = [str(w.message) for w in caught if "as missing" in str(w.message)]
    assert messages == ['Read 3 ratings as missing: 2 "" (blank), 1 "N/A".']


def test_no_missing_codes_keeps_blanks():
    coded = kovrin.Ratings([["", "x"], ["x", "x"]], na_values=()).coded()
    assert coded.scale == ["", "x"] and coded.missing == 0


def test_shapes_give_the_same_codes():
    """Long data, counts and a contingency table of the same ratings code alike."""
    wide = pd.DataFrame({"r1": ["a", "b", "a", "c"], "r2": ["a", "b", "b", "c"]})
    long = wide.reset_index().melt(id_vars="index", var_name="rater", value_name="rating").rename(columns={"index": "item"})
    from_long = kovrin.Ratings.from_long(long).coded()
    assert np.array_equal(from_long.index, kovrin.Ratings(wide).coded().index)
    table = kovrin.Ratings.from_table(pd.crosstab(wide["r1"], wide["r2"])).coded()
    pairs = sorted(map(tuple, table.index.tolist()))
    assert pairs == sorted(map(tuple, kovrin.Ratings(wide).coded().index.tolist()))
    counts = kovrin.Ratings.from_counts(np.array([[2, 0, 0], [0, 2, 0], [1, 1, 0], [0, 0, 2]])).coded()
    assert counts.index.tolist() == [[1, 1], [2, 2], [1, 2], [3, 3]] and not counts.identities


def test_distributions_equal_r():
    points = [-3.5, 0.25, 1.96, 40.0]
    lines = run_r('writeLines(sprintf("%a", c(kovrin:::core_pt(c(-3.5, 0.25, 1.96, 40), 7.5, FALSE), '
                  'kovrin:::core_qt(c(0.001, 0.5, 0.975), 3), kovrin:::core_pnorm(c(-3.5, 0.25, 1.96, 40)))))')
    from kovrin import _core

    ours = np.concatenate([_core.cdf(1, points, 7.5, 0, False), _core.quantile(1, [0.001, 0.5, 0.975], 3, 0),
                           _core.cdf(0, points, 0, 0, True)])
    assert [v.hex() for v in ours] == [from_r_number(v).hex() for v in lines]


def test_columns_like_item_labels_are_pointed_out():
    frame = pd.DataFrame({"case": range(1, 7), "a": [1, 2, 2, 1, 1, 2], "b": [1, 2, 1, 1, 2, 2]})
    with pytest.warns(UserWarning, match='Column `case` of `ratings` holds 1 to 6 and is counted as a rater; pass `items="case"`'):
        kovrin.Ratings(frame)
    with pytest.warns(UserWarning, match="Column `Subject_ID` of `ratings` is named like item labels"):
        kovrin.Ratings(frame.rename(columns={"case": "Subject_ID"}).assign(Subject_ID=[7, 3, 5, 1, 2, 9]))
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        kovrin.Ratings(frame, items="case")
        warnings.simplefilter("error")
        kovrin.Ratings(frame, items="case")


@pytest.mark.filterwarnings("ignore:Dropped")
@pytest.mark.parametrize("dtype", [np.float64, np.int32])
def test_column_slices_code_as_their_copies(dtype):
    """Slices of a row-major table's columns, read in place, code and fit as copies do."""
    rng = np.random.default_rng(5)
    full = rng.integers(1, 6, (300, 7)).astype(dtype)
    if dtype is np.float64:
        full[rng.random(full.shape) < 0.1] = np.nan
    for part in (full[:, :2], full[:, 2:5], full[::2, 1:]):
        copy = np.ascontiguousarray(part)
        assert np.array_equal(kovrin.Ratings(part).coded().index, kovrin.Ratings(copy).coded().index, equal_nan=True)
        sliced, copied = kovrin.conger_kappa(part), kovrin.conger_kappa(copy)
        assert (sliced.estimate, sliced.se) == (copied.estimate, copied.se)
        assert sliced.per_item.equals(copied.per_item)
