"""The example data the R package ships (its inst/extdata), installed with kovrin."""

from pathlib import Path

DATA = Path(__file__).resolve().parent / "data"


def example_path(name: str) -> Path:
    """The path of an example file, such as "diagnoses.csv"."""
    return DATA / name
