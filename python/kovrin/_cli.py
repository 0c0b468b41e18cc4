"""The command line, for people who use neither language: ``python -m kovrin FILE``
prints every coefficient that applies to the ratings in a CSV file, or one
coefficient's summary. A refusal is one line on standard error and a non-zero exit
status, never a traceback."""

from __future__ import annotations

import argparse
import json
import math
import sys
import warnings
from typing import Any, Optional, Sequence

import pandas as pd

from ._agreement import Agreement
from ._ratings import DEFAULT_NA, Ratings
from ._summary import COEFFICIENTS, agreement_summary, format_summary

PROGRAM = "python -m kovrin"

# Exit statuses: a refusal of the data or the arguments' values, and a command line
# that does not parse.
REFUSED, USAGE = 1, 2


class OneLineParser(argparse.ArgumentParser):
    """Usage errors as one line, as every other refusal."""

    def error(self, message: str) -> None:  # type: ignore[override]
        self.exit(USAGE, f"{self.prog}: {message} (see --help)\n")


def parser() -> argparse.ArgumentParser:
    p = OneLineParser(
        prog=PROGRAM,
        description="Chance-corrected agreement of raters, from a CSV file with one row per item and one column "
                    "per rater (or the shapes --long, --counts and --table name). By default prints every "
                    "coefficient that applies; blank cells and the codes " + ", ".join(f'"{c}"' for c in DEFAULT_NA)
                    + " are missing ratings.",
    )
    p.add_argument("file", help="the CSV file of ratings")
    which = p.add_mutually_exclusive_group()
    which.add_argument("--all", action="store_true", help="every coefficient that applies (the default)")
    which.add_argument("--coefficient", metavar="NAME", choices=[e.name for e in COEFFICIENTS],
                       help="one coefficient's summary: " + ", ".join(e.name for e in COEFFICIENTS))
    shape = p.add_mutually_exclusive_group()
    shape.add_argument("--long", metavar="ITEM,RATER,RATING",
                       help="one row per rating: the columns naming its item, its rater and the rating")
    shape.add_argument("--counts", action="store_true", help="one row per item, one column of counts per category")
    shape.add_argument("--table", action="store_true",
                       help="two raters' contingency table: the first column the first rater's categories")
    p.add_argument("--weights", metavar="NAME", help="the weighting, such as linear or quadratic")
    p.add_argument("--metric", metavar="NAME", help="Krippendorff's alpha's metric: nominal, ordinal, interval, ratio")
    p.add_argument("--items", metavar="COLUMN", help="the column that labels the items")
    p.add_argument("--level", type=float, default=0.95, help="the confidence level (default 0.95)")
    p.add_argument("--json", action="store_true", help="print JSON instead of text")
    return p


class Refusal(Exception):
    """A command line that parses but cannot be carried out."""


def read_ratings(args: argparse.Namespace) -> Any:
    # Blank cells stay strings, so that kovrin's own codes decide what is missing.
    frame = pd.read_csv(args.file, keep_default_na=False, index_col=0 if args.table else None)
    if args.long is not None:
        columns = args.long.split(",")
        if len(columns) != 3:
            raise Refusal(f"--long takes three column names, ITEM,RATER,RATING, not {args.long!r}.")
        return Ratings.from_long(frame, *columns)
    if args.counts:
        return Ratings.from_counts(frame.set_index(args.items) if args.items else frame)
    if args.table:
        return Ratings.from_table(frame)
    return Ratings(frame, items=args.items)


def check_arguments(args: argparse.Namespace) -> None:
    if args.items is not None and (args.long is not None or args.table):
        raise Refusal("--items applies to one row per item (the default shape, or --counts), not to --long or --table.")
    if args.metric is not None and args.coefficient != "krippendorff_alpha":
        raise Refusal("--metric applies to --coefficient krippendorff_alpha alone; use --weights for the others.")


def options(args: argparse.Namespace) -> dict:
    given = {"level": args.level}
    if args.weights is not None:
        given["weights"] = args.weights
    if args.metric is not None:
        given["metric"] = args.metric
    return given


def plain(value: Any) -> Any:
    """JSON's null for NaN, plain numbers for numpy's."""
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    if hasattr(value, "item"):
        value = value.item()
    return None if isinstance(value, float) and math.isnan(value) else value


def fit_record(fit: Agreement) -> dict:
    fields = ("label", "estimate", "se", "ci", "p_value", "alternative", "level", "df", "n_items", "n_raters",
              "n_ratings", "n_missing", "observed", "chance", "method")
    record = {name: plain(getattr(fit, name)) for name in fields}
    record["benchmark"] = fit.benchmark().attrs["level"]
    return record


def summary_record(summary: pd.DataFrame) -> dict:
    rows = [{column: plain(value) for column, value in row.items()} for row in summary.to_dict("records")]
    return {"coefficients": rows, "level": summary.attrs["level"], "alternative": summary.attrs["alternative"],
            "skipped": summary.attrs["skipped"]}


def run(args: argparse.Namespace) -> str:
    check_arguments(args)
    ratings = read_ratings(args)
    if args.coefficient is not None:
        fit = getattr(sys.modules[__package__], args.coefficient)(ratings, **options(args))
        return json.dumps(fit_record(fit), indent=2) if args.json else fit.summary()
    summary = agreement_summary(ratings, **options(args))
    return json.dumps(summary_record(summary), indent=2) if args.json else format_summary(summary)


def say(message: Any) -> None:
    print(f"{PROGRAM}: {' '.join(str(message).split())}", file=sys.stderr)


def main(argv: Optional[Sequence[str]] = None) -> int:
    args = parser().parse_args(argv)
    # What R says as messages comes as one line each on standard error.
    with warnings.catch_warnings():
        warnings.simplefilter("always")
        warnings.showwarning = lambda message, *_, **__: say(message)
        try:
            print(run(args))
        except KeyboardInterrupt:
            say("interrupted")
            return 130
        except (Refusal, ValueError, TypeError, OSError, RuntimeError, pd.errors.ParserError) as refusal:
            say(refusal)
            return REFUSED
    return 0
