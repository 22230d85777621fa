#!/usr/bin/env bash
# test-web.sh: the page in Debian's Chromium, headless, against the native
# program. As root it installs what it lacks: the page group of
# tools/packages.txt (emscripten, Chromium), npm where Node.js came without
# it, and playwright-core and axe-core from npm as tests/web/package-lock.json
# pins them. The page is tested as built (build-web/) and as one file (dist/).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh page
if ! command -v npm >/dev/null; then
  if [ "$(id -u)" = 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends npm
  else
    echo "test-web needs npm: sudo apt-get install npm" >&2
    exit 1
  fi
fi
tools/build.sh "${BUILD:-build}" programs any --preset=default
tools/web.sh
tools/dist-web.sh
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
# The test's picture of the page, for the guide (docs/pagina.png).
export SCREENSHOT=${SCREENSHOT:-$PWD/build-web-test/pagina.png}
cd tests/web
exec node page_test.mjs ../../build-web/quelmarin.html "../../${BUILD:-build}/quelmarin" "${WEB_INPUTS:-500}" \
  ../../dist/quelmarin.html
