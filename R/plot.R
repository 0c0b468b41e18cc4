# Pictures of a coefficient, in base graphics.

#' Where disagreement comes from
#'
#' Draws each item's observed agreement, sorted, against the mean observed
#' agreement and the agreement expected by chance, which the coefficient compares:
#' the coefficient is the share of the distance from chance agreement to perfect
#' agreement that the observed agreement covers. Items far below the chance line
#' are the ones raters disagree on most.
#'
#' An item's observed agreement is one minus its observed disagreement over the
#' largest disagreement the ratings can have (see [summary.kovrin_agreement()]);
#' items with a single rating have none and are left out.
#'
#' @references
#' Fleiss, J. L. (1971). Measuring nominal scale agreement among many raters.
#' *Psychological Bulletin*, 76(5), 378--382.
#'
#' @param x An object of class `kovrin_agreement`.
#' @param labels Whether to write the items' names under their points; by default
#'   when there are at most 40 items.
#' @param ... Passed to [graphics::plot()] (for example `main`).
#' @return `x`, invisibly.
#' @examples
#' path <- system.file("extdata", "diagnoses.csv", package = "kovrin")
#' plot(fleiss_kappa(read.csv(path)[, -1]))
#' @export
plot.kovrin_agreement <- function(x, labels = NULL, ...) {
  if (!is.null(labels) && !isTRUE(labels) && !isFALSE(labels)) {
    stop_input_type(labels, "TRUE, FALSE or NULL (the default: labels for at most 40 items)", "labels")
  }
  shares <- agreement_shares(x)
  if (is.null(shares)) {
    stopf("`x` (%s) has no agreement of pairs of ratings to plot; plot a pairwise coefficient instead.", x$label)
  }
  items <- x$per_item
  rated <- !is.na(items$agreement)
  agreement <- items$agreement[rated]
  item_names <- as.character(items$item[rated])
  order <- order(agreement)
  agreement <- agreement[order]
  observed <- shares[["observed"]]
  chance <- shares[["chance"]]
  if (is.null(labels)) labels <- length(agreement) <= 40L
  n <- length(agreement)
  estimate <- formatC(x$estimate, digits = 3, format = "f")
  arguments <- utils::modifyList(list(
    x = seq_len(n), y = agreement, type = "n", xlim = c(0.5, max(n, 1) + 0.5), ylim = range(0, 1, agreement, chance, na.rm = TRUE),
    xlab = "", ylab = "observed agreement",
    main = sprintf("%s %s", x$label, estimate), xaxt = "n", las = 1
  ), list(...))
  do.call(graphics::plot, arguments)
  graphics::segments(seq_len(n), chance, seq_len(n), agreement, col = ifelse(agreement < chance, "firebrick", "grey60"))
  graphics::points(seq_len(n), agreement, pch = 19, col = ifelse(agreement < chance, "firebrick", "steelblue4"))
  graphics::abline(h = chance, lty = 2, col = "firebrick")
  graphics::abline(h = observed, lty = 1, col = "steelblue4")
  if (labels) {
    graphics::axis(1, at = seq_len(n), labels = item_names[order], las = 2, cex.axis = 0.7)
  } else {
    graphics::axis(1)
  }
  if (is.null(list(...)$xlab)) graphics::title(xlab = "items, sorted by observed agreement", line = if (labels) 3.2 else 2.5)
  graphics::legend("bottomright", bty = "n", lty = c(1, 2), col = c("steelblue4", "firebrick"),
                   legend = c(sprintf("mean observed agreement %.3f", observed),
                              sprintf("chance agreement %.3f", chance)))
  invisible(x)
}

#' @rdname agreement_summary
#' @param x An object of class `kovrin_agreement_summary`.
#' @export
plot.kovrin_agreement_summary <- function(x, ...) {
  rows <- nrow(x)
  y <- rev(seq_len(rows))
  limits <- range(0, 1, x$lower, x$estimate, na.rm = TRUE)
  old <- graphics::par(mar = c(4.5, max(4, 0.5 * max(nchar(x$coefficient), 0)), 3, 1))
  on.exit(graphics::par(old))
  arguments <- utils::modifyList(list(
    x = x$estimate, y = y, type = "n", xlim = limits, ylim = c(0.5, rows + 0.6), yaxt = "n",
    xlab = sprintf("estimate and %s%% interval", format(100 * attr(x, "level"), trim = TRUE)), ylab = "",
    main = "Agreement coefficients"
  ), list(...))
  do.call(graphics::plot, arguments)
  bounds <- benchmark_levels[["landis-koch"]]
  bounds <- bounds[bounds > -1]
  graphics::abline(v = bounds, lty = 3, col = "grey70")
  graphics::text(bounds, rows + 0.5, names(bounds), adj = c(-0.05, 1), cex = 0.7, col = "grey40")
  graphics::abline(v = 0, col = "grey40")
  graphics::segments(x$lower, y, x$upper, y, lwd = 2, col = "steelblue4")
  graphics::points(x$estimate, y, pch = 18, cex = 1.6, col = "steelblue4")
  graphics::axis(2, at = y, labels = x$coefficient, las = 1, cex.axis = 0.8, tick = FALSE)
  invisible(x)
}
