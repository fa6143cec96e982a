#!/usr/bin/env bash
# Installs the Debian packages a use of the project needs, when any is missing: as root, or
# through sudo. Without either it names the packages and stops.
# Usage: tools/install-deps.sh [build|test|package|measure|checks|web|web-test]...
#        (default: build)
set -euo pipefail
# Building and running the programs.
build=(g++ make cmake pkg-config libsdl2-dev libcairo2-dev libgtest-dev libgmock-dev
       libbenchmark-dev libcups2-dev)
# What the tests use besides: the PDF tools and four more PDF renderers (pdf.js runs in
# chromium, pdfium under node, from tools/install-npm.sh), a PDF checker (qpdf), a print server
# of their own, a spreadsheet program to open the batch tools' CSV in, the package with its
# checks, and GNU parallel for the batch tools' recipe.
test=(poppler-utils ghostscript mupdf-tools qpdf cups cups-client dpkg-dev file lintian
      desktop-file-utils appstream libjs-pdf chromium nodejs libreoffice-calc-nogui parallel)
# Making the Debian package (dpkg-shlibdeps and file find its dependencies).
package=(dpkg-dev file)
# The window benchmarks: an X server without a screen, and its test extensions.
measure=(xvfb xauth libxtst-dev libxdamage-dev)
# The fuzzers, clang with its libFuzzer, and valgrind (tools/fuzz.sh, tools/memcheck.sh).
checks=(clang libclang-rt-14-dev valgrind)
# The browser edition alone: emscripten (with its clang, node and python), CMake, and the
# test framework's sources for the tests it runs under node; for its browser tests and
# benchmarks a browser run headless.
web=(cmake make emscripten googletest)
web_test=(chromium)

# Every use but the browser edition's builds the native programs too.
packages=()
[ $# -eq 0 ] && packages=("${build[@]}")
for use in "$@"; do
  case $use in
    build | test | package | measure | checks) packages+=("${build[@]}") ;;
  esac
  case $use in
    build) ;;
    test) packages+=("${test[@]}") ;;
    package) packages+=("${package[@]}") ;;
    measure) packages+=("${measure[@]}") ;;
    checks) packages+=("${checks[@]}") ;;
    web) packages+=("${web[@]}") ;;
    web-test) packages+=("${web[@]}" "${web_test[@]}") ;;
    *) echo "usage: tools/install-deps.sh [build|test|package|measure|checks|web|web-test]..." >&2
       exit 2 ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The tests' npm packages, once the Debian ones are in.
npm_too=false
for use in "$@"; do [ "$use" = test ] && npm_too=true; done
npm_packages() { if $npm_too; then "$(dirname "$0")/install-npm.sh"; fi; }
if [ ${#missing[@]} -eq 0 ]; then
  npm_packages
  exit 0
fi
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | awk '!seen[$0]++')
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "taxcalc: missing Debian packages; as root run: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  sudo=(sudo)
fi
echo "installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
npm_packages
