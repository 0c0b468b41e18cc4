"""Every bound coefficient gives R's numbers to the last bit: estimate, SE, interval,
p-value, counts and each item's terms, on generated tables of numbers and strings,
complete and with missing ratings, under every weighting and metric, on one thread
and several. Values cross as hex floats (sprintf("%a"), float.fromhex)."""

import math
import warnings

import numpy as np
import pandas as pd
import pytest

import kovrin

from conftest import COMPARED, from_r_number, run_r

RNG = np.random.default_rng(20261226)


def numbers(n_items, n_raters, top, missing):
    table = RNG.integers(1, top + 1, (n_items, n_raters)).astype(float)
    table[RNG.random(table.shape) < missing] = np.nan
    return pd.DataFrame(table, columns=[f"r{j + 1}" for j in range(n_raters)])


def strings(n_items, n_raters, missing):
    table = RNG.choice(np.array(["alpha", "beta", "gamma", "delta"]), (n_items, n_raters)).astype(object)
    table[RNG.random(table.shape) < missing] = ""
    return pd.DataFrame(table, columns=[f"r{j + 1}" for j in range(n_raters)])


def label_sets(n_items, n_raters, missing):
    """Sets of the labels a to d as strings split at ";", spaced irregularly, some empty or absent."""
    labels = np.array(["a", "b", "c", "d"])
    cells = np.empty((n_items, n_raters), dtype=object)
    for index in np.ndindex(cells.shape):
        chosen = labels[RNG.random(4) < 0.4]
        cells[index] = None if RNG.random() < missing else " ; ".join(chosen) if RNG.random() < 0.5 else ";".join(chosen)
    return pd.DataFrame(cells, columns=[f"r{j + 1}" for j in range(n_raters)])


def long_of(frame):
    long = frame.rename_axis("item").reset_index().melt(id_vars="item", var_name="rater", value_name="rating")
    return long.dropna().reset_index(drop=True)


def counts_of(frame):
    return pd.DataFrame({str(k): (frame == k).sum(axis=1) for k in range(1, 5)})


TABLES = {
    "complete": numbers(40, 4, 5, 0.0),
    "missing": numbers(60, 5, 4, 0.2),
    "strings": strings(35, 3, 0.15),
    "sets": label_sets(45, 3, 0.1),
}
# The other shapes of the table with missing ratings, read by each language's readers.
TABLES["long"] = long_of(TABLES["missing"])
TABLES["counts"] = counts_of(TABLES["missing"])
# Item labels in a column beside the raters, with missing ratings.
TABLES["wide_ids"] = numbers(30, 4, 5, 0.1).assign(id=[f"item{i}" for i in range(30)])
SHAPES = {"long": (kovrin.Ratings.from_long, "ratings_from_long"), "counts": (kovrin.Ratings.from_counts, "ratings_from_counts")}
# The coefficients of two raters, given the table's first two columns.
TWO_RATERS = ("scott_pi", "cohen_kappa")

WEIGHTED = ["percent_agreement", "gwet_ac", "brennan_prediger", "fleiss_kappa"]
CALLS = (
    [(f, t, {"weights": w}) for f in WEIGHTED for t in ("complete", "missing")
     for w in ("none", "linear", "quadratic", "ordinal", "circular")]
    + [(f, "strings", {}) for f in WEIGHTED + ["krippendorff_alpha"]]
    + [("krippendorff_alpha", t, {"metric": m}) for t in ("complete", "missing")
       for m in ("nominal", "ordinal", "interval", "ratio")]
    + [("fleiss_kappa", t, {"weights": w}) for t in ("complete", "missing") for w in ("radical", "ratio", "bipolar")]
    + [("gwet_ac", "complete", {"weights": np.array([[1, 0.5, 0, 0, 0], [0.5, 1, 0.5, 0, 0], [0, 0.5, 1, 0.5, 0],
                                                      [0, 0, 0.5, 1, 0.5], [0, 0, 0, 0.5, 1]])})]
    + [("krippendorff_alpha", "missing", {"weights": "quadratic"})]
    + [("scott_pi", t, {"weights": w}) for t in ("complete", "missing") for w in ("none", "quadratic")]
    + [(f, "missing", {"threads": 3, "level": 0.9, "alternative": "two.sided", "population": 500})
       for f in ("gwet_ac", "fleiss_kappa", "krippendorff_alpha")]
    + [(f, "long", {"weights": "quadratic"}) for f in ("gwet_ac", "fleiss_kappa")]
    + [(f, "counts", {}) for f in ("percent_agreement", "brennan_prediger", "fleiss_kappa", "krippendorff_alpha")]
    + [("fleiss_kappa", "complete", {"test": "z0", "alternative": a}) for a in ("greater", "two.sided")]
    + [(f, t, {"weights": w}) for f in ("conger_kappa", "light_kappa", "cohen_kappa") for t in ("complete", "missing")
       for w in ("none", "linear", "quadratic", "ordinal", "bipolar")]
    + [(f, "strings", {}) for f in ("conger_kappa", "light_kappa", "cohen_kappa")]
    + [(f, t, {"weights": "quadratic"}) for f in ("conger_kappa", "light_kappa") for t in ("long", "wide_ids")]
    + [(f, "missing", {"threads": 3, "level": 0.9, "alternative": "less", "population": 500})
       for f in ("conger_kappa", "light_kappa", "cohen_kappa")]
    + [("light_kappa", "missing", {"min_shared": m}) for m in (35, 38)]
    + [(f, "array", {"weights": "quadratic"}) for f in ("gwet_ac", "fleiss_kappa", "conger_kappa", "cohen_kappa",
                                                        "light_kappa", "krippendorff_alpha")]
    + [("agreement", t, {"kind": kind, "chance": chance, "k": k}) for t in ("complete", "missing")
       for kind in ("nominal", "absolute", "quadratic", "hubert") for chance in ("fleiss", "cohen") for k in (2, 3)]
    + [("hubert_kappa", t, {"chance": chance}) for t in ("complete", "missing", "strings") for chance in ("fleiss", "cohen")]
    + [("agreement", "strings", {"chance": "cohen"}), ("agreement", "counts", {"kind": "quadratic"})]
    + [("agreement", "missing", {"kind": "absolute", "threads": 3, "level": 0.9, "alternative": "two.sided",
                                 "population": 500})]
)
# Weights in the raters' order, for Cohen's kappa of two raters.
ORDERED_WEIGHTS = np.array([[1, 0.5, 0, 0, 0], [0.2, 1, 0.5, 0, 0], [0, 0.3, 1, 0.5, 0], [0, 0, 0.25, 1, 0.8],
                            [0, 0, 0, 0.6, 1]])
CALLS += (
    [("cohen_kappa", "complete", {"test": "z0", "weights": w, "alternative": a}) for w in ("none", "quadratic")
     for a in ("greater", "two.sided")]
    + [("cohen_kappa", "complete", {"weights": ORDERED_WEIGHTS}),
       ("cohen_kappa", "complete", {"weights": ORDERED_WEIGHTS, "test": "z0", "population": 500, "level": 0.9})]
    + [("percent_agreement", t, {"tolerance": tol}) for t in ("complete", "missing") for tol in (0, 1, 2.5)]
    + [("percent_agreement", "sets", {"sep": ";", **d}) for d in ({}, {"distance": "masi"}, {"distance": "jaccard"})]
    + [("krippendorff_alpha", "sets", {"sep": ";", "metric": m}) for m in ("masi", "jaccard")]
)
FIELDS = ["estimate", "se", "lower", "upper", "p_value", "observed", "chance"]
ITEM_FIELDS = ["ratings", "observed", "chance", "agreement", "chance_agreement"]


def r_value(v):
    if isinstance(v, np.ndarray):
        return f"matrix(c({', '.join(repr(float(x)) for x in v.ravel(order='F'))}), {v.shape[0]})"
    if isinstance(v, str):
        return f'"{v}"'
    return repr(v) if not (isinstance(v, float) and math.isinf(v)) else "Inf"


def call_ratings(name, table):
    if table == "array":
        # A row-major array, which Python turns column-major for the core, as R's matrices are.
        return np.ascontiguousarray(TABLES["missing"].to_numpy()[:, :2 if name in TWO_RATERS else None])
    frame = TABLES[table]
    if table in SHAPES:
        return SHAPES[table][0](frame)
    return frame.iloc[:, :2] if name in TWO_RATERS else frame


def r_ratings(name, table):
    if table == "array":
        return f'as.matrix(tables[["missing"]]){"[, 1:2]" if name in TWO_RATERS else ""}'
    ratings = f'tables[["{table}"]]'
    if table in SHAPES:
        return f"{SHAPES[table][1]}({ratings})"
    return ratings + ("[, 1:2]" if name in TWO_RATERS else "")


def call_arguments(table, kwargs):
    return {**kwargs, "items": "id"} if table == "wide_ids" else kwargs


@pytest.fixture(scope="module")
def r_results(tmp_path_factory):
    folder = tmp_path_factory.mktemp("tables")
    reads = []
    for name, frame in TABLES.items():
        path = folder / f"{name}.csv"
        frame.to_csv(path, index=False, na_rep="NA")
        reads.append(f'tables[["{name}"]] <- read.csv("{path}", na.strings = "NA", check.names = FALSE)')
    calls = []
    for i, (name, table, kwargs) in enumerate(CALLS):
        args = "".join(f", {k} = {r_value(v)}" for k, v in call_arguments(table, kwargs).items())
        calls.append(f"show({i}, {name}({r_ratings(name, table)}{args}))")
    code = "\n".join([
        "tables <- list()", *reads,
        "hex <- function(x) paste(ifelse(is.na(x), 'NA', sprintf('%a', as.double(x))), collapse = ',')",
        "show <- function(i, fit) {",
        "  items <- fit$per_item",
        f"  writeLines(paste(i, hex(c(fit$estimate, fit$se, fit$conf_int, fit$p_value, fit$observed, fit$chance)),",
        "                   hex(c(fit$n_items, fit$n_raters)),",
        f"                   paste(vapply(c({', '.join(repr(f) for f in ITEM_FIELDS)}), function(f) hex(items[[f]]), ''),",
        "                         collapse = ';'), fit$label, fit$method, sep = '|'))",
        "}",
        *[f"suppressMessages(suppressWarnings({c}))" for c in calls],
    ])
    COMPARED["tables"] = len(TABLES)
    return {int(line.split("|")[0]): line.split("|")[1:] for line in run_r(code)}


def same_bits(ours, theirs):
    return [np.float64(v).hex() if not math.isnan(v) else "NA" for v in ours] == [
        "NA" if t == "NA" else from_r_number(t).hex() for t in theirs]


@pytest.mark.parametrize("i", range(len(CALLS)), ids=[f"{c[0]}-{c[1]}-{i}" for i, c in enumerate(CALLS)])
def test_same_bits_as_r(r_results, i):
    name, table, kwargs = CALLS[i]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        fit = getattr(kovrin, name)(call_ratings(name, table), **call_arguments(table, kwargs))
    values, counts, items, label, method = r_results[i]
    assert (fit.label, fit.method) == (label, method)
    ours = [fit.estimate, fit.se, fit.ci[0], fit.ci[1], fit.p_value, fit.observed, fit.chance]
    assert same_bits(ours, values.split(","))
    assert [fit.n_items, fit.n_raters] == [int(from_r_number(c)) for c in counts.split(",")]
    for column, theirs in zip(ITEM_FIELDS, items.split(";")):
        assert same_bits(fit.per_item[column].to_numpy(dtype=float), theirs.split(",")), column
    COMPARED["calls"] += 1
    COMPARED["values"] += len(ours) + 2 + len(ITEM_FIELDS) * len(fit.per_item)


@pytest.mark.filterwarnings("ignore:Dropped")
def test_threads_give_the_same_bits():
    table = numbers(40_000, 5, 4, 0.2).to_numpy()
    for name in ("gwet_ac", "fleiss_kappa", "krippendorff_alpha", "conger_kappa", "light_kappa"):
        one, four = (getattr(kovrin, name)(table, threads=t) for t in (1, 4))
        assert [one.estimate, one.se, *one.ci] == [four.estimate, four.se, *four.ci]
        pd.testing.assert_frame_equal(one.per_item, four.per_item)


@pytest.mark.filterwarnings("ignore:Dropped")
def test_cohen_kappa_of_two_vectors_is_that_of_their_table():
    frame = TABLES["missing"]
    table = kovrin.cohen_kappa(frame.iloc[:, :2], weights="linear")
    for first, second in ((frame["r1"], frame["r2"]), (frame["r1"].to_numpy(), frame["r2"].to_list())):
        vectors = kovrin.cohen_kappa(first, y=second, weights="linear")
        assert [vectors.estimate, vectors.se, *vectors.ci] == [table.estimate, table.se, *table.ci]


@pytest.mark.filterwarnings("ignore:Dropped", "ignore:Read")
def test_per_category_kappas_are_rs(tmp_path):
    names = ("complete", "missing", "strings")
    code = ["hex <- function(x) paste(ifelse(is.na(x), 'NA', sprintf('%a', as.double(x))), collapse = ',')"]
    for name in names:
        path = tmp_path / f"{name}.csv"
        TABLES[name].to_csv(path, index=False, na_rep="NA")
        code.append(f'c <- summary(fleiss_kappa(read.csv("{path}", na.strings = "NA")))$per_category\n'
                    "writeLines(hex(c(c$share, c$kappa, c$se0, c$p_value)))")
    theirs = run_r("\n".join(code))
    for name, line in zip(names, theirs):
        c = kovrin.fleiss_kappa(TABLES[name]).per_category
        assert same_bits([*c["share"], *c["kappa"], *c["se0"], *c["p_value"]], line.split(",")), name


def test_codes_are_the_ones_r_selects_the_core_by():
    # Both bindings read the same tables from the core: the disagreement kinds as R's
    # kind_codes, every other choice as R's core_codes.
    from kovrin._codes import CODES

    theirs = run_r("tables <- c(kovrin:::core_codes, list(kind = kovrin:::kind_codes))\n"
                   "for (t in names(tables)) writeLines(paste(t, paste(names(tables[[t]]), tables[[t]], "
                   "sep = '=', collapse = ' ')))")
    r_tables = {}
    for line in theirs:
        name, *pairs = line.split(" ")
        r_tables[name] = [(p.split("=")[0], int(p.split("=")[1])) for p in pairs]
    # In code order, as the choices are listed to users.
    assert {name: list(codes.items()) for name, codes in CODES.items()} == r_tables
