"""Shared helpers: R's kovrin, installed in the repository's .lib/, run by Rscript."""

import os
import subprocess
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]


def run_r(code: str) -> list:
    """The lines R writes running code, with kovrin loaded from .lib/."""
    env = dict(os.environ, R_LIBS=str(ROOT / ".lib"), LC_ALL="C.UTF-8")
    done = subprocess.run(["Rscript", "-e", "suppressMessages(library(kovrin))", "-e", code], env=env,
                          capture_output=True, text=True, encoding="utf-8")
    assert done.returncode == 0, done.stderr
    return done.stdout.splitlines()


def from_r_number(text: str) -> float:
    """A double R wrote with sprintf("%a"), or NA."""
    return float("nan") if text in ("NA", "NaN") else float.fromhex(text)
