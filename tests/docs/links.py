#!/usr/bin/env python3
"""links.py [--max-readme N] FILE...: every relative link and picture of the
Markdown FILEs leads somewhere: the file exists and, for FILE#PART, PART is
one of its headings as a Markdown viewer names it. Links inside code (an
indented block, a fenced one, backticks) are text, not links. Prints each
broken link with its file and line, and fails if there is one; with
--max-readme, also if README.md is longer than N lines. A FILE holding a *
is a pattern."""
import glob
import os
import re
import sys

LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")


def slug(heading):
    # A heading's anchor: lower case, code marks and punctuation dropped,
    # blanks made hyphens; letters of any alphabet kept.
    text = heading.strip().lower().replace("`", "")
    text = "".join(c for c in text if c.isalnum() or c in " -_")
    return text.replace(" ", "-")


def prose_lines(path):
    """(number, line) of each line outside code blocks."""
    fenced = False
    previous_blank = True
    in_indented = False
    for number, line in enumerate(open(path, encoding="utf-8").read().split("\n"), 1):
        if line.lstrip().startswith("```"):
            fenced = not fenced
            continue
        if fenced:
            continue
        if line.startswith("    ") and (previous_blank or in_indented):
            in_indented = True
            continue
        in_indented = in_indented and line.strip() == ""
        previous_blank = line.strip() == ""
        yield number, line


def anchors(path):
    # Each heading's anchor; a repeated one gets -1, -2, ... after it.
    seen = {}
    out = set()
    for _, line in prose_lines(path):
        m = re.match(r"#{1,6}\s+(.*?)\s*#*\s*$", line)
        if m:
            base = slug(m.group(1))
            n = seen.get(base, 0)
            out.add(base if n == 0 else f"{base}-{n}")
            seen[base] = n + 1
    return out


def main(argv):
    max_readme = None
    if len(argv) > 1 and argv[0] == "--max-readme":
        max_readme = int(argv[1])
        argv = argv[2:]
    broken = []
    paths = [p for a in argv for p in (sorted(glob.glob(a)) if "*" in a else [a])]
    for path in paths:
        here = os.path.dirname(path)
        for number, line in prose_lines(path):
            for target in LINK.findall(re.sub(r"`[^`]*`", "``", line)):
                if re.match(r"[a-z][a-z0-9+.-]*:", target):
                    continue  # a URL: not ours to follow
                name, _, part = target.partition("#")
                file = os.path.normpath(os.path.join(here, name)) if name else path
                if not os.path.exists(file):
                    broken.append(f"{path}:{number}: {target}: no file {file}")
                elif part and file.endswith(".md") and part not in anchors(file):
                    broken.append(f"{path}:{number}: {target}: no heading '{part}' in {file}")
        if max_readme is not None and os.path.basename(path) == "README.md":
            count = open(path, encoding="utf-8").read().count("\n")
            if count > max_readme:
                broken.append(f"{path}: {count} lines, more than {max_readme}")
    for b in broken:
        print(b)
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
