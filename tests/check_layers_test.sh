#!/usr/bin/env bash
# The include check on a copy of the tree: it passes there as it does on the tree, and fails,
# naming the file, the line and the units, once the entry form includes the shell or the
# machine's seam includes a backend.
# Usage: check_layers_test.sh SOURCE_ROOT
set -euo pipefail
src=${1:?usage: check_layers_test.sh SOURCE_ROOT}
copy=$(mktemp -d /tmp/taxcalc-layers-XXXXXX)
trap 'rm -rf "$copy"' EXIT
(cd "$src" && find . \( -name '.git' -o -name 'build*' -o -path './fuzz/corpus' \) -prune \
   -o \( -name '*.cpp' -o -name '*.h' -o -name ARCHITECTURE.md \) -type f -print0 |
   xargs -0 cp --parents -t "$copy")
"$src/tools/check_layers.sh" "$copy" || { echo "the check fails on an untouched copy" >&2; exit 1; }

# plant FILE INCLUDED_BEFORE NEW_INCLUDE WANT: the check on the copy with NEW_INCLUDE added to
# FILE after its include of INCLUDED_BEFORE must fail and say WANT; the file is put back after.
plant() {
  local file=$1 before=$2 new=$3 want=$4 out
  cp "$copy/$file" "$copy/$file.orig"
  sed -i "0,/^#include \"${before//\//\\/}\"/s//&\n#include \"${new//\//\\/}\"/" "$copy/$file"
  if out=$("$src/tools/check_layers.sh" "$copy"); then
    echo "the check passed an include of $new in $file" >&2
    exit 1
  fi
  [ "$out" = "$want" ] || { echo "the check said: $out; want: $want" >&2; exit 1; }
  mv "$copy/$file.orig" "$copy/$file"
  echo "the planted include was caught: $out"
}
plant tax/form.cpp tax/form.h app/shell.h \
  'tax/form.cpp:4: includes app/shell.h (app/), which tax/ may not include'
plant host/host.cpp host/host.h backends/settings.h \
  'host/host.cpp:3: includes backends/settings.h (backends/settings), which host/ may not include'
