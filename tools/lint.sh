#!/usr/bin/env bash
# lint.sh: every .cpp and .h under src/ and tests/ through clang-format (the
# style of .clang-format, changing nothing) and clang-tidy (.clang-tidy, no
# warning allowed). clang-tidy takes its compile commands from build-lint/,
# configured with clang and the fuzz targets so that every file has one.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t sources < <(find src tests \( -name '*.cpp' -o -name '*.h' \) -not -path '*/corpus/*' \
                         -not -path '*/plot_corpus/*' | sort)

echo "clang-format: ${#sources[@]} files"
clang-format --dry-run -Werror "${sources[@]}"

QUIET=1 tools/build.sh build-lint quelmarin on -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELMARIN_FUZZ=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
# The files this build compiles: a platform table of another system is not.
mapfile -t units < <(printf '%s\n' "${sources[@]}" | grep '\.cpp$' |
                       while read -r f; do grep -q "/$f\"" build-lint/compile_commands.json && echo "$f"; done)
echo "clang-tidy: ${#units[@]} files (headers through them)"
# clang-tidy counts the warnings it hid in system headers on stderr; only
# its diagnostics matter.
printf '%s\n' "${units[@]}" |
  xargs -P "${JOBS:-$(nproc 2>/dev/null || echo 2)}" -n 4 clang-tidy -p build-lint --quiet \
    2> >(grep -v '^[0-9]* warnings\? generated\.$' >&2)
echo "lint: clean"
