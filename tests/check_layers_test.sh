#!/usr/bin/env bash
# The include check on a copy of the tree: it passes there as it does on the tree, and fails,
# naming the file, the line and the units, once the entry form includes the shell.
# Usage: check_layers_test.sh SOURCE_ROOT
set -euo pipefail
src=${1:?usage: check_layers_test.sh SOURCE_ROOT}
copy=$(mktemp -d /tmp/taxcalc-layers-XXXXXX)
trap 'rm -rf "$copy"' EXIT
(cd "$src" && find . \( -name '.git' -o -name 'build*' -o -path './fuzz/corpus' \) -prune \
   -o \( -name '*.cpp' -o -name '*.h' -o -name ARCHITECTURE.md \) -type f -print0 |
   xargs -0 cp --parents -t "$copy")
"$src/tools/check_layers.sh" "$copy" || { echo "the check fails on an untouched copy" >&2; exit 1; }

sed -i '0,/^#include "tax\/form.h"/s//&\n#include "app\/shell.h"/' "$copy/tax/form.cpp"
if out=$("$src/tools/check_layers.sh" "$copy"); then
  echo "the check passed an include of app/shell.h in tax/form.cpp" >&2
  exit 1
fi
want='tax/form.cpp:4: includes app/shell.h (app/), which tax/ may not include'
[ "$out" = "$want" ] || { echo "the check said: $out; want: $want" >&2; exit 1; }
echo "the planted include was caught: $out"
