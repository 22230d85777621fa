# shellcheck shell=bash
# wine.sh, sourced by the scripts that run the Windows builds under wine;
# run as `bash tools/wine.sh WHAT`, the same check alone, so that a make
# target fails before it builds anything (a skip is said by the script).
#
# wine_ready WHAT: returns 0 when wine is on PATH and a loader of it starts
# 64-bit programs, having chosen the loader of each target (wine_for);
# returns 1, saying that WHAT was skipped, when QUELMARIN_SKIP_WINE=1 asks
# for that; otherwise it says why wine cannot run WHAT, with the commands
# that install it, and ends the script with status 1. A missing wine is
# never a pass.
#
# The loaders. Debian's `wine` runs its 32-bit loader (LIB/wine, LIB being
# the lib/wine beside wine's bin folder) whenever wine32 is installed,
# which hands a 64-bit program on to the 64-bit one (LIB/wine64). A kernel
# that does not run 32-bit programs refuses the first with "Exec format
# error", 64-bit programs included; the 64-bit loader, started directly,
# still runs them. So win64 runs by `wine` where it starts, else by the
# 64-bit loader (LIB/wine64, or wine64 on PATH); win32 by `wine` only where
# the 32-bit loader starts (LIB/wine, or wine itself where wine keeps no
# loaders there). The machine is probed once per script.
#
# A 32-bit loader the kernel refuses is the machine's lack, not the code's:
# wine_for win32 is then empty, WINE32_WHY says why, and the scripts check
# what they can of the 32-bit build without running it. Only
# QUELMARIN_REQUIRE_WIN32=1 makes it a failure.
WINE64=
WINE32=
WINE32_WHY=
WINE_WHY=
WINE_KERNEL_WHY="this machine's kernel does not run 32-bit programs"

# wine_starts LOADER: LOADER --version ends 0; its output, or the reason it
# did not start, in WINE_OUT.
wine_starts() {
  WINE_OUT=$("$1" --version 2>&1)
}

wine_probe() {
  local wine lib loader wine_out
  WINE64='' WINE32='' WINE32_WHY='' WINE_WHY=''
  if ! wine=$(command -v wine); then
    WINE_WHY="wine is missing (not on PATH)"
    return
  fi
  lib=$(dirname "$(dirname "$wine")")/lib/wine
  if wine_starts wine; then
    WINE64=wine
  else
    wine_out=$(printf '%s' "$WINE_OUT" | head -3)
    for loader in "$lib/wine64" "$(command -v wine64 || true)"; do
      [ -n "$loader" ] && [ -x "$loader" ] && wine_starts "$loader" && { WINE64=$loader; break; }
    done
    if [ -z "$WINE64" ]; then
      WINE_WHY="wine is installed but does not start: $wine_out"
      return
    fi
  fi
  # The 32-bit loader: the one wine starts when wine32 is there.
  loader=wine
  [ -x "$lib/wine" ] && loader=$lib/wine
  if [ "$loader" != wine ] && ! wine_starts "$loader"; then
    wine_out=$(printf '%s' "$WINE_OUT" | head -3)
  elif [ "$WINE64" = wine ]; then
    WINE32=wine
    return
  fi
  case $wine_out in
    *"Exec format error"*) WINE32_WHY="$WINE_KERNEL_WHY ($loader: Exec format error)" ;;
    *) WINE32_WHY="wine's 32-bit loader does not start: $wine_out" ;;
  esac
}

# wine_for TARGET: the command that runs TARGET's programs (win64, win32),
# empty when this machine cannot run them.
wine_for() {
  case $1 in
    win64) echo "$WINE64" ;;
    win32) echo "$WINE32" ;;
  esac
}

# wine_env: the variables every start of the 64-bit loader by itself needs
# (as Debian's wine sets them when it has no 32-bit loader): WINELOADER, so
# that the programs wine starts for a program start by the same loader.
wine_env() {
  if [ -n "$WINE64" ] && [ "$WINE64" != wine ]; then
    export WINELOADER=$WINE64
  fi
}

# pe_check TARGET FILE: FILE is a Windows program of TARGET by its header
# (the target's objdump), as can be checked without running it; otherwise
# it says what FILE is.
pe_check() {
  local want arch out
  case $1 in
    win64) want=pei-x86-64 arch=x86_64 ;;
    win32) want=pei-i386 arch=i686 ;;
  esac
  if ! out=$("$arch-w64-mingw32-objdump" -f "$2" 2>&1); then
    echo "$2: $(printf '%s' "$out" | head -1)"
    return 1
  fi
  case $out in *"file format $want"*) return 0 ;; esac
  echo "$2: not a $1 program ($(printf '%s' "$out" | grep -o 'file format [^ ]*' || echo 'no file format'))"
  return 1
}

wine_ready() {
  local what=$1
  if [ "${QUELMARIN_SKIP_WINE:-}" = 1 ]; then
    echo "QUELMARIN_SKIP_WINE=1: skipped: $what under wine"
    return 1
  fi
  wine_probe
  if [ -n "$WINE_WHY" ] || { [ -z "$WINE32" ] && [ "${WINE32_WHY#"$WINE_KERNEL_WHY"}" = "$WINE32_WHY" ]; }; then
    {
      if [ -n "$WINE_WHY" ]; then
        echo "$WINE_WHY: cannot run $what under wine."
      else
        echo "$WINE32_WHY: cannot run $what for win32 under wine."
      fi
      "$(dirname "${BASH_SOURCE[0]}")/deps.sh" --hint wine
      echo "or set QUELMARIN_SKIP_WINE=1 to skip what needs wine."
    } >&2
    exit 1
  fi
  if [ -z "$WINE32" ] && [ "${QUELMARIN_REQUIRE_WIN32:-}" = 1 ]; then
    echo "$WINE32_WHY: cannot run $what for win32 under wine, which QUELMARIN_REQUIRE_WIN32=1 requires." >&2
    exit 1
  fi
  wine_env
  return 0
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  wine_ready "$1" >/dev/null || true
fi
