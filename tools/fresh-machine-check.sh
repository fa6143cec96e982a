#!/usr/bin/env bash
# What a new user meets on a bare Debian 12, checked from nothing:
#   1. a minbase bookworm root made with debootstrap, from the Debian mirror this machine's apt
#      sources name, and an untouched copy of it for step 4;
#   2. a clean clone of this repository in the first root, and there nothing but the README's
#      two commands: ./dev test as a user without root or sudo (it must stop at once with one
#      line); as root ./dev run headless with a key script that reaches the menu and leaves
#      through the exit confirmation (it installs what it needs and builds first), and without
#      a display (the program's exit code 1); ./dev web (it installs emscripten and builds
#      the web edition); then ./dev test (it installs what the tests need besides, a browser
#      among them, runs the web edition's tests with the others, and must leave /tmp and the
#      source tree as they were);
#   3. ./dev package there;
#   4. the README's install line as it stands, as root in the second root (which has no sudo),
#      then the installed programs: each
#      headless from a folder without the picture, taxcalc in a window under Xvfb driven by
#      xdotool, man taxcalc, and the installed desktop entries validated.
# Prints the time of each step. Needs root (debootstrap, chroot, mount). The roots are made in
# build-fresh/ and removed at the end, whatever happens.
# Usage: tools/fresh-machine-check.sh      (JOBS=N limits the build's parallel jobs)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd -P)
work=$repo/build-fresh
root_a=$work/root-a
root_b=$work/root-b
xvfb_pid=

say() { printf '\n== %s\n' "$*"; }
fail() { printf 'fresh-machine check failed: %s\n' "$*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap, chroot and mount)"

# The Debian mirror of this machine's apt sources: the first that serves bookworm main, from
# deb822 .sources files or one-line .list files.
debian_mirror() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
      {
        uris = ""; suites = ""; types = ""
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^URIs:/) uris = substr($i, 6)
          if ($i ~ /^Suites:/) suites = " " substr($i, 8) " "
          if ($i ~ /^Types:/) types = " " substr($i, 7) " "
        }
        if (types ~ / deb / && suites ~ / bookworm /) { split(uris, u, " "); print u[1]; exit }
      }' "$f"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -e 's/\[[^]]*\]//' "$f" | awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }'
  done
}

mounted_in() { awk -v r="$1" '$2 == r || index($2, r "/") == 1 { print $2 }' /proc/mounts; }

# Ends what still runs inside a root (a service a package started, a program a check left).
stop_processes_in() {
  local dir=$1 p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$dir" ] && kill -9 "${p#/proc/}" 2>/dev/null
  done
  return 0
}

remove_root() {
  local dir=$1 m
  [ -d "$dir" ] || return 0
  stop_processes_in "$dir"
  for m in $(mounted_in "$dir" | sort -r); do umount "$m" || umount -l "$m"; done
  # Never follow into a mount that could not be taken away.
  rm -rf --one-file-system "$dir"
}

clean_up() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  remove_root "$root_a"
  remove_root "$root_b"
  rmdir "$work" 2>/dev/null || true
}
trap clean_up EXIT

# in_root ROOT [--as UID] [NAME=VALUE...] -- COMMAND_LINE: runs the command line in the root
# with bash, as root or as the user UID, in a plain environment with the settings given.
in_root() {
  local root=$1 user=()
  shift
  if [ "$1" = --as ]; then user=(--userspec="$2:$2"); shift 2; fi
  local settings=()
  while [ "$1" != -- ]; do settings+=("$1"); shift; done
  shift
  chroot "${user[@]}" "$root" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin \
    HOME=/root "${settings[@]}" /bin/bash -c "$1"
}

declare -a step_names step_seconds
timed() {
  local name=$1 start=$SECONDS
  shift
  say "$name"
  "$@"
  step_names+=("$name")
  step_seconds+=($((SECONDS - start)))
  echo "== $name: $((SECONDS - start)) s"
}

# The format is dpkg-query's own, not the shell's.
# shellcheck disable=SC2016
installed_packages() { chroot "$root_a" dpkg-query -W -f='${db:Status-Abbrev}\n' | grep -c '^ii'; }

# What a booted system has mounted: /proc, terminals of its own (the tests use one), and
# shared memory; and no service started from a package's installation.
prepare_root() {
  local root=$1
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  # The machine's own certificate authorities (a network's proxy, say) go with its name
  # servers: the roots trust what the machine trusts once ca-certificates is installed there.
  if compgen -G '/usr/local/share/ca-certificates/*.crt' >/dev/null; then
    mkdir -p "$root/usr/local/share/ca-certificates"
    cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
  fi
  # Packages install their services, but none is started inside the check's roots.
  printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
  chmod 755 "$root/usr/sbin/policy-rc.d"
  mount -t proc proc "$root/proc"
  mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$root/dev/pts"
  rm -f "$root/dev/ptmx"
  ln -s pts/ptmx "$root/dev/ptmx"
  mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
}

make_roots() {
  local mirror
  mirror=$(debian_mirror | head -n 1)
  [ -n "$mirror" ] || fail "no Debian bookworm mirror in this machine's apt sources"
  echo "mirror: $mirror"
  if ! command -v debootstrap >/dev/null; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null
  fi
  debootstrap --variant=minbase bookworm "$root_a" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -n 20 "$work/debootstrap.log" >&2; fail "debootstrap"; }
  rm -f "$work/debootstrap.log"
  cp -a "$root_a" "$root_b"
}

clone_repository() {
  local dest=$root_a/src/taxcalc
  mkdir -p "$root_a/src"
  git clone -q --no-checkout "$repo" "$dest"
  git -C "$dest" fetch -q "$repo" HEAD
  git -C "$dest" -c advice.detachedHead=false checkout -q --detach FETCH_HEAD
  printf 'key Space\nkey Esc\nkey Esc\n' >"$root_a/src/menu.keys"
  prepare_root "$root_a"
}

test_without_root() {
  local code=0 err
  err=$(in_root "$root_a" --as 65534 -- 'cd /src/taxcalc && ./dev test' 2>&1 >/dev/null) || code=$?
  echo "$err"
  [ $code -ne 0 ] || fail "./dev test as a user without sudo did not stop"
  [ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] || fail "it stopped with more than one line"
  [[ $err == *"apt-get install"*" g++ "* ]] || fail "its line names no packages to install"
}

build_web() {
  in_root "$root_a" JOBS="${JOBS:-$(nproc)}" -- 'cd /src/taxcalc && ./dev web' >/dev/null ||
    fail "./dev web"
  [ -f "$root_a/src/taxcalc/build-web/site/index.html" ] || fail "./dev web made no site"
}

test_as_root() {
  local tmp_before tmp_after
  tmp_before=$(ls -A "$root_a/tmp")
  in_root "$root_a" JOBS="${JOBS:-$(nproc)}" -- 'cd /src/taxcalc && ./dev test' ||
    fail "./dev test"
  tmp_after=$(ls -A "$root_a/tmp")
  [ "$tmp_before" = "$tmp_after" ] ||
    fail "the tests left in /tmp: $(comm -13 <(echo "$tmp_before") <(echo "$tmp_after") | xargs)"
  local stray
  stray=$(git -C "$root_a/src/taxcalc" status --porcelain)
  [ -z "$stray" ] || fail "the tests left in the source tree: $stray"
}

run_headless() {
  in_root "$root_a" JOBS="${JOBS:-$(nproc)}" TAXCALC_HOST=headless TAXCALC_KEYS=/src/menu.keys -- \
    'cd /src/taxcalc && ./dev run' || fail "./dev run headless ended with $?"
  local code=0
  in_root "$root_a" -- 'cd /src/taxcalc && ./dev run' >/dev/null || code=$?
  [ $code -eq 1 ] || fail "./dev run without a display ended with $code, not the program's 1"
}

make_package() {
  in_root "$root_a" JOBS="${JOBS:-$(nproc)}" -- 'cd /src/taxcalc && ./dev package' >/dev/null ||
    fail "./dev package"
  local deb
  deb=$(ls "$root_a"/src/taxcalc/build/taxcalc_*.deb)
  mkdir -p "$root_b/root/build"
  cp "$deb" "$root_b/root/build/"
  package_name=$(basename "$deb")
  package_size=$(stat -c %s "$deb")
  package_depends=$(dpkg-deb -f "$deb" Depends)
  echo "$package_name: $package_size bytes; Depends: $package_depends"
}

install_package() {
  prepare_root "$root_b"
  printf 'key Space\nkey Esc\nkey Esc\n' >"$root_b/root/menu.keys"
  # The README's line as written, from the folder that holds build/, with apt-get told to
  # answer its question itself.
  local line
  line=$(grep -m 1 -E '^    .*apt-get install \./build/taxcalc_' "$repo/README.md" | sed 's/^ *//')
  [ -n "$line" ] || fail "README.md has no install line"
  printf 'APT::Get::Assume-Yes "true";\nquiet "2";\n' >"$root_b/etc/apt/apt.conf.d/90check"
  in_root "$root_b" DEBIAN_FRONTEND=noninteractive -- \
    "cd /root && apt-get update -qq && $line >/dev/null" || fail "the README's $line"
  rm "$root_b/etc/apt/apt.conf.d/90check"
}

run_installed_headless() {
  local program
  for program in taxcalc taxcalcb; do
    in_root "$root_b" TAXCALC_HOST=headless TAXCALC_KEYS=/root/menu.keys -- \
      "cd /tmp && $program" || fail "installed $program headless ended with $?"
  done
}

install_check_tools() {
  in_root "$root_b" DEBIAN_FRONTEND=noninteractive -- \
    'apt-get install -y -qq --no-install-recommends man-db xvfb xdotool desktop-file-utils >/dev/null' ||
    fail "installing the check tools"
}

run_installed_in_window() {
  chroot "$root_b" /usr/bin/env -i PATH=/usr/bin:/bin Xvfb :7 -screen 0 1600x1200x24 -nolisten tcp \
    >/dev/null 2>&1 &
  xvfb_pid=$!
  local i
  for i in $(seq 100); do [ -S "$root_b/tmp/.X11-unix/X7" ] && break; sleep 0.1; done
  [ -S "$root_b/tmp/.X11-unix/X7" ] || fail "Xvfb did not start"
  # The tune takes the first key; the two Esc wait in the keyboard buffer for the menu. The
  # script's variables are its own, expanded by the shell inside the root.
  # shellcheck disable=SC2016
  in_root "$root_b" DISPLAY=:7 -- '
    cd /tmp
    taxcalc & program=$!
    window=$(timeout 20 xdotool search --sync --onlyvisible --name "^taxcalc") || exit 90
    xdotool windowfocus --sync "$window" key --delay 300 space Escape Escape
    for i in $(seq 200); do kill -0 $program 2>/dev/null || break; sleep 0.1; done
    kill $program 2>/dev/null && exit 91
    wait $program' || fail "installed taxcalc in a window ended with $?"
  kill "$xvfb_pid"
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=
}

check_man_and_desktop() {
  local program page
  for program in taxcalc taxcalcb taxcalc-batch; do
    page=$(in_root "$root_b" -- "man -P cat $program 2>/dev/null") || true
    [[ $page == *"EXIT STATUS"* ]] || fail "man $program shows no page"
  done
  in_root "$root_b" -- 'desktop-file-validate /usr/share/applications/*.desktop' ||
    fail "the installed desktop entries do not validate"
}

mkdir -p "$work"
remove_root "$root_a"
remove_root "$root_b"
timed "debootstrap minbase bookworm" make_roots
timed "clean clone into the root" clone_repository
timed "./dev test without root or sudo" test_without_root
packages_at_start=$(installed_packages)
timed "./dev run headless as root: install, build, run; and without a display" run_headless
packages_for_run=$(($(installed_packages) - packages_at_start))
timed "./dev web as root: install emscripten, build the web edition" build_web
packages_for_web=$(($(installed_packages) - packages_at_start - packages_for_run))
timed "./dev test as root: install, build, test (the web edition's in a browser too)" test_as_root
packages_for_test=$(($(installed_packages) - packages_at_start))
timed "./dev package" make_package
timed "the README's install line in a second fresh root" install_package
timed "installed taxcalc and taxcalcb headless" run_installed_headless
timed "man-db, xvfb, xdotool, desktop-file-utils for the checks" install_check_tools
timed "installed taxcalc in a window under Xvfb" run_installed_in_window
timed "man taxcalc, desktop entries" check_man_and_desktop

say "fresh-machine check passed"
for i in "${!step_names[@]}"; do printf '%5d s  %s\n' "${step_seconds[$i]}" "${step_names[$i]}"; done
printf '%5d s  in all\n' "$SECONDS"
echo "packages installed: $packages_for_run by ./dev run, $packages_for_web more by ./dev web," \
  "$packages_for_test in all with ./dev test"
echo "package: $package_name, $package_size bytes; Depends: $package_depends"
