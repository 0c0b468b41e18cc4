"""Argument checks shared by kovrin's functions, each naming the argument it checks in
the R package's words ("`level` must be a single number between 0 and 1, not a
string.")."""

from __future__ import annotations

import math
import numbers
import os
import sys
import warnings
from typing import Any, Sequence

import numpy as np

from ._codes import CODES
from ._errors import InputError, InputTypeError, NotApplicableError

ALTERNATIVES = tuple(CODES["alternative"])


def describe_value(x: Any) -> str:
    """What a value is, in a few words, as the R package describes it."""
    import pandas as pd

    if x is None:
        return "`None`"
    if callable(x):
        return "a function"
    if isinstance(x, pd.DataFrame):
        return "a data frame"
    if isinstance(x, bool):
        return f"`{x}`"
    if isinstance(x, str):
        return "a string"
    if isinstance(x, numbers.Real):
        return "`NaN`" if math.isnan(x) else "a number"
    if isinstance(x, complex):
        return "a complex number"
    if isinstance(x, np.ndarray):
        if x.ndim == 2:
            return f"a {x.shape[0]} x {x.shape[1]} {x.dtype} array"
        return f"a {x.dtype} array of length {x.size}" if x.ndim == 1 else f"a {x.ndim}-D array"
    if isinstance(x, (list, tuple)):
        return f"a {type(x).__name__} of length {len(x)}" if len(x) else f"an empty {type(x).__name__}"
    return f"an object of class `{type(x).__name__}`"


def distinct_text(x: float) -> str:
    """The shortest text that gives back the same double."""
    return repr(float(x)) if isinstance(x, float) else str(x)


def must_be(name: str, what: str, passed: str) -> InputError:
    return InputError(f"`{name}` must be {what}, not {passed}.")


def is_number(x: Any) -> bool:
    return isinstance(x, numbers.Real) and not isinstance(x, bool) and not math.isnan(x)


def check_level(level: Any) -> float:
    what = "a single number between 0 and 1"
    if not is_number(level):
        raise InputTypeError(f"`level` must be {what}, not {describe_value(level)}.")
    if not 0 < level < 1:
        raise must_be("level", what, distinct_text(level))
    return float(level)


def check_population(population: Any) -> float:
    what = "a single positive number (inf for an infinite population)"
    if not is_number(population):
        raise InputTypeError(f"`population` must be {what}, not {describe_value(population)}.")
    if population <= 0:
        raise must_be("population", what, distinct_text(population))
    return float(population)


def check_inference(population: Any, level: Any, alternative: Any) -> tuple:
    """The arguments of a coefficient's inference, checked in this order; the alternative matched."""
    return check_population(population), check_level(level), match_choice(alternative, ALTERNATIVES, "alternative")


def match_choice(arg: Any, choices: Sequence[str], name: str) -> str:
    """One of choices, or a unique abbreviation of one."""
    quoted = ", ".join(f'"{c}"' for c in choices)
    if not isinstance(arg, str):
        raise InputTypeError(f"`{name}` must be one of {quoted}, not {describe_value(arg)}.")
    if arg in choices:
        return arg
    started = [c for c in choices if c.startswith(arg)] if arg else []
    if len(started) != 1:
        raise must_be(name, f"one of {quoted}", f'"{arg}"')
    return started[0]


def check_whole(x: Any, name: str, minimum: int) -> int:
    what = "a single whole number"
    if not is_number(x):
        raise InputTypeError(f"`{name}` must be {what}, not {describe_value(x)}.")
    if x != int(x):
        raise must_be(name, what, distinct_text(x))
    if abs(x) > INTEGER_MAX:
        raise must_be(name, f"a whole number of at most {INTEGER_MAX} in magnitude", f"{x:g}")
    if x < minimum:
        raise must_be(name, f"at least {minimum}", str(int(x)))
    return int(x)


# R's largest integer, which bounds whole-number arguments in both languages.
INTEGER_MAX = 2**31 - 1


def check_threads(threads: Any, name: str = "threads") -> int:
    return check_whole(threads, name, 1)


def check_missing_codes(na_values: Any) -> tuple:
    if isinstance(na_values, str) or not all(isinstance(v, str) for v in _iterable(na_values)):
        raise InputTypeError(
            "`na_values` must be a sequence of the strings that mean a missing rating; use `na_values=()` for none."
        )
    return tuple(na_values)


def _iterable(x: Any) -> list:
    try:
        return list(x)
    except TypeError:
        return [None]


def show_values(values: Sequence[Any]) -> str:
    """Up to five offending values, for messages that list what was wrong."""
    seen: list = []
    for v in values:
        if v not in seen:
            seen.append(v)
    shown = ", ".join(distinct_text(v) if isinstance(v, float) else str(v) for v in seen[:5])
    return shown + ", ..." if len(seen) > 5 else shown


def count_of(n: float, singular: str, plural: str | None = None) -> str:
    noun = singular if n == 1 else (plural or singular + "s")
    return f"{int(n) if float(n).is_integer() else n} {noun}"


def require_two_raters(n_raters: int) -> None:
    if n_raters < 2:
        raise NotApplicableError("`ratings` needs at least two raters with ratings.")


PACKAGE = os.path.dirname(os.path.abspath(__file__))


def warn(message: str) -> None:
    """A warning pointing at the caller's line outside kovrin, where R gives a message."""
    level, frame = 2, sys._getframe(1)
    while frame is not None and os.path.dirname(os.path.abspath(frame.f_code.co_filename)) == PACKAGE:
        level, frame = level + 1, frame.f_back
    warnings.warn(message, UserWarning, stacklevel=level)
