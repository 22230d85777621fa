#!/usr/bin/env bash
# The layers of ARCHITECTURE.md, checked on the sources: the companion and
# the sweep include no header of the runtime; the model and the process entry only
# its public header; inside the runtime only the platform tables' own files,
# inside the companion only its file handling's, and inside the sweep only
# its runner's, include the system's descriptor headers; every module's own
# header comes first in its file.
set -u
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
fails=0
checked=0
fail() { echo "FAIL: $*" >&2; fails=$((fails + 1)); }

io_headers=$(cd src/io && ls *.h)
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
echo "$((checked - fails)) passed, $fails failed"
[ "$fails" -eq 0 ]
