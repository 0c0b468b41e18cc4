# Armadillo configuration shared by every build that compiles the computations
# (the R package and the C++ tests): 32-bit indices, run-time checks on, errors
# thrown without printing, no warnings printed, BLAS on, LAPACK and OpenMP off.
ARMA_DEFINES = -DARMA_32BIT_WORD=1 -DARMA_USE_BLAS -DARMA_DONT_USE_LAPACK -DARMA_DONT_USE_OPENMP -DARMA_DONT_PRINT_EXCEPTIONS -DARMA_WARN_LEVEL=0
