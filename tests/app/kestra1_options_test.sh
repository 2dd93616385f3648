#!/usr/bin/env bash
# kestra1 answers --help and --version without touching a display, refuses
# a command line that contradicts itself or gives a bad value before any
# display is touched, and leaves every argument not its own alone.
# Usage: kestra1_options_test.sh KESTRA1 VERSION
set -uo pipefail
kestra1=$1
version=$2
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# No desktop and no terminal: a program that tried to open a display would
# write its run-time error report instead of the answer.
# The desktop's settings are this test's own: GSettings in a key file and
# KDE's kdeglobals, both under XDG_CONFIG_HOME.
export XDG_CONFIG_HOME=$work/config GSETTINGS_BACKEND=keyfile
mkdir -p "$XDG_CONFIG_HOME"
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u TERM timeout 10 "$kestra1" "$@" \
  </dev/null >"$work/out" 2>"$work/err"; }
report='Illegal function call in module KESTRA1  at address'

# arguments | what standard output must be (help, version, report or
# refused, which is nothing and exit code 2) | standard error, whole
while IFS='|' read -r arguments answer errors; do
  read -r -a argv <<<"$arguments"
  run "${argv[@]}"
  status=$?
  # The report is a failure end and says so with its error's number; a
  # refused command line is a usage error.
  expected_status=0
  [ "$answer" = report ] && expected_status=5
  [ "$answer" = refused ] && expected_status=2
  [ "$status" -eq "$expected_status" ] || fail "kestra1 $arguments: exit code $status, not $expected_status"
  [ "$(cat "$work/err")" = "$errors" ] ||
    fail "kestra1 $arguments: standard error is '$(head -c 300 "$work/err")', not '$errors'"
  case "$answer" in
    help)
      head -1 "$work/out" | grep -qx 'Usage: kestra1 \[--fullscreen\] \[--window | --terminal\]' ||
        fail "kestra1 $arguments: no usage line: $(head -1 "$work/out")"
      for topic in 'Hold Esc to end it' 'Alt+Enter or F11' 'a window' 'the terminal' \
        'run-time error report' --fullscreen --window --terminal --root '--window-id ID' --wallpaper \
        XSCREENSAVER_WINDOW SIGTERM; do
        grep -q -- "$topic" "$work/out" || fail "kestra1 $arguments: the usage does not tell '$topic'"
      done
      ;;
    version)
      [ "$(cat "$work/out")" = "kestra1 $version" ] ||
        fail "kestra1 $arguments: shows '$(cat "$work/out")', not 'kestra1 $version'"
      ;;
    report)
      grep -q "$report" "$work/out" ||
        fail "kestra1 $arguments: the program did not run: $(head -c 300 "$work/out")"
      ;;
    refused)
      [ ! -s "$work/out" ] || fail "kestra1 $arguments: standard output: $(head -c 300 "$work/out")"
      ;;
  esac
  if [ "$answer" != report ] && grep -q "$report" "$work/out"; then
    fail "kestra1 $arguments: tried to open a display"
  fi
done <<CASES
--help|help
--version|version
--frames 1 --version|version
--version --help|version
-h|help
--frames 1 -h|help
|report|kestra1: nothing to show the plasma on: neither DISPLAY nor WAYLAND_DISPLAY is set, and standard output is not a terminal; run it on a desktop or in a colour terminal, or write it to files with kestra1-capture
--fullscreen|report|kestra1: nothing to show the plasma on: neither DISPLAY nor WAYLAND_DISPLAY is set, and standard output is not a terminal; run it on a desktop or in a colour terminal, or write it to files with kestra1-capture
--window|report|kestra1: --window needs a desktop, and neither DISPLAY nor WAYLAND_DISPLAY is set; run it on one
--terminal|report|kestra1: no terminal to show it on: standard output is not a terminal
--window --fullscreen|report|kestra1: --window needs a desktop, and neither DISPLAY nor WAYLAND_DISPLAY is set; run it on one
--fulscreen|refused|kestra1: unknown option '--fulscreen': did you mean --fullscreen?
--fullscreen --temrinal|refused|kestra1: unknown option '--temrinal': did you mean --terminal?
-fullscreen|refused|kestra1: unknown option '-fullscreen': did you mean --fullscreen?
--wallpaper=1|refused|kestra1: unknown option '--wallpaper=1': did you mean --wallpaper?
--hlep|refused|kestra1: unknown option '--hlep': did you mean --help?
fullscreen|refused|kestra1: it takes options only, not 'fullscreen': did you mean --fullscreen?
--loud|refused|kestra1: unknown option '--loud' (see --help)
-x|refused|kestra1: unknown option '-x' (see --help)
-|refused|kestra1: unknown option '-' (see --help)
-root -mono -install -fps -visual default|report|kestra1: no X display to draw on (DISPLAY is not set)
-window -noinstall -no-fps -pair -display :9|report|kestra1: nothing to show the plasma on: neither DISPLAY nor WAYLAND_DISPLAY is set, and standard output is not a terminal; run it on a desktop or in a colour terminal, or write it to files with kestra1-capture
--root|report|kestra1: no X display to draw on (DISPLAY is not set)
-window-id 0x3a00007|report|kestra1: no X display to draw on (DISPLAY is not set)
--window-id=42|report|kestra1: no X display to draw on (DISPLAY is not set)
--wallpaper|report|kestra1: no X display to draw on (DISPLAY is not set)
--window-id xyz --help|help
--window-id|refused|kestra1: --window-id needs the id of the window to draw in, such as 0x3a00007
--window-id xyz|refused|kestra1: --window-id xyz: not a window id (a number, hexadecimal after 0x, from 1 to 0xffffffff)
--window-id 0|refused|kestra1: --window-id 0: not a window id (a number, hexadecimal after 0x, from 1 to 0xffffffff)
--window-id 0x100000000|refused|kestra1: --window-id 0x100000000: not a window id (a number, hexadecimal after 0x, from 1 to 0xffffffff)
--window-id -5|refused|kestra1: --window-id -5: not a window id (a number, hexadecimal after 0x, from 1 to 0xffffffff)
--window-id=|refused|kestra1: --window-id : not a window id (a number, hexadecimal after 0x, from 1 to 0xffffffff)
--window --terminal|refused|kestra1: --window and --terminal choose two different displays
--root --terminal|refused|kestra1: --root and --terminal choose two different displays
--root -window-id 7|report|kestra1: no X display to draw on (DISPLAY is not set)
--window-id 7 --root --terminal|refused|kestra1: --root and --terminal choose two different displays
--root --window-id 7 --terminal|refused|kestra1: --window-id and --terminal choose two different displays
--root --window-id 7 --fullscreen|refused|kestra1: --fullscreen is for kestra1's own window; with --window-id the picture already fills the window it is given
--root --window-id xyz|refused|kestra1: --window-id xyz: not a window id (a number, hexadecimal after 0x, from 1 to 0xffffffff)
--fullscreen --terminal|refused|kestra1: --fullscreen is for the window, not the terminal
--wallpaper --root|refused|kestra1: --root and --wallpaper ask for a screen saver and a wallpaper at once
--window-id 7 --wallpaper|refused|kestra1: --window-id and --wallpaper ask for a screen saver and a wallpaper at once
--wallpaper --terminal|refused|kestra1: --wallpaper and --terminal choose two different displays
--fullscreen --wallpaper|refused|kestra1: --fullscreen is for kestra1's own window; with --wallpaper the picture already fills every monitor
--fullscreen -root|refused|kestra1: --fullscreen is for kestra1's own window; with --root the picture already fills the window it is given
--calm|report|kestra1: nothing to show the plasma on: neither DISPLAY nor WAYLAND_DISPLAY is set, and standard output is not a terminal; run it on a desktop or in a colour terminal, or write it to files with kestra1-capture
--full-pace --window|report|kestra1: --window needs a desktop, and neither DISPLAY nor WAYLAND_DISPLAY is set; run it on one
--calm --root|report|kestra1: no X display to draw on (DISPLAY is not set)
--calm --full-pace|refused|kestra1: --calm and --full-pace ask for two different paces
--full-pace --calm --help|help
--root --output DP-1 --fill|report|kestra1: no X display to draw on (DISPLAY is not set)
--wallpaper --output=DP-1,HDMI-A-1 --integer|report|kestra1: no X display to draw on (DISPLAY is not set)
--root --output DP-1 --output DP-2 --fit|report|kestra1: no X display to draw on (DISPLAY is not set)
--root --fill -window-id 7|report|kestra1: no X display to draw on (DISPLAY is not set)
--output DP-1|refused|kestra1: --output chooses among the outputs of a screen saver (--root) or a wallpaper (--wallpaper); the window shows the picture whole
--window-id 7 --output DP-1|refused|kestra1: --output chooses among the outputs of a screen saver (--root) or a wallpaper (--wallpaper); --window-id names one window
--terminal --output DP-1|refused|kestra1: --output chooses among the outputs of a screen saver (--root) or a wallpaper (--wallpaper); the terminal shows the picture whole
--fill|refused|kestra1: --fill places the picture on the outputs of a screen saver (--root) or a wallpaper (--wallpaper); the window shows the picture whole
--window --integer|refused|kestra1: --integer places the picture on the outputs of a screen saver (--root) or a wallpaper (--wallpaper); the window shows the picture whole
--root --fit --fill|refused|kestra1: --fit and --fill ask for two different ways to place the picture
--wallpaper --integer --integer --fill|refused|kestra1: --integer and --fill ask for two different ways to place the picture
--root --output|refused|kestra1: --output needs the names of outputs or monitors, such as DP-1,HDMI-A-1
--root --output DP-1,,DP-2|refused|kestra1: --output DP-1,,DP-2: an empty name; the outputs are named with commas between them, such as DP-1,HDMI-A-1
--root --output=|refused|kestra1: --output : an empty name; the outputs are named with commas between them, such as DP-1,HDMI-A-1
--root --outptu DP-1|refused|kestra1: unknown option '--outptu': did you mean --output?
--root --integr|refused|kestra1: unknown option '--integr': did you mean --integer?
CASES

# A desktop that asks for less motion: the run starts calm and says why,
# once, unless the command line named the pace.
reduced_motion_cases() {
  local setting=$1 said=$2 arguments
  for arguments in "" --calm --full-pace; do
    # shellcheck disable=SC2086 # no argument at all for ""
    run --root $arguments
    expected='kestra1: no X display to draw on (DISPLAY is not set)'
    [ -n "$arguments" ] || expected="$said"$'\n'"$expected"
    [ "$(cat "$work/err")" = "$expected" ] ||
      fail "$setting, kestra1 --root $arguments: standard error is '$(head -c 300 "$work/err")'"
  done
}
printf '[General]\nColorScheme=Breeze\n\n[KDE]\nAnimationDurationFactor=0\n' >"$XDG_CONFIG_HOME/kdeglobals"
reduced_motion_cases "KDE's animations off" \
  "kestra1: KDE's AnimationDurationFactor is 0: running calm, at half the pace; --full-pace for its own"
rm "$XDG_CONFIG_HOME/kdeglobals"
if gsettings set org.gnome.desktop.interface enable-animations false; then
  reduced_motion_cases "GNOME's animations off" \
    "kestra1: GNOME's enable-animations is off: running calm, at half the pace; --full-pace for its own"
  gsettings set org.gnome.desktop.interface enable-animations true
  run --root
  [ "$(cat "$work/err")" = 'kestra1: no X display to draw on (DISPLAY is not set)' ] ||
    fail "GNOME's animations on: standard error is '$(head -c 300 "$work/err")'"
else
  fail "gsettings cannot keep org.gnome.desktop.interface enable-animations (libglib2.0-bin and gsettings-desktop-schemas)"
fi

# A value with control bytes in it is shown escaped, as every message shows
# text from outside: the terminal is not to act on it.
run --window-id $'0x\e[2J\a'
status=$?
expected='kestra1: --window-id 0x\x1b[2J\x07: not a window id (a number, hexadecimal after 0x, from 1 to 0xffffffff)'
[ "$status" -eq 2 ] || fail "--window-id with control bytes: exit code $status, not 2"
[ "$(cat "$work/err")" = "$expected" ] ||
  fail "--window-id with control bytes: standard error is '$(head -c 300 "$work/err" | cat -A)'"

[ "$failures" -eq 0 ] || exit 1
echo "PASS"
