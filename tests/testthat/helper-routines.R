# Calls a registered routine through .Call with the symbol object that
# useDynLib(.registration = TRUE) binds under its registered name, as the package's
# own R code does (R then checks the argument count).
call_routine <- function(name, ...) {
  .Call(get(name, envir = asNamespace("kovrin")), ...)
}

format_bits <- function(x) {
  if (!is.numeric(x)) return(paste(deparse(x), collapse = " "))
  body <- paste(sprintf("%.17g", x), collapse = ", ")
  attrs <- attributes(x)
  if (is.null(attrs)) body else paste0(body, " with ", paste(deparse(attrs), collapse = " "))
}

# Bit-for-bit equality: values, -0 against +0, NaN payloads and attributes.
expect_bits <- function(object, expected, info = NULL) {
  ok <- identical(object, expected, num.eq = FALSE)
  expect(ok, sprintf("got %s, expected %s%s", format_bits(object), format_bits(expected),
                     if (is.null(info)) "" else paste0(" (", info, ")")))
  invisible(object)
}

# The condition a C++ exception becomes: its class vector whole, its message, the
# call element present and no native stack trace.
expect_cpp_error <- function(expr, class, message, info = NULL) {
  condition <- tryCatch({ expr; NULL }, error = function(e) e)
  label <- if (is.null(info)) "" else paste0(" (", info, ")")
  if (is.null(condition)) {
    expect(FALSE, paste0("no error was raised", label))
    return(invisible(NULL))
  }
  expect_identical(class(condition), c(class, "C++Error", "error", "condition"), info = info)
  expect_identical(conditionMessage(condition), message, info = info)
  expect_true("call" %in% names(unclass(condition)), info = info)
  expect_null(condition$cppstack, info = info)
  invisible(condition)
}

not_compatible <- function(type, target = "double") {
  sprintf("Not compatible with requested type: [type=%s; target=%s].", type, target)
}
