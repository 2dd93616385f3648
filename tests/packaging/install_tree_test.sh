#!/usr/bin/env bash
# Installs the build into a DESTDIR, with its configured prefix and with
# another one, and checks the tree a user would get.
# Usage: install_tree_test.sh BUILD_DIR CONFIGURED_PREFIX FILE_LIST VERSION
set -uo pipefail
build=$1 configured_prefix=$2 list=$3 version=$4
. "$(dirname "$0")/tree_checks.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

install_tree() { # DESTDIR [cmake --install options...]
  local destdir=$1
  shift
  DESTDIR=$destdir cmake --install "$build" "$@" >"$work/install.log" 2>&1 ||
    { fail "cmake --install $* failed:"; cat "$work/install.log" >&2; return 1; }
}

# The configured prefix (/usr/local unless the build chose another), then a
# prefix given at install time, which must move every file with it.
for prefix in "$configured_prefix" /opt/kestra1-test; do
  root=$work/root-${prefix//\//_}
  options=()
  [ "$prefix" = "$configured_prefix" ] || options=(--prefix "$prefix")
  install_tree "$root" "${options[@]}" || continue
  check_tree "$root" "$prefix" "$list" "$version"
  check_modes "$(find "$root" -mindepth 1 \( -type d -printf '%M /%P/\n' \) -o -printf '%M /%P\n')"
done

# A stripped install keeps the programs working and takes their symbols.
root=$work/root-stripped
if install_tree "$root" --strip; then
  for program in "$root$configured_prefix"/bin/*; do
    file -b "$program" | grep -q ', stripped' || fail "$program is not stripped by --strip"
    run_installed "$program" --version >/dev/null || fail "the stripped $program does not run"
  done
fi

finish
