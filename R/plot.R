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
#'   when there are at most 40 items. With `TRUE` past 40 items, one item in k is
#'   named, so that the names stay apart.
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
  refuse_from_parts(x, "plot()")
  shares <- agreement_shares(x)
  if (is.null(shares)) {
    stopf("`x` (%s) has no agreement of pairs of ratings to plot; plot a coefficient over pairs of ratings of the same ratings instead, such as `plot(fleiss_kappa(ratings))`, or gwet_ac() or percent_agreement() with the same weights.", x$label)
  }
  items <- x$per_item
  rated <- !is.na(items$agreement)
  agreement <- items$agreement[rated]
  item_names <- as.character(items$item[rated])
  order <- order(agreement)
  agreement <- agreement[order]
  observed <- shares[["observed"]]
  chance <- shares[["chance"]]
  n <- length(agreement)
  if (is.null(labels)) labels <- n <= 40L
  shown <- if (labels) labelled_items(n) else integer()
  names_shown <- item_names[order][shown]
  old <- graphics::par(mar = c(item_axis_lines(names_shown), 4.1, 4.1, 1))
  on.exit(graphics::par(old))
  low <- min(0, agreement, chance, na.rm = TRUE)
  # Room above agreement 1 for the legend, which then covers no point.
  top <- 1 + 0.25 * (1 - low)
  below <- agreement < chance
  colours <- c(below = "firebrick", above = "steelblue4")
  arguments <- utils::modifyList(list(
    x = seq_len(n), y = agreement, type = "n", xlim = c(0.5, max(n, 1) + 0.5), ylim = c(low, top),
    xlab = "", ylab = "observed agreement", main = sprintf("%s %s", x$label, formatC(x$estimate, digits = 3, format = "f")),
    xaxt = "n", yaxt = "n"
  ), list(...))
  do.call(graphics::plot, arguments)
  graphics::axis(2, at = pretty(c(low, 1)), las = 1)
  graphics::segments(seq_len(n), chance, seq_len(n), agreement, col = ifelse(below, "firebrick", "grey60"))
  graphics::points(seq_len(n), agreement, pch = 19, col = colours[ifelse(below, "below", "above")])
  graphics::abline(h = chance, lty = 2, col = "firebrick")
  graphics::abline(h = observed, lty = 1, col = "steelblue4")
  if (labels) {
    graphics::axis(1, at = shown, labels = names_shown, las = 2, cex.axis = 0.7)
  } else {
    graphics::axis(1)
  }
  if (is.null(list(...)$xlab)) {
    what <- if (labels && length(shown) < n) sprintf(", one in %d named", shown[[2]] - shown[[1]]) else ""
    graphics::title(xlab = sprintf("%s, sorted by observed agreement%s", count_of(n, "item"), what),
                    line = graphics::par("mar")[[1]] - 1.3)
  }
  graphics::legend("top", bty = "n", ncol = 2, cex = 0.8, lty = c(1, 2, NA, NA), pch = c(NA, NA, 19, 19),
                   col = c("steelblue4", "firebrick", colours[["above"]], colours[["below"]]),
                   legend = c(sprintf("mean observed agreement %.3f", observed),
                              sprintf("chance agreement %.3f", chance),
                              "item at or above chance agreement", "item below chance agreement"))
  invisible(x)
}

# At most this many item names fit under the axis without running together.
max_item_labels <- 40L

# The sorted positions whose names are written: all, or every k-th from the first.
labelled_items <- function(n) {
  if (n <= max_item_labels) return(seq_len(n))
  seq(1L, n, by = ceiling(n / max_item_labels))
}

# Margin lines below the plot: the names written upright at 0.7 of the text size,
# then the axis title under them.
item_axis_lines <- function(names) {
  if (length(names) == 0L) return(4.1)
  max(4.1, 1.2 + 0.7 * 0.6 * max(nchar(names)) + 1.8)
}

#' @rdname agreement_summary
#' @param x An object of class `kovrin_agreement_summary`.
#' @export
plot.kovrin_agreement_summary <- function(x, ...) {
  # The benchmark bands are defined for chance-corrected coefficients: percent
  # agreement is drawn apart, below them.
  level <- attr(x, "level")
  raw <- startsWith(x$coefficient, "Percent agreement")
  x <- x[c(which(!raw), which(raw)), , drop = FALSE]
  raw <- sort(raw)
  rows <- nrow(x)
  y <- rev(seq_len(rows))
  limits <- range(0, 1, x$lower, x$estimate, na.rm = TRUE)
  old <- graphics::par(mar = c(if (any(raw)) 5 else 4.2, max(4, 0.4 * max(nchar(x$coefficient), 0) + 1), 4.6, 1))
  on.exit(graphics::par(old))
  arguments <- utils::modifyList(list(
    x = x$estimate, y = y, type = "n", xlim = limits, ylim = c(0.5, rows + 0.5), yaxt = "n",
    xlab = "", ylab = "", main = ""
  ), list(...))
  do.call(graphics::plot, arguments)
  if (is.null(list(...)$main)) graphics::title(main = "Agreement coefficients", line = 2.8)
  if (is.null(list(...)$xlab)) {
    graphics::title(xlab = sprintf("estimate and %s%% interval", format(100 * level, trim = TRUE)), line = 2.3)
  }
  kappa_rows <- sum(!raw)
  if (kappa_rows > 0L) draw_bands(limits, floor = rows - kappa_rows + 0.5, top = rows + 0.5)
  if (any(raw)) {
    graphics::abline(h = rows - kappa_rows + 0.5, col = "grey80")
    graphics::mtext("Percent agreement is not chance-corrected: no band applies.", side = 1, line = 3.5,
                    adj = 0, cex = 0.7, col = "grey40")
  }
  graphics::abline(v = 0, col = "grey40")
  colour <- ifelse(raw, "grey45", "steelblue4")
  graphics::segments(x$lower, y, x$upper, y, lwd = 2, col = colour)
  graphics::points(x$estimate, y, pch = 18, cex = 1.6, col = colour)
  graphics::axis(2, at = y, labels = x$coefficient, las = 1, cex.axis = 0.8, tick = FALSE)
  invisible(x)
}

# The Landis and Koch bands over the rows of chance-corrected coefficients, each
# named above the frame in its middle; names wider than their band alternate
# between two lines.
draw_bands <- function(limits, floor, top) {
  bounds <- benchmark_levels[["landis-koch"]]
  bounds <- bounds[bounds > -1]
  graphics::segments(bounds, floor, bounds, top, lty = 3, col = "grey70")
  upper <- c(1, utils::head(bounds, -1))
  cex <- 0.7
  wide <- any(graphics::strwidth(names(bounds), cex = cex) > upper - bounds)
  lines <- if (wide) rep(c(0.2, 0.9), length.out = length(bounds)) else rep(0.2, length(bounds))
  middles <- (bounds + upper) / 2
  graphics::mtext(names(bounds), side = 3, at = middles, line = lines, cex = cex, col = "grey40")
  graphics::mtext("Landis & Koch (1977) bands", side = 3, at = limits[[1]], adj = 0, line = if (wide) 1.7 else 1.1,
                  cex = cex, col = "grey40")
}
