#!/usr/bin/env bash
# Checks every #include "..." of the C++ sources under ROOT against the table of units in
# ROOT/ARCHITECTURE.md: a file may include its own unit and the units its row lists. A unit is a
# folder (`host/`: its files, less those of a unit deeper in it) or one file's stem
# (`gfx/shapes`: gfx/shapes.h and gfx/shapes.cpp). Fails, naming each file and line, on an
# include that its unit may not make, a file in no unit, or a unit with no file.
# Usage: check_layers.sh ROOT
set -euo pipefail
root=${1:?usage: check_layers.sh ROOT}
cd "$root"
[ -f ARCHITECTURE.md ] || { echo "no ARCHITECTURE.md in $root" >&2; exit 1; }
find . \( -name '.git' -o -name 'build*' -o -path './fuzz/corpus' -o -name node_modules \) -prune \
  -o \( -name '*.cpp' -o -name '*.h' \) -type f -print | sed 's|^\./||' | sort >"${TMPDIR:-/tmp}/layers.$$"
trap 'rm -f "${TMPDIR:-/tmp}/layers.$$"' EXIT
awk -v files="${TMPDIR:-/tmp}/layers.$$" '
# The table: rows whose first cell is a unit in backquotes; the third cell lists what it may
# include, in backquotes, or says "anything".
FNR == NR {
  if ($0 !~ /^\| *`/) next
  n = split($0, cell, "|")
  if (n < 5) next
  u = cell[2]; gsub(/[ `]/, "", u)
  units[u] = 1
  if (cell[4] ~ /anything/) any[u] = 1
  rest = cell[4]
  while (match(rest, /`[^`]+`/)) {
    allowed[u, substr(rest, RSTART + 1, RLENGTH - 2)] = 1
    rest = substr(rest, RSTART + RLENGTH)
  }
  next
}
END {
  bad = 0
  while ((getline path < files) > 0) {
    src = unit_of(path)
    if (src == "") { print path ": in no unit of the table in ARCHITECTURE.md"; bad = 1; continue }
    used[src] = 1
    line = 0
    while ((getline text < path) > 0) {
      ++line
      if (text !~ /^[ \t]*#[ \t]*include[ \t]*"[^"]*\//) continue
      inc = text; sub(/^[^"]*"/, "", inc); sub(/".*$/, "", inc)
      if ((getline probe < inc) < 0) continue # not one of the tree'"'"'s files
      close(inc)
      dst = unit_of(inc)
      if (dst == "" || dst == src || any[src] || allowed[src, dst]) continue
      print path ":" line ": includes " inc " (" dst "), which " src " may not include"
      bad = 1
    }
    close(path)
  }
  for (u in units)
    if (!(u in used)) { print "ARCHITECTURE.md: the unit " u " holds no file"; bad = 1 }
  exit bad
}
# The unit of a file: its stem when that is a unit, else the deepest folder unit holding it.
function unit_of(p,    stem, dir) {
  stem = p; sub(/\.[^.\/]*$/, "", stem)
  if (stem in units) return stem
  dir = p
  while (sub(/[^\/]*\/?$/, "", dir) && dir != "")
    if (dir in units) return dir
  return ""
}
' ARCHITECTURE.md
