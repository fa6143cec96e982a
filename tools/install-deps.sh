#!/usr/bin/env bash
# Installs the Debian packages that building, running, testing and packaging need, when any is
# missing: as root, or through sudo. Without either it names the packages and stops.
set -euo pipefail
packages=(g++ make cmake pkg-config libsdl2-dev libcairo2-dev libgtest-dev libgmock-dev
          libbenchmark-dev poppler-utils
          # the package and its checks
          dpkg-dev file lintian desktop-file-utils appstream)
# "checks": also clang with its libFuzzer for the fuzzers, and valgrind (tools/fuzz.sh,
# tools/memcheck.sh).
[ "${1:-}" = checks ] && packages+=(clang libclang-rt-14-dev valgrind)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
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
