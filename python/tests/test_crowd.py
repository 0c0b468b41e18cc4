"""Long ratings without a wide table, and partial results that merge exactly."""

import pickle
import warnings

import numpy as np
import pandas as pd
import pytest

import kovrin

POOLED = {
    "percent_agreement": lambda x: kovrin.percent_agreement(x),
    "gwet_ac1": lambda x: kovrin.gwet_ac(x),
    "gwet_ac2": lambda x: kovrin.gwet_ac(x, weights="quadratic"),
    "brennan_prediger": lambda x: kovrin.brennan_prediger(x, weights="linear"),
    "fleiss_kappa": lambda x: kovrin.fleiss_kappa(x),
    "fleiss_kappa_ordinal": lambda x: kovrin.fleiss_kappa(x, weights="ordinal"),
    **{f"alpha_{m}": (lambda m: lambda x: kovrin.krippendorff_alpha(x, m))(m)
       for m in ("nominal", "ordinal", "interval", "ratio")},
}


def numbers(fit):
    return (fit.estimate, fit.se, fit.ci, fit.p_value, fit.observed, fit.chance, fit.n_items)


def crowd_long(n_items, n_raters=40, per_item=3, seed=1):
    """Each item rated by per_item of n_raters raters, some ratings missing, items labelled by strings."""
    rng = np.random.default_rng(seed)
    rater = np.concatenate([rng.choice(n_raters, per_item, replace=False) for _ in range(n_items)])
    rating = rng.integers(1, 6, n_items * per_item).astype(float)
    rating[rng.choice(rating.size, rating.size // 20, replace=False)] = np.nan
    return pd.DataFrame({"item": [f"task-{i:05d}" for i in np.repeat(np.arange(n_items), per_item)],
                         "rater": rater, "rating": rating})


def crowd_wide(long):
    wide = long.pivot(index="item", columns="rater", values="rating").reindex(pd.unique(long["item"]))
    return wide[sorted(wide.columns)]


@pytest.fixture(autouse=True)
def quiet():
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        yield


def test_long_ratings_give_every_pooled_coefficient_the_bits_of_the_table():
    long = crowd_long(600)
    ratings = kovrin.Ratings.from_long(long)
    assert ratings.is_long
    wide = crowd_wide(long)
    for name, call in POOLED.items():
        from_long, from_wide = call(ratings), call(wide)
        assert numbers(from_long) == numbers(from_wide), name
        pd.testing.assert_frame_equal(from_long.per_item, from_wide.per_item, check_names=False)
    text = long.assign(rating=long["rating"].map({1: "lo", 2: "mid", 3: "hi", 4: "top", 5: "x"}))
    assert numbers(kovrin.fleiss_kappa(kovrin.Ratings.from_long(text))) == numbers(kovrin.fleiss_kappa(crowd_wide(text)))
    assert "600 items, 40 raters; 1800 ratings" in repr(ratings)


def test_a_repeated_pair_is_refused_with_the_count_and_the_first_five():
    long = crowd_long(200)
    repeated = pd.concat([long, long.iloc[[8, 1, 29, 6, 10, 49, 1]]], ignore_index=True)
    expected = (f"(7 repeated ratings): item task-00002 by rater {long.rater[8]} (row 601, as row 9); item task-00000 "
                f"by rater {long.rater[1]} (row 602, as row 2); item task-00009 by rater {long.rater[29]} (row 603, as "
                f"row 30); item task-00002 by rater {long.rater[6]} (row 604, as row 7); item task-00003 by rater "
                f"{long.rater[10]} (row 605, as row 11); and 2 more")
    with pytest.raises(kovrin.InputError) as refused:
        kovrin.Ratings.from_long(repeated)
    assert expected in str(refused.value)


def test_a_million_items_by_2200_raters_index_no_cell():
    n = 1_000_000
    first = np.arange(n) % 2200
    long = pd.DataFrame({"item": np.tile(np.arange(n), 2), "rater": np.concatenate([first, (first + 1) % 2200]),
                         "rating": np.concatenate([np.arange(n) % 3, np.array([0, 2, 1, 1])[np.arange(n) % 4]]) + 1})
    fit = kovrin.fleiss_kappa(kovrin.Ratings.from_long(long))
    side_by_side = long["rating"].to_numpy().reshape(2, n).T
    assert numbers(fit) == numbers(kovrin.fleiss_kappa(side_by_side))
    assert fit.n_raters == 2200


def parts_of(long, chunk):
    item_chunk = dict(zip(pd.unique(long["item"]), chunk))
    rows = long["item"].map(item_chunk).to_numpy()
    return [kovrin.agreement_parts(kovrin.Ratings.from_long(long[rows == c])) for c in np.unique(chunk)]


def test_five_random_splits_in_two_orders_give_the_in_memory_bits():
    long = crowd_long(300)
    in_memory = {name: numbers(call(kovrin.Ratings.from_long(long))) for name, call in POOLED.items()}
    n_items = long["item"].nunique()
    for seed in range(5):
        rng = np.random.default_rng(100 + seed)
        chunk = rng.integers(0, rng.integers(2, 7), n_items)
        if seed == 0:
            # One chunk whose items hold only the lowest two values: scales join by label.
            low = long.groupby("item", sort=False)["rating"].apply(lambda r: bool((r.isna() | (r <= 2)).all()))
            chunk = np.where(low.to_numpy(), -1, chunk)
        parts = parts_of(long, chunk)
        item_chunk = long["item"].map(dict(zip(pd.unique(long["item"]), chunk))).to_numpy()
        for order in (parts, [parts[i] for i in rng.permutation(len(parts))]):
            total = sum(order)
            for name, call in POOLED.items():
                assert numbers(call(total)) == in_memory[name], (name, seed)
            # Conger's kappa: the second pass with the summed first, added in reverse, against
            # the table in memory with the raters in the first pass's order.
            wide = crowd_wide(long)[list(total.raters)]
            for weights in ("none", "quadratic"):
                second = [kovrin.agreement_parts(kovrin.Ratings.from_long(long[item_chunk == c]), given=total,
                                                 weights=weights) for c in np.unique(chunk)]
                assert numbers(kovrin.conger_kappa(sum(second[::-1]))) == numbers(
                    kovrin.conger_kappa(wide, weights=weights)), (weights, seed)


def test_five_random_splits_in_two_orders_give_light_kappas_in_memory_bits():
    # Eight raters, so that pairs share enough items for min_shared to drop some.
    long = crowd_long(300, n_raters=8)
    items = pd.unique(long["item"])
    for seed in range(5):
        rng = np.random.default_rng(200 + seed)
        chunk = rng.integers(0, rng.integers(2, 7), len(items))
        if seed == 0:
            # One chunk on the lowest two values: the pairs' cells move to the joined scale.
            low = long.groupby("item", sort=False)["rating"].apply(lambda r: bool((r.isna() | (r <= 2)).all()))
            chunk = np.where(low.to_numpy(), -1, chunk)
        item_chunk = long["item"].map(dict(zip(items, chunk))).to_numpy()
        chunks = [kovrin.Ratings.from_long(long[item_chunk == c]) for c in np.unique(chunk)]
        firsts = [kovrin.agreement_parts(c, pairs=True) for c in chunks]
        for order in (list(range(len(chunks))), list(rng.permutation(len(chunks)))):
            first = sum(firsts[i] for i in order)
            assert numbers(kovrin.fleiss_kappa(first)) == numbers(kovrin.fleiss_kappa(kovrin.Ratings.from_long(long)))
            wide = crowd_wide(long)[list(first.raters)]
            for weights, min_shared in (("none", 1), ("quadratic", 30)):
                second = [kovrin.agreement_parts(chunks[i], given=first, weights=weights, min_shared=min_shared)
                          for i in order]
                from_parts = kovrin.light_kappa(sum(second[::-1]))
                in_memory = kovrin.light_kappa(wide, weights=weights, min_shared=min_shared)
                assert numbers(from_parts) == numbers(in_memory), (weights, seed)
                assert ((from_parts.pairs_used, from_parts.pairs_total, from_parts.method)
                        == (in_memory.pairs_used, in_memory.pairs_total, in_memory.method))


def test_partials_keep_their_weighting_pickle_with_their_version_and_refuse_what_needs_items():
    x = pd.DataFrame(np.random.default_rng(3).choice([1.0, 2.0, 4.0], (60, 4)), index=[f"case {i}" for i in range(60)])
    x.iloc[3, 1] = np.nan
    parts = [kovrin.agreement_parts(x.iloc[rows], weights="quadratic", metric="interval")
             for rows in (slice(41, 60), slice(0, 17), slice(17, 41))]
    total = kovrin.sum_parts(parts)
    assert numbers(kovrin.gwet_ac(total)) == numbers(kovrin.gwet_ac(x, weights="quadratic"))
    assert numbers(kovrin.krippendorff_alpha(total)) == numbers(kovrin.krippendorff_alpha(x, "interval"))
    loaded = pickle.loads(pickle.dumps(total))
    assert loaded.format == 1
    assert numbers(kovrin.fleiss_kappa(loaded)) == numbers(kovrin.fleiss_kappa(x, weights="quadratic"))
    fit = kovrin.fleiss_kappa(total)
    for use in (lambda: fit.per_item["agreement"], lambda: fit.plot()):
        with pytest.raises(kovrin.NotApplicableError, match="needs each item's terms"):
            use()
    with pytest.raises(kovrin.InputError, match=r"the ratings of 17 items fall in two partials \(case 0, case 1"):
        total + parts[1]
    with pytest.raises(kovrin.InputError, match="different `weights` or `metric`"):
        parts[0] + kovrin.agreement_parts(x.iloc[:5])
    loaded.format = 7
    with pytest.raises(kovrin.InputError, match="layout version 7"):
        kovrin.fleiss_kappa(loaded)


def test_light_kappa_of_long_ratings_has_the_bits_of_the_table():
    # Raters first met in increasing order, so that they are the table's columns in order:
    # Light's kappa adds its pairs in that order.
    long = crowd_long(800, n_raters=12, seed=4).sort_values("rater", kind="stable")
    ratings = kovrin.Ratings.from_long(long)
    assert ratings.is_long
    wide = crowd_wide(long)
    for min_shared in (1, 45):
        from_long = kovrin.light_kappa(ratings, weights="quadratic", min_shared=min_shared)
        from_wide = kovrin.light_kappa(wide, weights="quadratic", min_shared=min_shared)
        assert np.isfinite(from_long.estimate)
        assert numbers(from_long) == numbers(from_wide)
        assert (from_long.pairs_used, from_long.pairs_total) == (from_wide.pairs_used, 66)
        pd.testing.assert_frame_equal(from_long.per_item, from_wide.per_item, check_names=False)
@pytest.mark.parametrize("dtype", [np.int32, np.int64, np.float64, object])
def test_items_and_raters_of_any_dtype_are_labelled_in_order_of_first_appearance(dtype):
    rng = np.random.default_rng(3)
    ids = rng.integers(-50, 3000, 5000)
    raters = rng.integers(0, 40, 5000)
    keep = ~pd.DataFrame({"i": ids, "r": raters}).duplicated().to_numpy()
    item = ids[keep].astype(dtype) if dtype is not object else np.array([f"w{i}" for i in ids[keep]], dtype=object)
    data = pd.DataFrame({"item": item, "rater": raters[keep], "rating": raters[keep] % 3})
    long = kovrin.Ratings.from_long(data)._long
    codes, labels = pd.factorize(data["item"])
    np.testing.assert_array_equal(long.item, codes)
    assert long.item.dtype == np.int32
    assert list(long.items) == list(labels)
    np.testing.assert_array_equal(long.rater, pd.factorize(data["rater"])[0])


def test_second_passes_over_a_tables_rows_give_conger_and_cohen_and_refuse_what_they_lack():
    rng = np.random.default_rng(7)
    x = pd.DataFrame(rng.choice([1.0, 2.0, 3.0, 4.0], (100, 4)), index=[f"case {i}" for i in range(100)],
                     columns=["a", "b", "c", "d"])
    x = x.mask(rng.random((100, 4)) < 0.08)
    rows = (slice(60, 100), slice(0, 25), slice(25, 60))
    for columns in (["a", "b", "c", "d"], ["a", "b"]):
        y = x[columns]
        first = sum(kovrin.agreement_parts(y.iloc[r], weights="linear", pairs=True) for r in rows[::-1])
        second = [kovrin.agreement_parts(y.iloc[r], given=first) for r in rows]
        fit = kovrin.conger_kappa(sum(second))
        assert numbers(fit) == numbers(kovrin.conger_kappa(y, weights="linear"))
        assert numbers(kovrin.light_kappa(sum(second[::-1]))) == numbers(kovrin.light_kappa(y, weights="linear"))
        if len(columns) == 2:
            assert numbers(kovrin.cohen_kappa(sum(second[::-1]))) == numbers(kovrin.cohen_kappa(y, weights="linear"))
    with pytest.raises(kovrin.NotApplicableError, match="each rater's own shares over all the items.*`given =`"):
        kovrin.conger_kappa(first)
    with pytest.raises(kovrin.InputError, match="covers 65 of the 100 items"):
        kovrin.conger_kappa(second[0] + second[1])
    with pytest.raises(kovrin.InputError, match="made with other `weights`"):
        kovrin.conger_kappa(sum(second), weights="quadratic")
    with pytest.raises(kovrin.NotApplicableError, match="serves Conger's and Cohen's kappa"):
        kovrin.fleiss_kappa(second[0])
    with pytest.raises(kovrin.InputError, match="fall in two partials"):
        second[1] + kovrin.agreement_parts(x[["a", "b"]].iloc[:3], given=first)
    with pytest.raises(kovrin.InputError, match="different first passes"):
        second[1] + kovrin.agreement_parts(x[["a", "b"]].iloc[:3], given=kovrin.agreement_parts(x[["a", "b"]]))
    with pytest.raises(kovrin.InputError, match="raters c that the first pass"):
        kovrin.agreement_parts(x[["a", "c"]].iloc[:3], given=first)
    with pytest.raises(kovrin.NotApplicableError, match="needs each item's terms"):
        fit.per_item["agreement"]
    with pytest.raises(kovrin.InputError, match="made with `min_shared = 1`"):
        kovrin.light_kappa(sum(second), min_shared=2)
    with pytest.raises(kovrin.InputError, match="`min_shared` cannot"):
        second[0] + kovrin.agreement_parts(x[["a", "b"]].iloc[25:60], given=first, min_shared=2)
    plain = kovrin.agreement_parts(x[["a", "b"]])
    for partial in (plain, kovrin.agreement_parts(x[["a", "b"]].iloc[:3], given=plain)):
        with pytest.raises(kovrin.NotApplicableError, match="first pass of each chunk with `pairs=True`"):
            kovrin.light_kappa(partial)
    with pytest.raises(kovrin.InputError, match="with and without `pairs=True`"):
        kovrin.agreement_parts(x.iloc[:5]) + kovrin.agreement_parts(x.iloc[5:10], pairs=True)
