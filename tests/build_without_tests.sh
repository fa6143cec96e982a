#!/usr/bin/env bash
# The programs' build configured with TAXCALC_TESTS off and GoogleTest and Google Benchmark
# made impossible to find: it must configure, hold every program and tool, and no test or
# benchmark.
# Usage: build_without_tests.sh SOURCE_ROOT
set -euo pipefail
src=${1:?usage: build_without_tests.sh SOURCE_ROOT}
build=$(mktemp -d /tmp/taxcalc-no-tests-XXXXXX)
trap 'rm -rf "$build"' EXIT
cmake -S "$src" -B "$build" --no-warn-unused-cli -DTAXCALC_TESTS=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >/dev/null
targets=$(cmake --build "$build" --target help)
status=0
for want in taxcalc taxcalcb taxcalc-batch taxcalcb-batch escp_render taxcalc-cups; do
  grep -qx "\.\.\. $want" <<<"$targets" || { echo "no target $want" >&2; status=1; }
done
for unwanted in taxcalc_tests graph_bench; do
  grep -qx "\.\.\. $unwanted" <<<"$targets" && { echo "target $unwanted built" >&2; status=1; }
done
exit $status
