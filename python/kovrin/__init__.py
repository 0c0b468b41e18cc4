"""kovrin: chance-corrected agreement coefficients for many raters, on kovrin's C++ core."""

from ._errors import BudgetError, InputError, InputTypeError, KovrinError, NotApplicableError
from ._core import __version__

__all__ = ["BudgetError", "InputError", "InputTypeError", "KovrinError", "NotApplicableError", "__version__"]
