#!/usr/bin/env bash
# dist-web.sh: the page as one file to mail, dist/quelmarin.html, with its
# two scripts (and so the programs' WebAssembly and the companion's
# catalogue) and its styles inside it; and dist/quelmarin-VERSION-web.zip,
# a folder with it and LEEME.txt (CR LF). Made from build-web/ (tools/web.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
version=$(sed -n 's/^project(quelmarin VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
for f in quelmarin.html quelmarin.js quelmarin-plot.js; do
  [ -f "build-web/$f" ] || { echo "dist-web.sh: build-web/$f is missing (make web)" >&2; exit 1; }
done
mkdir -p dist
node - build-web dist/quelmarin.html <<'JS'
// Each <script src="NAME"></script> of the page becomes the script itself.
const fs = require("fs"), path = require("path");
const [dir, out] = process.argv.slice(2);
let page = fs.readFileSync(path.join(dir, "quelmarin.html"), "utf8");
let inlined = 0;
page = page.replace(/<script src="([^"]+)"><\/script>/g, (_, name) => {
  const code = fs.readFileSync(path.join(dir, name), "utf8");
  // Inside <script> nothing may end it early.
  if (/<\/script/i.test(code)) throw new Error(name + " holds </script");
  ++inlined;
  return "<script>\n" + code + "\n</script>";
});
if (inlined !== 2) throw new Error("expected the page's two scripts, found " + inlined);
fs.writeFileSync(out, page);
JS
name=quelmarin-$version-web
stage=build-web/zip
rm -rf "$stage"
mkdir -p "$stage/$name"
cp dist/quelmarin.html "$stage/$name/"
sed 's/$/\r/' docs/LEEME-web.txt >"$stage/$name/LEEME.txt"
rm -f "dist/$name.zip"
(cd "$stage" && cmake -E tar cf "$ROOT/dist/$name.zip" --format=zip "$name")
echo "dist/quelmarin.html ($(stat -c %s dist/quelmarin.html) bytes), dist/$name.zip"
