#!/usr/bin/env bash
# valgrind memcheck of a whole scripted session of the program (tests/memcheck/session.keys):
# it must end by the exit path with no memory error and no definite leak; then the same of the
# batch tool printing PDFs, its worker processes included.
#   tools/memcheck.sh [BUILD]   the build folder whose taxcalc is run (default build)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
program="$repo/${1:-build}/taxcalc"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
status=0
TAXCALC_HOST=headless TAXCALC_KEYS="$repo/tests/memcheck/session.keys" \
  TAXCALC_CLOCK=2008-06-11T09:00:00 TAXCALC_PRINTER="$scratch/printed" \
  valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
  --errors-for-leak-kinds=definite --show-leak-kinds=definite --track-fds=no \
  "$program" 2>"$scratch/valgrind.log" || status=$?
grep -E 'ERROR SUMMARY|definitely lost|in use at exit' "$scratch/valgrind.log" || true
if [ "$status" -ne 0 ]; then
  cat "$scratch/valgrind.log" >&2
  echo "memcheck: the session ended with $status (0 wanted; 99: valgrind found errors)" >&2
  exit 1
fi
# The session prints once: a whole page, so the print flow ran under the check too.
if [ ! -s "$scratch/printed" ]; then
  echo "memcheck: the session printed nothing" >&2
  exit 1
fi

# The batch tool printing the README's entries into a folder and into one PDF: the parent and
# each of its workers (a log each) with no memory error and no definite leak. One entry of the
# file is refused on purpose, so the tool ends with 1.
batch="$repo/${1:-build}/taxcalc-batch"
for target in pages all.pdf; do
  status=0
  valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
    --errors-for-leak-kinds=definite --show-leak-kinds=definite --track-fds=no \
    --log-file="$scratch/batch-$target-%p.log" \
    "$batch" --pdf "$scratch/$target" "$repo/docs/entries.csv" >/dev/null 2>&1 || status=$?
  logs=("$scratch"/batch-"$target"-*.log)
  clean=$(grep -l 'ERROR SUMMARY: 0 errors' "${logs[@]}" | wc -l)
  echo "batch --pdf $target: $clean of ${#logs[@]} processes clean"
  if [ "$status" -ne 1 ] || [ "$clean" -ne "${#logs[@]}" ] || [ "${#logs[@]}" -lt 2 ]; then
    cat "${logs[@]}" >&2
    echo "memcheck: taxcalc-batch --pdf $target ended with $status (1 wanted; 99: valgrind" \
      "found errors) or a process had errors" >&2
    exit 1
  fi
done
