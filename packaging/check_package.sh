#!/usr/bin/env bash
# Makes the Debian package from the build into a folder of its own and runs lintian on it:
# no error may be found. Prints the package's size and its dependencies.
# Usage: check_package.sh BUILD_DIR
set -euo pipefail
build=$1
out=$(mktemp -d /tmp/taxcalc-test-XXXXXX)
trap 'if [ $? -eq 0 ]; then rm -rf "$out"; else echo "kept $out" >&2; fi' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" ||
  { cat "$out/cpack.log" >&2; exit 1; }
deb=$(ls "$out"/taxcalc_*.deb)
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"
dpkg-deb -f "$deb" Depends
# lintian leaves a cache file behind in TMPDIR; this folder goes at the end.
TMPDIR=$out lintian --fail-on error --info "$deb"
