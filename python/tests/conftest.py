"""Shared helpers: R's kovrin, installed in the repository's .lib/, run by Rscript."""

import os
import subprocess
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]

# What the cross-language test compared, for the closing note.
COMPARED = {"tables": 0, "calls": 0, "values": 0}


def pytest_terminal_summary(terminalreporter):
    if COMPARED["calls"]:
        terminalreporter.write_line(
            f"compared with R bit for bit: {COMPARED['tables']} tables, {COMPARED['calls']} calls, "
            f"{COMPARED['values']} values"
        )


def run_r(code: str) -> list:
    """The lines R writes running code, with kovrin loaded from .lib/."""
    env = dict(os.environ, R_LIBS=str(ROOT / ".lib"), LC_ALL="C.UTF-8")
    # From a file: Rscript cuts long -e expressions.
    with tempfile.NamedTemporaryFile("w", suffix=".R", encoding="utf-8", delete=False) as script:
        script.write("suppressMessages(library(kovrin))\n" + code)
    try:
        done = subprocess.run(["Rscript", script.name], env=env, capture_output=True, text=True, encoding="utf-8")
    finally:
        os.unlink(script.name)
    assert done.returncode == 0, done.stderr
    return done.stdout.splitlines()


def marked_sections(lines: list, first: str, second: str) -> list:
    """R's output split where it writes the markers "@first" (a new section) and "@second":
    one dict of the two parts' lines per section."""
    sections, current = [], first
    for line in lines:
        if line == f"@{first}":
            sections.append({first: [], second: []})
            current = first
        elif line == f"@{second}":
            current = second
        else:
            sections[-1][current].append(line)
    return sections


def from_r_number(text: str) -> float:
    """A double R wrote with sprintf("%a"), or NA."""
    return float("nan") if text in ("NA", "NaN") else float.fromhex(text)
