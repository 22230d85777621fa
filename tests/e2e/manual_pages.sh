#!/usr/bin/env bash
# The manual pages: one for each program, well-formed for mandoc, and naming
# every option the program's -h lists.
. "$(dirname "$0")/lib.sh"
MAN=$(cd "$(dirname "$0")/../../man" && pwd)
command -v mandoc >/dev/null || { echo "FAIL: mandoc missing (make test installs it)" >&2; exit 1; }

for exe in "$@"; do
  case $exe in /*) ;; *) exe=$PWD/$exe ;; esac
  name=$(basename "$exe")
  page=$MAN/$name.1
  if [ ! -f "$page" ]; then fail "$name: no manual page man/$name.1"; continue; fi
  lint=$(mandoc -Tlint -Wwarning "$page" 2>&1)
  check "$name: mandoc finds nothing to warn about" "" "$lint"
  # The page's words, without roff's font changes and dash escapes.
  text=$(sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' "$page")
  # -h in an empty directory with nothing on standard input: a program that
  # takes no options runs as usual there and lists none.
  d=$(fresh "$name")
  help=$(cd "$d" && timeout 20 "$exe" -h </dev/null 2>/dev/null)
  options=$(grep -oE '(^|[][ ,|(])--?[A-Za-z][-A-Za-z]*' <<<"$help" | sed 's/^[][ ,|(]//' | sort -u)
  for option in $options; do
    if grep -qE -- "(^|[^-A-Za-z])$option([^-A-Za-z]|$)" <<<"$text"; then pass
    else fail "$name: -h lists $option, which its page does not name"; fi
  done
done
finish
