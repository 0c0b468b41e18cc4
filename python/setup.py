"""Builds kovrin._core from the C++ core in ../src, compiled as the R package compiles it.

The core's sources are the objects that src/Makevars lists (its R interface left out),
Armadillo is RcppArmadillo's with the ARMA_DEFINES of src/Makevars.common, and the
flags and BLAS are those R reports, so that both bindings run the same arithmetic.
The version is the R package's, from DESCRIPTION.
"""

import os
import re
import shlex
import subprocess
from pathlib import Path

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
from setuptools import setup
from setuptools.command.build_py import build_py

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
SRC = ROOT / "src"


def make_variable(path: Path, name: str) -> str:
    """The value of a make variable, its continuation lines joined."""
    text = path.read_text().replace("\\\n", " ")
    match = re.search(rf"^{name}\s*=(.*)$", text, re.MULTILINE)
    if match is None:
        raise RuntimeError(f"{name} not found in {path}")
    return match.group(1).strip()


def core_sources() -> list:
    objects = make_variable(SRC / "Makevars", "OBJECTS").split()
    return [relative(SRC / o.replace(".o", ".cpp")) for o in objects if not o.startswith("interface/")]


def relative(path: Path) -> str:
    """setuptools takes sources only as paths relative to this directory."""
    return os.path.relpath(path, HERE)


def headers() -> list:
    """Every header the extension may include: a change to any rebuilds it."""
    return sorted(relative(h) for h in list(SRC.rglob("*.h")) + list((HERE / "src").glob("*.h")))


def r_output(*args: str) -> str:
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout.strip()


def r_config(name: str) -> list:
    return shlex.split(r_output("R", "CMD", "config", name))


def version() -> str:
    return re.search(r"^Version:\s*(\S+)", (ROOT / "DESCRIPTION").read_text(), re.MULTILINE).group(1)


# setup.cfg puts the build under the repository's .build/python, which must exist.
(ROOT / ".build" / "python").mkdir(parents=True, exist_ok=True)

armadillo = r_output("Rscript", "-e", "cat(system.file('include', package = 'RcppArmadillo'))")
if not (Path(armadillo) / "armadillo").exists():
    raise RuntimeError("Armadillo headers of RcppArmadillo not found")

# Debug information changes no arithmetic and would only swell the module; NDEBUG,
# which Python's own flags define, is undone as R never defines it.
optimisation = [flag for flag in r_config("CXXFLAGS") if flag != "-g"]
if any("fast-math" in flag for flag in optimisation):
    raise RuntimeError("R's CXXFLAGS hold -ffast-math, which the core must not be compiled with")

core = Pybind11Extension(
    "kovrin._core",
    sources=["src/module.cpp"] + core_sources(),
    depends=headers() + [relative(SRC / "Makevars"), relative(SRC / "Makevars.common")],
    include_dirs=[str(SRC), str(HERE / "src")],
    extra_compile_args=["-std=gnu++17", "-UNDEBUG"] + shlex.split(make_variable(SRC / "Makevars.common", "ARMA_DEFINES"))
    + optimisation + ["-isystem", armadillo],
    extra_link_args=r_config("BLAS_LIBS"),
    define_macros=[("KOVRIN_VERSION", f'"{version()}"')],
)

class with_data(build_py):
    """The R package's example data (inst/extdata) go into kovrin/data, not copied in the tree."""

    def run(self):
        super().run()
        target = Path(self.build_lib) / "kovrin" / "data"
        target.mkdir(parents=True, exist_ok=True)
        for csv in (ROOT / "inst" / "extdata").glob("*.csv"):
            self.copy_file(str(csv), str(target / csv.name))


ParallelCompile("NPY_NUM_BUILD_JOBS", default=4).install()
setup(version=version(), ext_modules=[core], cmdclass={"build_py": with_data})
