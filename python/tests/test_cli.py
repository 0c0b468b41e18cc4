"""``python -m kovrin FILE`` prints what the functions give for every shape and
option, and refuses with one line and a non-zero status, never a traceback."""

import json
import subprocess
import sys
import warnings

import pandas as pd
import pytest

import kovrin
from kovrin._cli import main
from kovrin._data import example_path

DIAGNOSES = str(example_path("diagnoses.csv"))
RAW4 = str(example_path("cac-raw4raters.csv"))


def run(capsys, *argv):
    status = main([*argv])
    out, err = capsys.readouterr()
    return status, out, err


def quietly(call):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return call()


@pytest.fixture(scope="module")
def long_file(tmp_path_factory):
    wide = pd.read_csv(DIAGNOSES)
    long = wide.melt(id_vars="patient", var_name="who", value_name="diagnosis")
    path = tmp_path_factory.mktemp("cli") / "long.csv"
    long.to_csv(path, index=False)
    return str(path)


def test_the_summary_is_agreement_summary(capsys):
    status, out, _ = run(capsys, DIAGNOSES, "--items", "patient", "--level", "0.9")
    expected = kovrin.agreement_summary(pd.read_csv(DIAGNOSES), items="patient", level=0.9)
    assert status == 0 and out == kovrin.format_summary(expected) + "\n"
    status, again, _ = run(capsys, DIAGNOSES, "--all", "--items", "patient", "--level", "0.9")
    assert again == out


@pytest.mark.parametrize("argv, call", [
    (["--coefficient", "krippendorff_alpha", "--metric", "ordinal"],
     lambda: kovrin.krippendorff_alpha(pd.read_csv(RAW4), "ordinal")),
    (["--coefficient", "gwet_ac", "--weights", "quadratic", "--level", "0.8"],
     lambda: kovrin.gwet_ac(pd.read_csv(RAW4), weights="quadratic", level=0.8)),
    (["--coefficient", "light_kappa"], lambda: kovrin.light_kappa(pd.read_csv(RAW4))),
])
def test_one_coefficient_as_text_and_json(capsys, argv, call):
    fit = quietly(call)
    status, out, err = run(capsys, RAW4, *argv)
    assert status == 0 and out == fit.summary() + "\n"
    # Blank cells are read as missing ratings, as kovrin's own codes say, and told once.
    assert 'Read 7 ratings as missing: 7 "" (blank).' in err
    status, out, _ = run(capsys, RAW4, *argv, "--json")
    record = json.loads(out)
    assert status == 0 and record["label"] == fit.label
    assert (record["estimate"], record["se"], tuple(record["ci"])) == (fit.estimate, fit.se, fit.ci)


def test_the_other_shapes(capsys, long_file, tmp_path):
    wide = quietly(lambda: kovrin.fleiss_kappa(pd.read_csv(DIAGNOSES), items="patient"))
    status, out, _ = run(capsys, long_file, "--long", "patient,who,diagnosis", "--coefficient", "fleiss_kappa",
                         "--json")
    assert status == 0 and json.loads(out)["estimate"] == wide.estimate
    counts = pd.read_csv(example_path("counts-dist4cat.csv"))
    status, out, _ = run(capsys, str(example_path("counts-dist4cat.csv")), "--counts", "--json")
    rows = json.loads(out)["coefficients"]
    assert status == 0 and rows[0]["estimate"] == kovrin.percent_agreement(kovrin.Ratings.from_counts(counts)).estimate
    table = pd.read_csv(example_path("table-diagnosis-4x4.csv"), index_col=0)
    status, out, _ = run(capsys, str(example_path("table-diagnosis-4x4.csv")), "--table", "--coefficient",
                         "cohen_kappa", "--weights", "none")
    assert status == 0 and out == kovrin.cohen_kappa(kovrin.Ratings.from_table(table)).summary() + "\n"


@pytest.mark.parametrize("argv, status, words", [
    (["missing.csv"], 1, "No such file or directory"),
    ([DIAGNOSES, "--coefficient", "kappa"], 2, "invalid choice: 'kappa'"),
    ([DIAGNOSES, "--items", "patient", "--level", "2"], 1, "`level` must be a single number between 0 and 1, not 2.0."),
    ([DIAGNOSES, "--items", "patient", "--coefficient", "scott_pi"], 1, "must have two raters for Scott's pi, not 6"),
    ([DIAGNOSES, "--items", "patient", "--weights", "linear"], 1, "needs a numeric or ordinal scale"),
    ([RAW4, "--metric", "interval"], 1, "--metric applies to --coefficient krippendorff_alpha alone"),
    ([RAW4, "--long", "a,b"], 1, "--long takes three column names"),
    ([RAW4, "--counts", "--table"], 2, "not allowed with argument"),
])
def test_refusals_are_one_line(argv, status, words):
    done = subprocess.run([sys.executable, "-m", "kovrin", *argv], capture_output=True, text=True)
    assert done.returncode == status
    assert done.stdout == "" and "Traceback" not in done.stderr
    last = done.stderr.splitlines()[-1]
    assert last.startswith("python -m kovrin: ") and words in last
