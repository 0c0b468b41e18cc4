"""kovrin: chance-corrected agreement coefficients for many raters.

The same C++ core as the R package kovrin computes every number, so that both
languages give the same results to the last bit.
"""

from ._agreement import Agreement
from ._coefficients import (
    brennan_prediger, fleiss_kappa, gwet_ac, krippendorff_alpha, percent_agreement, scott_pi,
)
from ._core import __version__
from ._errors import BudgetError, InputError, InputTypeError, KovrinError, NotApplicableError
from ._ratings import DEFAULT_NA, Ratings
from ._threads import get_threads, set_threads
from ._parts import AgreementParts, agreement_parts, sum_parts
from ._classical import ICC, Concordance, icc, icc_table, kendall_w, sample_size_kappa
from ._kappas import cohen_kappa, conger_kappa, light_kappa
from ._summary import agreement_summary, benchmark_scale, format_summary
from ._subset_agreement import agreement, hubert_kappa
from ._marginal import Bangdiwala, MarginalHomogeneity, agreement_chart, bangdiwala_b, marginal_homogeneity
from ._classical import WithinTolerance
from ._sample_size import SampleSize, sample_size

__all__ = [
    "Agreement", "BudgetError", "DEFAULT_NA", "InputError", "InputTypeError", "KovrinError", "NotApplicableError",
    "Ratings", "__version__", "brennan_prediger", "fleiss_kappa", "get_threads", "gwet_ac", "krippendorff_alpha",
    "percent_agreement", "scott_pi", "set_threads",
    "AgreementParts", "agreement_parts", "sum_parts",
    "ICC", "Concordance", "icc", "icc_table", "kendall_w", "sample_size_kappa",
    "cohen_kappa", "conger_kappa", "light_kappa",
    "agreement_summary", "benchmark_scale", "format_summary",
    "agreement", "hubert_kappa",
    "Bangdiwala", "MarginalHomogeneity", "agreement_chart", "bangdiwala_b", "marginal_homogeneity",
    "WithinTolerance", "SampleSize", "sample_size",
]
