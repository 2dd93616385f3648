# Checks shared by the install test and the package test. Both look at a tree
# laid out as it lands on a system: a DESTDIR, or an unpacked package.
# Source this file; each check reports with fail() and the caller exits with
# finish().

failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Runs an installed program: through the emulator a build for another
# processor names in KESTRA1_TEST_EMULATOR (a launcher script), else itself.
run_installed() {
  if [ -n "${KESTRA1_TEST_EMULATOR:-}" ]; then
    "$KESTRA1_TEST_EMULATOR" "$@"
  else
    "$@"
  fi
}

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}

# The expected files (one per line, relative to the prefix) under PREFIX.
expected_files() { # LIST PREFIX
  grep -v -e '^#' -e '^$' "$1" | sed "s|^|${2#/}/|" | sort
}

# Gzip as Debian compresses: best compression, no file name, no time stamp,
# so that a rebuild gives the same bytes.
check_debian_gzip() { # FILE
  local header
  header=$(od -An -tu1 -N9 "$1" | tr -s ' ' | sed 's/^ //')
  # bytes: id1 id2 method flags mtime(4) extra-flags
  case "$header" in
    "31 139 8 0 0 0 0 0 2") ;;
    *) fail "$1 is not compressed with gzip -9n (header $header)" ;;
  esac
  gzip -t "$1" 2>/dev/null || fail "$1 is not a valid gzip file"
}

# ROOT is the top of the tree, PREFIX where the program lives inside it.
check_tree() { # ROOT PREFIX LIST VERSION
  local root=$1 prefix=$2 list=$3 version=$4
  local top=$root$prefix

  local expected actual
  expected=$(expected_files "$list" "$prefix")
  actual=$(cd "$root" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort)
  if [ "$expected" != "$actual" ]; then
    fail "the tree under $root does not hold exactly the expected files:"
    diff <(echo "$expected") <(echo "$actual") | sed -n 's/^[<>]/  &/p' >&2
  fi

  local desktop=$top/share/applications/kestra1.desktop
  if [ -f "$desktop" ]; then
    local report
    report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate rejects $desktop"
    [ -z "$report" ] || fail "desktop-file-validate: $report"
    local command icon
    command=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    [ -x "$top/bin/$command" ] || fail "the desktop entry starts '$command', not installed in bin/"
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    [ -f "$top/share/icons/hicolor/48x48/apps/$icon.png" ] ||
      fail "the desktop entry's icon '$icon' is not in the hicolor theme"
  fi

  # The screen saver: the hack is the program, its settings run it with
  # --root, and its desktop entry starts the hack.
  local hack=$top/libexec/xscreensaver/kestra1
  if [ -L "$hack" ]; then
    case "$(readlink "$hack")" in
      /*) fail "$hack links to an absolute path: $(readlink "$hack")" ;;
    esac
    [ "$(readlink -f "$hack")" = "$(readlink -f "$top/bin/kestra1")" ] ||
      fail "$hack does not lead to bin/kestra1"
  fi
  local saver_settings=$top/share/xscreensaver/config/kestra1.xml
  if [ -f "$saver_settings" ]; then
    xmllint --noout "$saver_settings" 2>/dev/null || fail "$saver_settings is not well-formed XML"
    grep -q '<command arg="--root"/>' "$saver_settings" || fail "$saver_settings does not run --root"
  fi
  local saver_entry=$top/share/applications/screensavers/kestra1.desktop
  if [ -f "$saver_entry" ]; then
    report=$(desktop-file-validate "$saver_entry" 2>&1) || fail "desktop-file-validate rejects $saver_entry"
    # Screensaver is the only category of screen savers' entries, as in
    # xscreensaver's own; the validator hints that it is no menu's.
    report=$(grep -v ': hint: value "Screensaver;" for key "Categories"' <<<"$report")
    [ -z "$report" ] || fail "desktop-file-validate: $report"
    # The hack under the prefix it was installed to, wherever that is.
    grep -qx "Exec=$prefix/libexec/xscreensaver/kestra1 --root" "$saver_entry" ||
      fail "$saver_entry does not start $prefix's hack with --root: $(grep '^Exec=' "$saver_entry")"
    grep -qx "TryExec=$prefix/libexec/xscreensaver/kestra1" "$saver_entry" ||
      fail "$saver_entry does not try $prefix's hack: $(grep '^TryExec=' "$saver_entry")"
  fi

  local page
  for page in "$top"/share/man/man1/*.1.gz; do
    [ -f "$page" ] || continue
    check_debian_gzip "$page"
    local name warnings rendered
    name=$(basename "$page" .1.gz)
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man --warnings -l $page: $warnings"
    rendered=$(MANWIDTH=80 man -P cat -l "$page" 2>/dev/null)
    grep -q "^NAME" <<<"$rendered" || fail "$page renders without a NAME section"
    grep -q "^ *$name - " <<<"$rendered" || fail "$page does not name $name"
    grep -q "kestra1 $version" <<<"$rendered" || fail "$page does not carry version $version"
  done

  local icon_file
  for icon_file in "$top"/share/icons/hicolor/*/apps/kestra1.png; do
    [ -f "$icon_file" ] || continue
    local size
    size=$(basename "$(dirname "$(dirname "$icon_file")")")
    file -b "$icon_file" | grep -q "^PNG image data, ${size%x*} x ${size#*x}," ||
      fail "$icon_file is not a $size PNG: $(file -b "$icon_file")"
  done

  local doc=$top/share/doc/kestra1 compressed
  for compressed in "$doc"/*.gz; do
    [ -f "$compressed" ] && check_debian_gzip "$compressed"
  done
  if [ -f "$doc/changelog.gz" ]; then
    zcat "$doc/changelog.gz" | sed -n 1p | grep -q "^kestra1 ($version) " ||
      fail "the changelog's latest entry is not version $version"
  fi
  if [ -f "$doc/copyright" ]; then
    head -1 "$doc/copyright" |
      grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
      fail "$doc/copyright is not in Debian's machine-readable format"
    grep -q "^ Permission is hereby granted, free of charge" "$doc/copyright" ||
      fail "$doc/copyright does not hold the MIT licence text"
  fi

  local program
  for program in "$top"/bin/*; do
    [ -x "$program" ] || continue
    local shown
    shown=$(run_installed "$program" --version 2>&1) || fail "$program --version exits with an error"
    [ "$shown" = "$(basename "$program") $version" ] ||
      fail "$program --version shows '$shown'"
  done
}

# Modes as Debian packages have them: programs and directories rwxr-xr-x,
# links lrwxrwxrwx, everything else rw-r--r--. MODES holds "mode path" lines.
check_modes() { # MODES
  local mode path want
  while read -r mode path; do
    case "$mode $path" in
      l*) want=lrwxrwxrwx ;;
      */) want=drwxr-xr-x ;;
      */bin/*) want=-rwxr-xr-x ;;
      *) want=-rw-r--r-- ;;
    esac
    [ "$mode" = "$want" ] || fail "$path has mode $mode, not $want"
  done <<<"$1"
}
