// The item bootstrap and the grouped jackknife of the agreement coefficient over
// subsets of raters and of Hubert's kappa (coefficients/agreement.h). A resample
// reweights each item's observed disagreement and counts its ratings (resample.h):
// Fleiss type, each rating adds 1 / (the item's ratings) to the pooled counts of the
// item's tuple length; Cohen type, 1 to its rater's counts of that length. The
// estimate 1 - mean(a) / mean(b) is then finished from those sums, chance from the
// held-value tables (chance/held.h) of the resample's shares, every sum in the order
// and the precision the package's R code has always summed it in (extended-precision
// accumulators, rounded to double), so that the replicates keep their bits. Nothing
// here knows R.
#ifndef KOVRIN_BOOTSTRAP_AGREEMENT_REPLICATES_H
#define KOVRIN_BOOTSTRAP_AGREEMENT_REPLICATES_H

#include <armadillo>

#include <cstdint>

#include "bootstrap/pooled_replicates.h"
#include "common/vocabulary.h"
#include "disagreement/disagreement.h"
#include "items/table.h"

namespace kovrin {

// A fit as its resampling reads it: codes (n x C, categories 1..q, missing_code where
// not rated), each item's observed disagreement (NaN where it has too few ratings)
// and number of ratings, the categories' values, the kind, the chance type (cohen
// set for the Cohen type) and the tuple length k, or with by_count set the length
// each item's number of ratings gives (k ignored).
struct AgreementResampling {
  TableView codes;
  arma::vec observed;
  arma::vec ratings;
  arma::vec values;
  DisagreementKind kind = 0;
  bool cohen = false;
  std::uint32_t k = 2;
  bool by_count = false;
};

// The estimate of one resample's sums (resample.h's layout: the observed sum, the
// paired items, the items, then the counts).
double agreement_of_sums(const AgreementResampling& fit, const double* sums, const StopCheck& stop);

// The replicates (one per column of streams) or, with jackknife set, the estimates
// without each group of jackknife_groups.h (weights 1); computed only where the cost
// stays within max_steps and max_bytes, else empty estimates and the cost says why.
// The same bits for every number of threads. Throws std::invalid_argument for shapes
// that do not match, codes outside 1..q, and as resample_sums() does.
PooledResamples agreement_resamples(const AgreementResampling& fit, const arma::mat& streams, bool jackknife,
                                    std::uint32_t threads, double max_steps, double max_bytes, StopCheck stop);

}  // namespace kovrin

#endif
