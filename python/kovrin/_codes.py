"""The codes by which the core's choices are selected, read from the core once.

CODES[choice][name] is the code of that name (CODES["alternative"]["less"]), each
choice's names in code order; the names are the R package's own words.
"""

from . import _core

CODES = _core.code_tables()
