#!/usr/bin/env bash
# tools/skipped_tests.sh on ctest logs made here: each case a log of tests that passed and
# were skipped, and the lines it must give.
# Usage: tests/skipped_tests_test.sh SOURCE_ROOT
set -euo pipefail
tool=$1/tools/skipped_tests.sh
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/Testing/Temporary"
log=$dir/Testing/Temporary/LastTest.log

# entry NUMBER NAME [REASON]: a test's part of the log; with a reason (or "-" for an empty
# one) it was skipped, as googletest writes it.
entry() {
  printf '%s/9 Testing: %s\n%s/9 Test: %s\nOutput:\n[ RUN      ] %s\n' "$1" "$2" "$1" "$2" "$2"
  if [ $# -eq 3 ]; then
    printf '/src/tests/x_tests.cpp:12: Skipped\n'
    [ "$3" = - ] && echo || echo "$3"
    printf '[  SKIPPED ] %s (0 ms)\n' "$2"
  else
    printf '[       OK ] %s (0 ms)\n' "$2"
  fi
  printf '<end of output>\nTest time =   0.01 sec\n'
}

failed=0
expect() {
  local what=$1 want=$2 got
  got=$("$tool" "$dir")
  if [ "$got" != "$want" ]; then
    printf 'FAILED: %s\n  want: %s\n  got:  %s\n' "$what" "$want" "$got" >&2
    failed=1
  fi
}

rm -f "$log"
expect "no log: nothing" ""

entry 1 Menu.a > "$log"
expect "nothing skipped: nothing" ""

{
  entry 1 WebPage.a "needs chromium (tools/install-deps.sh web-test)"
  entry 2 Menu.b
  entry 3 WebPage.c "needs chromium (tools/install-deps.sh web-test)"
  entry 4 Batch.d "needs soffice (package libreoffice-calc-nogui)"
  entry 5 WebTools.e "needs chromium (tools/install-deps.sh web-test)"
} > "$log"
expect "one line a reason, with its count and suites" \
  "skipped 1 (Batch): needs soffice (package libreoffice-calc-nogui)
skipped 3 (WebPage, WebTools): needs chromium (tools/install-deps.sh web-test)"

entry 1 Menu.f - > "$log"
expect "a skip without a reason says so" "skipped 1 (Menu): (no reason given)"

exit $failed
