#!/usr/bin/env bash
# Installs the build into a folder of its own and checks what a user gets: the programs, their
# CUPS client, their picture in the installed data folder, the desktop entries, the icons, the
# metainfo and the man pages; then starts each installed program headless from another folder, where it must
# find its picture and reach the menu (the exit confirmation ends the run with 0).
# Usage: check_install.sh BUILD_DIR
set -euo pipefail
build=$1
root=$(mktemp -d /tmp/taxcalc-test-XXXXXX)
trap 'if [ $? -eq 0 ]; then rm -rf "$root"; else echo "kept $root" >&2; fi' EXIT
prefix=$root/usr
cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/taxcalc bin/taxcalcb libexec/taxcalc/taxcalc-cups share/taxcalc/LOGO.PIC \
         share/applications/org.example.taxcalc.desktop \
         share/applications/org.example.taxcalcb.desktop \
         share/metainfo/org.example.taxcalc.metainfo.xml \
         share/icons/hicolor/48x48/apps/org.example.taxcalc.png \
         share/icons/hicolor/128x128/apps/org.example.taxcalc.png \
         share/icons/hicolor/256x256/apps/org.example.taxcalc.png \
         share/man/man1/taxcalc.1.gz share/man/man1/taxcalcb.1.gz \
         share/doc/taxcalc/copyright share/doc/taxcalc/changelog.gz; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f" >&2; exit 1; }
done
# Each icon is the size its folder says: PNG width and height are bytes 16 to 23.
for size in 48 128 256; do
  got=$(od -An -tu1 -j16 -N8 "$prefix/share/icons/hicolor/${size}x${size}/apps/org.example.taxcalc.png" |
        awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }')
  [ "$got" = "${size}x${size}" ] || { echo "the ${size}x${size} icon is $got" >&2; exit 1; }
done

printf 'key Space\nkey Esc\nkey Esc\n' >"$root/keys"
for program in taxcalc taxcalcb; do
  code=0
  (cd "$root" && TAXCALC_HOST=headless TAXCALC_KEYS="$root/keys" "$prefix/bin/$program") || code=$?
  [ $code -eq 0 ] || { echo "installed $program ended with $code" >&2; exit 1; }
done
