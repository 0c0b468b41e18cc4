"""kovrin's error classes, which mirror the R package's condition classes.

Every refusal names the argument to fix. ``InputError`` is also a ``ValueError`` and
``InputTypeError`` also a ``TypeError``, so code that catches the built-in classes
keeps working.
"""


class KovrinError(Exception):
    """Base class of every error kovrin raises."""


class InputError(KovrinError, ValueError):
    """An argument is wrong: a value out of range, ratings that are not ratings."""


class InputTypeError(InputError, TypeError):
    """An argument has the wrong type."""


class NotApplicableError(KovrinError, ValueError):
    """The coefficient does not apply to these data, whatever the other arguments."""


class BudgetError(KovrinError, RuntimeError):
    """The call would take more work than the work budget allows."""
