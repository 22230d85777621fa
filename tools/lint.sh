#!/usr/bin/env bash
# lint.sh: every .cpp and .h under src/ and tests/ through clang-format (the
# style of .clang-format, changing nothing) and clang-tidy (.clang-tidy, no
# warning allowed), and every shell script through shellcheck
# (.shellcheckrc). clang-tidy takes its compile commands from build-lint/
# (the lint preset: clang, the fuzz targets, so that every file has one);
# the files of the other systems' builds, which that build does not compile,
# it takes with their own headers: the Windows ones with mingw-w64's, for
# both processors, and the page's with emscripten's.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t sources < <(find src tests \( -name '*.cpp' -o -name '*.h' \) -not -path '*/corpus/*' \
                         -not -path '*/plot_corpus/*' | sort)

echo "clang-format: ${#sources[@]} files"
clang-format --dry-run -Werror "${sources[@]}"

mapfile -t scripts < <({ find tools bench tests -name '*.sh'; echo .ci/run; } | sort)
echo "shellcheck: ${#scripts[@]} scripts"
shellcheck "${scripts[@]}"

QUIET=1 tools/build.sh build-lint quelmarin on --preset=lint
# The files this build compiles: a platform table of another system is not,
# nor the program that must not build (tests/client/private_header.sh).
mapfile -t units < <(printf '%s\n' "${sources[@]}" | grep '\.cpp$' | grep -v '/private_header_client\.cpp$' |
                       while read -r f; do grep -q "/$f\"" build-lint/compile_commands.json && echo "$f"; done)
echo "clang-tidy: ${#units[@]} files (headers through them)"
# clang-tidy counts the warnings it hid in system headers on stderr; only
# its diagnostics matter.
tidy() { clang-tidy --quiet "$@" 2> >(grep -v '^[0-9]* warnings\? generated\.$' >&2); }
printf '%s\n' "${units[@]}" |
  xargs -P "${JOBS:-$(nproc 2>/dev/null || echo 2)}" -n 4 clang-tidy -p build-lint --quiet \
    2> >(grep -v '^[0-9]* warnings\? generated\.$' >&2)

# The Windows files, as each cross compiler sees them: clang takes the
# target's C headers from mingw-w64 itself, its C++ headers from the cross
# compiler's own list.
windows=(src/io/platform_windows.cpp src/plot/files_windows.cpp src/sweep/runner_windows.cpp)
for triple in x86_64-w64-mingw32 i686-w64-mingw32; do
  command -v "$triple-g++-posix" >/dev/null || { echo "lint: $triple-g++-posix is missing (make lint installs it)" >&2; exit 1; }
  mapfile -t cxx < <("$triple-g++-posix" -std=c++20 -E -x c++ - -v </dev/null 2>&1 |
                       sed -n '/#include <...> search starts here/,/End of search list/p' |
                       sed -n 's#^ \(.*/c++.*\)#-isystem\n\1#p')
  echo "clang-tidy: ${#windows[@]} files for $triple"
  for f in "${windows[@]}"; do
    tidy "$f" -- "--target=$triple" -std=c++20 -nostdinc++ "${cxx[@]}" \
      -Isrc/io -Isrc/io/include -Isrc/plot -Isrc/sweep -Ibuild-lint/generated
  done
done

# The page's platform table, as emscripten compiles it (less its options
# for LLVM's code generation, which clang-tidy has no use for).
command -v em++ >/dev/null || { echo "lint: em++ is missing (make lint installs emscripten)" >&2; exit 1; }
read -r -a em < <(em++ --cflags 2>/dev/null | sed -e 's/-mllvm [^ ]*//g' -e 's/-fignore-exceptions//')
echo "clang-tidy: src/io/platform_web.cpp for the page"
tidy src/io/platform_web.cpp -- "${em[@]}" -std=c++20 -fexceptions -Isrc/io -Isrc/io/include
echo "lint: clean"
