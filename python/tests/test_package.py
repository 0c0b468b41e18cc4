"""The package as installed: the R package's version, its type marker and data."""

import re
from pathlib import Path

import kovrin

from conftest import ROOT


def test_version_is_the_r_packages():
    description = (ROOT / "DESCRIPTION").read_text()
    assert kovrin.__version__ == re.search(r"^Version:\s*(\S+)", description, re.MULTILINE).group(1)


def test_typed_and_with_the_example_data():
    installed = Path(kovrin.__file__).parent
    assert (installed / "py.typed").exists()
    assert (installed / "data" / "diagnoses.csv").read_bytes() == (ROOT / "inst" / "extdata" / "diagnoses.csv").read_bytes()


def test_threads_setting():
    kovrin.set_threads(3)
    try:
        assert kovrin.get_threads() == 3
        assert kovrin.get_threads(2) == 2
    finally:
        kovrin.set_threads(None)
