#!/usr/bin/env bash
# The source's form, as CI checks it: every tracked C++ file as clang-format lays it out with
# the project's .clang-format, and every tracked shell script clean under shellcheck. Names
# each file that fails; exit 1 when any does. Installs clang-format and shellcheck when
# missing (tools/install-deps.sh format).
# Usage: tools/check_format.sh
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh format
# Without its own file clang-format would check against a default style.
[ -f .clang-format ] || { echo "check_format: no .clang-format in $PWD" >&2; exit 1; }
status=0

mapfile -t cpp < <(git ls-files -- '*.cpp' '*.h')
# One line for each file clang-format would change, with the number of places, or with what
# clang-format said when it could not check it. Run by xargs, through bash -c, several at once.
# shellcheck disable=SC2317
check_cpp() {
  local f out
  for f in "$@"; do
    out=$(clang-format --style=file --dry-run --Werror "$f" 2>&1) && continue
    if grep -q 'code should be clang-formatted' <<<"$out"; then
      echo "$f: $(grep -c 'code should be clang-formatted' <<<"$out") places"
    else
      echo "$f: clang-format could not check it: $(head -n 1 <<<"$out")"
    fi
  done
}
export -f check_cpp
mapfile -t unformatted < <(printf '%s\0' "${cpp[@]}" |
  xargs -0 -n 8 -P "$(nproc)" bash -c 'check_cpp "$@"' check_cpp | sort)
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "clang-format would change ${#unformatted[@]} of ${#cpp[@]} C++ files" \
       "(clang-format -i FILE lays one out):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  status=1
fi

# Shell scripts: the tracked files whose first line runs sh or bash.
scripts=()
while IFS= read -r -d '' f; do
  [ -f "$f" ] && head -n 1 "$f" | grep -qE '^#!.*[/ ](ba)?sh( |$)' && scripts+=("$f")
done < <(git ls-files -z)
if ! shellcheck --format=gcc "${scripts[@]}" >&2; then
  echo "shellcheck finds the faults above in the shell scripts" >&2
  status=1
fi
[ $status -eq 0 ] && echo "format: ${#cpp[@]} C++ files and ${#scripts[@]} shell scripts are clean"
exit $status
