#!/usr/bin/env bash
# The layers of ARCHITECTURE.md, checked on the sources: the companion and
# the sweep include no header of the runtime; the model and the process entry only
# its public header; inside the runtime only the platform tables' own files,
# inside the companion only its file handling's, and inside the sweep only
# its runner's, include the system's descriptor headers; every module's own
# header comes first in its file; and the runtime's and the sweep's modules
# include only modules below them in the map's tables, which name them all,
# bottom to top.
set -u
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top" || exit 2
fails=0
checked=0
fail() { echo "FAIL: $*" >&2; fails=$((fails + 1)); }

io_headers=$(for h in src/io/*.h src/io/include/*.h; do basename "$h"; done)
# includes FILE: the quoted headers FILE includes, one per line
includes() { sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$1"; }
# system_includes FILE: the lines where FILE includes a descriptor header
system_includes() {
  grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(unistd\.h|fcntl\.h|sys/stat\.h|sys/file\.h|io\.h|windows\.h)>' "$1"
}

for f in src/plot/*.cpp src/plot/*.h; do
  checked=$((checked + 1))
  for h in $(includes "$f"); do
    grep -qx "$h" <<<"$io_headers" && fail "$f includes the runtime's $h"
  done
  case $(basename "$f") in files_*.cpp) continue ;; esac
  bad=$(system_includes "$f")
  [ -n "$bad" ] && fail "$f includes a descriptor header outside the file handling: $bad"
done
# The sweep runs the program and reads what it wrote, as the companion does;
# only its runner, one file per system, reaches the system.
for f in src/sweep/*.cpp src/sweep/*.h; do
  checked=$((checked + 1))
  for h in $(includes "$f"); do
    grep -qx "$h" <<<"$io_headers" && fail "$f includes the runtime's $h"
  done
  case $(basename "$f") in runner_*.cpp) continue ;; esac
  bad=$(system_includes "$f")
  [ -n "$bad" ] && fail "$f includes a descriptor header outside the runner: $bad"
done
for f in src/model/* src/main/*; do
  checked=$((checked + 1))
  for h in $(includes "$f"); do
    [ "$h" != runtime.h ] && grep -qx "$h" <<<"$io_headers" &&
      fail "$f includes $h; the runtime is seen through runtime.h only"
  done
done
for f in src/io/*.cpp src/io/*.h; do
  case $(basename "$f") in platform*.cpp) continue ;; esac
  checked=$((checked + 1))
  bad=$(system_includes "$f")
  [ -n "$bad" ] && fail "$f includes a descriptor header outside the platform table: $bad"
done
for f in src/io/*.cpp src/model/*.cpp src/plot/*.cpp src/sweep/*.cpp src/conv/*.cpp; do
  own=$(basename "${f%.cpp}").h
  case $own in  # one module of several files, one per system or per build
    platform_*.h) own=platform.h ;;
    files_*.h) own=files.h ;;
    runner_*.h) own=runner.h ;;
    render_*.h) own=render.h ;;
    numconv_*.h) own=numconv.h ;;
  esac
  checked=$((checked + 1))
  [ -f "$(dirname "$f")/$own" ] || { [ "$(basename "$f")" = main.cpp ] && continue; fail "$f has no header of its own"; continue; }
  first=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]\([^">]*\)[">].*/\1/p' "$f" | head -1)
  [ "$first" = "$own" ] || fail "$f includes $first first, not its own $own"
done

# The modules of the map's table under the heading $1, bottom to top.
table_modules() {
  awk -v heading="$1" '$0 == heading { p = 1; next } p && /^## / { exit }
    p && /^\| `[a-z_]+` \|/ { split($0, f, "`"); print f[2] }' ARCHITECTURE.md
}
# module FILE: the module a file belongs to (one of several files per system
# or build counts as its module).
module() {
  local m
  m=$(basename "${1%.*}")
  case $m in platform_* | runner_*) m=${m%%_*} ;; esac
  echo "$m"
}
# order DIR HEADING ALLOWED: every file of DIR is a module of the table, and
# includes the headers of DIR only of its own module or of one below it;
# ALLOWED names the one include against the order a folder may have, as
# FROM:TO, with why beside it in the map.
order() {
  local dir=$1 heading=$2 allowed=$3 f h m rank
  declare -A rank=()
  local i=0
  while read -r m; do rank[$m]=$i; i=$((i + 1)); done < <(table_modules "$heading")
  [ ${#rank[@]} -gt 0 ] || { fail "ARCHITECTURE.md has no module table under '$heading'"; return; }
  for f in "$dir"/*.cpp "$dir"/*.h; do
    m=$(module "$f")
    [ "$m" = main ] || [ "$m" = runtime ] && continue  # the top and the public header
    checked=$((checked + 1))
    [ -n "${rank[$m]+set}" ] || { fail "$f: module $m is not in the map's table of $dir"; continue; }
    for h in $(includes "$f"); do
      [ -f "$dir/$h" ] || continue
      local to
      to=$(module "$h")
      [ "$to" = runtime ] && continue
      [ "$m:$to" = "$allowed" ] && continue
      [ -n "${rank[$to]+set}" ] || { fail "$f includes $h, whose module $to is not in the map"; continue; }
      [ "${rank[$to]}" -le "${rank[$m]}" ] ||
        fail "$f includes $h: $to stands above $m in the map's table, bottom to top"
    done
  done
}
# The allocator's one failure is reported by the error path, which in turn
# frees the copy of a unit's name that it reports: error and memory include
# each other.
order src/io "## The runtime's modules" memory:error
order src/sweep "## The sweep's modules" none

echo "$((checked - fails)) passed, $fails failed"
[ "$fails" -eq 0 ]
