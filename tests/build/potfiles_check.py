#!/usr/bin/env python3
"""po/POTFILES names exactly the source files whose texts go into the catalogue: every file under
src/ that hands a literal to tr, trn or N_, and the launcher entry and description in data/.

    potfiles_check.py ROOT            fails, listing the differences, when POTFILES is out of date
    potfiles_check.py ROOT --write    writes POTFILES anew"""

import os
import re
import sys

# A literal handed to one of the catalogue's keywords, as xgettext sees it.
MARKED = re.compile(r'(?<![\w.])(?:text::)?(?:tr|trn|N_)\(\s*(?:N_\(\s*)?"')
SOURCES = (".cpp", ".h")
DATA = ["data/org.vantu.Vantu.desktop", "data/org.vantu.Vantu.metainfo.xml.in"]
HEADER = "# The files whose texts go into the catalogue; tests/build/potfiles_check.py keeps it current.\n"


def expected(root):
    found = []
    for directory, _, names in os.walk(os.path.join(root, "src")):
        for name in names:
            if not name.endswith(SOURCES):
                continue
            path = os.path.join(directory, name)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            if MARKED.search(text):
                found.append(os.path.relpath(path, root))
    return sorted(found) + DATA


def listed(root):
    with open(os.path.join(root, "po", "POTFILES"), encoding="utf-8") as f:
        return [line.strip() for line in f if line.strip() and not line.startswith("#")]


def main(root, write=False):
    want = expected(root)
    if write:
        with open(os.path.join(root, "po", "POTFILES"), "w", encoding="utf-8") as f:
            f.write(HEADER + "".join(path + "\n" for path in want))
        return 0
    have = listed(root)
    missing = [path for path in want if path not in have]
    stale = [path for path in have if path not in want]
    for path in missing:
        print(f"po/POTFILES lacks {path}, which has texts for the catalogue")
    for path in stale:
        print(f"po/POTFILES lists {path}, which has no texts for the catalogue")
    if missing or stale:
        print("Write it anew with: tests/build/potfiles_check.py . --write")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], "--write" in sys.argv[2:]))
