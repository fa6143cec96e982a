#!/usr/bin/env bash
# Builds the fuzzers with clang in build-fuzz and runs each on a scratch copy of its corpus.
#   tools/fuzz.sh [SECONDS] [FUZZERS...]   SECONDS each (default 60); FUZZERS from
#                                          program picture tune (default all three)
# Inputs a fuzzer finds at fault are written to build-fuzz/artifacts/; the script then ends
# with the fuzzer's failing exit code. New corpus entries go to a scratch folder that is
# removed afterwards: only inputs worth keeping are copied into tests/fuzz/corpus by hand.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
fuzzers=("$@")
[ ${#fuzzers[@]} -eq 0 ] && fuzzers=(program picture tune)

[ -f build-fuzz/CMakeCache.txt ] || CXX=clang++ cmake -S . -B build-fuzz -DTAXCALC_FUZZ=ON >/dev/null
targets=()
for f in "${fuzzers[@]}"; do targets+=("${f}_fuzzer"); done
cmake --build build-fuzz -j "${JOBS:-4}" --target "${targets[@]}"

mkdir -p build-fuzz/artifacts
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for f in "${fuzzers[@]}"; do
  echo "fuzzing $f for ${seconds} s"
  mkdir -p "$scratch/$f"
  max_len=4096
  [ "$f" = tune ] && max_len=1024
  [ "$f" = picture ] && max_len=9100
  log="$scratch/$f.log"
  status=0
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "build-fuzz/tests/fuzz/${f}_fuzzer" -max_total_time="$seconds" -max_len="$max_len" \
    -timeout=60 -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/${f}-" \
    "$scratch/$f" "tests/fuzz/corpus/$f" >"$log" 2>&1 || status=$?
  grep -E '^(Done|stat::number_of_executed_units|program fuzzer)' "$log" | tail -3 || true
  if [ "$status" -ne 0 ]; then
    tail -60 "$log" >&2
    echo "$f fuzzer failed; the input is in build-fuzz/artifacts/" >&2
    exit "$status"
  fi
done
