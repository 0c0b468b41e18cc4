"""The demonstration of ``./scripts/demo``, in Python: ``python -m kovrin.demo``.

Fleiss' (1971) diagnoses of 30 patients, each made by 6 of a pool of psychiatrists:
the columns are positions, not the same raters, so Fleiss' kappa, whose chance
agreement comes from the pooled shares, is the coefficient that fits.
"""

import warnings

import pandas as pd

import kovrin
from kovrin._data import example_path


def main() -> None:
    diagnoses = pd.read_csv(example_path("diagnoses.csv"))
    fit = kovrin.fleiss_kappa(diagnoses, items="patient")
    print(f"kovrin {kovrin.__version__} for Python, on the same core as R\n")
    print(fit.summary())

    print("\nThe same data as the counts Fleiss printed:")
    raters = diagnoses.drop(columns="patient")
    counts = raters.apply(lambda row: row.value_counts(), axis=1).fillna(0).astype(int)
    print(kovrin.fleiss_kappa(kovrin.Ratings.from_counts(counts)))

    print("\nPatients with the least observed agreement:")
    print(fit.per_item.sort_values("agreement")[["agreement", "chance_agreement"]].head(5).round(3))

    print("\nFour raters scoring ten subjects, quadratic weights, every coefficient that applies:")
    scores = pd.read_csv(example_path("x-raw10x4.csv"))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        print(kovrin.format_summary(kovrin.agreement_summary(scores, weights="quadratic", items="subject")))


if __name__ == "__main__":
    main()
