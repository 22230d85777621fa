#!/usr/bin/env bash
# links_test.sh: the link check itself finds what is broken in a small page
# (a missing file, a missing heading, a missing picture) and nothing else:
# not a heading's own anchor, a link into another page's heading, nor text
# in code that only looks like a link.
here=$(cd "$(dirname "$0")" && pwd)
cd "$here" || exit 1
out=$(python3 links.py broken/pagina.md)
rc=$?
want="broken/pagina.md:9: no-existe.md: no file broken/no-existe.md
broken/pagina.md:9: otra.md#ninguna: no heading 'ninguna' in broken/otra.md
broken/pagina.md:9: falta.svg: no file broken/falta.svg"
[ "$rc" = 1 ] || { echo "FAIL: status $rc, not 1"; exit 1; }
[ "$out" = "$want" ] || { printf 'FAIL: reported\n%s\nexpected\n%s\n' "$out" "$want"; exit 1; }
echo "links check: the three broken links found, nothing else"
