#!/usr/bin/env bash
# Installs the npm packages the tests use, pinned by tests/web/package-lock.json, into
# tests/web/node_modules when they are missing: pdfium built for WebAssembly, one of the PDF
# renderers the print's pages are checked in. npm comes from Debian's package where the node
# on the machine brings none.
set -euo pipefail
cd "$(dirname "$0")/.."
web=tests/web
[ -f "$web/node_modules/@embedpdf/pdfium/dist/pdfium.wasm" ] && exit 0
if ! command -v npm >/dev/null; then
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq npm
fi
echo "installing the tests' npm packages into $web/node_modules"
npm ci --prefix "$web" --no-audit --no-fund --ignore-scripts --loglevel=error
