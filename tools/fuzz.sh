#!/usr/bin/env bash
# Builds the fuzzers with clang (ASan and UBSan) in build-fuzz and runs each on a scratch copy
# of its corpus in fuzz/corpus:
#   tools/fuzz.sh [SECONDS] [NAME...]   SECONDS each (default 60); NAME from program picture
#                                       tune batch (default all four)
# An input a fuzzer finds at fault is written to build-fuzz/artifacts/ and the script ends
# with the fuzzer's exit code. New corpus entries go to a scratch folder that is removed at
# the end: what is worth keeping (a fault's input, as a regression case) is copied into
# fuzz/corpus by hand.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
names=("$@")
[ ${#names[@]} -eq 0 ] && names=(program picture tune batch)

[ -f build-fuzz/CMakeCache.txt ] ||
  cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DTAXCALC_SANITIZE=ON -DTAXCALC_FUZZ=ON >/dev/null
targets=()
for n in "${names[@]}"; do targets+=("${n}_fuzz"); done
cmake --build build-fuzz -j "${JOBS:-4}" --target "${targets[@]}"

mkdir -p build-fuzz/artifacts
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for n in "${names[@]}"; do
  echo "fuzzing $n for $seconds s"
  mkdir -p "$scratch/$n"
  options=(-max_total_time="$seconds" -timeout=60 -print_final_stats=1
           -artifact_prefix="build-fuzz/artifacts/$n-")
  case $n in
    picture) options+=(-max_len=9200) ;; # the accepted size is 9008 bytes
    tune) options+=(-max_len=1024) ;;
    *) options+=(-max_len=4096) ;;
  esac
  [ -f "fuzz/$n.dict" ] && options+=(-dict="fuzz/$n.dict")
  status=0
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "build-fuzz/fuzz/${n}_fuzz" "${options[@]}" "$scratch/$n" "fuzz/corpus/$n" \
    >"$scratch/$n.log" 2>&1 || status=$?
  grep -E '^(Done|stat::number_of_executed_units|program fuzz:)' "$scratch/$n.log" | tail -3 || true
  if [ "$status" -ne 0 ]; then
    tail -60 "$scratch/$n.log" >&2
    echo "the $n fuzzer failed; its input is in build-fuzz/artifacts/" >&2
    exit "$status"
  fi
done
