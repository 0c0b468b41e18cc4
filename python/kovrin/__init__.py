"""kovrin: chance-corrected agreement coefficients for many raters.

The same C++ core as the R package kovrin computes every number, so that both
languages give the same results to the last bit.
"""

from ._agreement import Agreement
from ._core import __version__
from ._errors import BudgetError, InputError, InputTypeError, KovrinError, NotApplicableError
from ._ratings import DEFAULT_NA, Ratings

__all__ = [
    "Agreement", "BudgetError", "DEFAULT_NA", "InputError", "InputTypeError", "KovrinError", "NotApplicableError",
    "Ratings", "__version__",
]
