#!/usr/bin/env bash
# What the tests that the last ctest run in a build folder skipped wait for: one line for each
# reason, from the line each test gives after its "Skipped", with how many tests gave it and
# their suites. Nothing when none was skipped.
# Usage: tools/skipped_tests.sh BUILD_DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: tools/skipped_tests.sh BUILD_DIR" >&2; exit 2; }
log=$1/Testing/Temporary/LastTest.log
[ -f "$log" ] || exit 0
awk '/^[0-9]+\/[0-9]+ Test: / { name = $3; next }
     reason {
       why = $0 == "" || $0 ~ /^\[  SKIPPED \]/ ? "(no reason given)" : $0
       count[why]++
       split(name, part, ".")
       if (!((why, part[1]) in seen)) {
         seen[why, part[1]] = 1
         suites[why] = suites[why] (suites[why] ? ", " : "") part[1]
       }
       reason = 0
       next
     }
     / Skipped$/ { reason = 1 }
     END { for (why in count) printf "skipped %d (%s): %s\n", count[why], suites[why], why }' \
  "$log" | sort
