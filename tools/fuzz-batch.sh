#!/usr/bin/env bash
# Fuzzes the batch tools' CSV reader and entry checks with libFuzzer under AddressSanitizer
# and UBSan: tools/fuzz-batch.sh [SECONDS] [JOBS]. New inputs that reach new code are merged
# into fuzz/corpus/batch; a crash leaves its input in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
jobs=${2:-4}
if ! command -v clang++ >/dev/null; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq clang
fi
./tools/install-deps.sh
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DTAXCALC_SANITIZE=ON -DTAXCALC_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$jobs" --target batch_fuzz
found=$(mktemp -d)
trap 'rm -rf "$found"' EXIT
cd build-fuzz
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ./fuzz/batch_fuzz -max_total_time="$seconds" -jobs="$jobs" -workers="$jobs" -max_len=4096 \
    -dict=../fuzz/batch.dict "$found" ../fuzz/corpus/batch
./fuzz/batch_fuzz -merge=1 ../fuzz/corpus/batch "$found" >/dev/null 2>&1
echo "corpus: $(ls ../fuzz/corpus/batch | wc -l) inputs"
