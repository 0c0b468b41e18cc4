"""``python -m kovrin FILE``: see kovrin._cli."""

import sys

from ._cli import main

sys.exit(main())
