# shellcheck shell=bash
# wine.sh, sourced by the scripts that run the Windows builds under wine;
# run as `bash tools/wine.sh WHAT`, the same check alone, so that a make
# target fails before it builds anything (a skip is said by the script).
#
# wine_ready WHAT: returns 0 when wine is on PATH and starts; returns 1,
# saying that WHAT was skipped, when QUELMARIN_SKIP_WINE=1 asks for that;
# otherwise it says why wine cannot run WHAT, with the commands that install
# it, and ends the script with status 1. A missing wine is never a pass.
wine_ready() {
  local what=$1 why out
  if [ "${QUELMARIN_SKIP_WINE:-}" = 1 ]; then
    echo "QUELMARIN_SKIP_WINE=1: skipped: $what under wine"
    return 1
  fi
  if ! command -v wine >/dev/null; then
    why="wine is missing (not on PATH)"
  elif ! out=$(wine --version 2>&1); then
    why="wine is installed but does not start: $(printf '%s' "$out" | head -3)"
  else
    return 0
  fi
  {
    echo "$why: cannot run $what under wine."
    "$(dirname "${BASH_SOURCE[0]}")/deps.sh" --hint wine
    echo "or set QUELMARIN_SKIP_WINE=1 to skip what needs wine."
  } >&2
  exit 1
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  wine_ready "$1" >/dev/null || true
fi
