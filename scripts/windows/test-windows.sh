#!/usr/bin/env bash
# Runs the Windows build under wine: its unit tests; kestra1-capture.exe,
# whose pictures must be byte for byte those of the Linux build; kestra1.exe
# on a private Xvfb, screenshotted and checked against the frames the
# program computes, ended by Esc and by closing its window, Ctrl-C doing
# nothing meanwhile; kestra1.scr, the screen saver, fullscreen (/s), in
# the preview box of a stand-in settings dialog (/p), for its settings
# (/c), and calm as they keep it; and kestra1.exe with no display at all, which must write the
# run-time error report and end with its error number.
# Every check runs, whichever failed before it; the script fails at the end
# if any did, naming them.
# Usage: test-windows.sh WINDOWS_BUILD LINUX_BUILD
#   WINDOWS_BUILD  build/windows, as scripts/build-windows.sh leaves it
#   LINUX_BUILD    a Linux build of the same sources with its tests
#                  (kestra1-capture, picture_check, close_window)
set -euo pipefail
windows_build=$(realpath "$1")
linux_build=$(realpath "$2")
repository=$(realpath "$(dirname "$0")/../..")
source "$repository/scripts/windows/wine_session.sh"
start_wine_on_xvfb

# Each check in a process of its own, where its first failure ends it
# (started in the background and waited for, as a failure in a condition
# would not end it); a program it left running is stopped with it.
failed_checks=()
run_check() { # TITLE FUNCTION
  echo "== windows: $1"
  (
    trap 'stop_kestra1' EXIT
    "$2"
  ) &
  wait $! || failed_checks+=("$1")
}
stop_kestra1() {
  if [ -n "$kestra1_pid" ] && kill -0 "$kestra1_pid" 2>/dev/null; then
    kill -KILL "$kestra1_pid" 2>/dev/null || true
  fi
}

unit_tests() {
  "$repository/scripts/run-ctest.sh" "$windows_build" -j "${KESTRA1_JOBS:-$(nproc)}"
}

version_check() {
  version=$(sed -n 's/^project(kestra1 VERSION \([0-9.]*\).*/\1/p' "$repository/CMakeLists.txt")
  wine "$kestra1" --version </dev/null >"$work/out" 2>"$work/err" || fail "--version failed"
  [ "$(tr -d '\r' <"$work/out")" = "kestra1 $version" ] || fail "--version says $(cat -A "$work/out")"
  echo "PASS"
}

pictures() {
  frames=1,2,107,150-160,1000
  mkdir "$work/windows" "$work/linux"
  # Wine maps the Unix paths given as they are.
  wine "$windows_build/kestra1-capture.exe" --frames "$frames" --png "$work/windows" \
    --gif "$work/windows/frames.gif" --apng "$work/windows/frames.apng" </dev/null >"$work/out" 2>"$work/err" ||
    fail "kestra1-capture.exe failed"
  "$linux_build/app/kestra1-capture" --frames "$frames" --png "$work/linux" --gif "$work/linux/frames.gif" \
    --apng "$work/linux/frames.apng" || fail "the Linux kestra1-capture failed"
  [ "$(ls "$work/windows" | wc -l)" -eq 17 ] || fail "kestra1-capture.exe wrote $(ls "$work/windows" | wc -l) files, not 17"
  diff -r "$work/windows" "$work/linux" >/dev/null || fail "the Windows pictures differ from Linux's"
  # Standard output too, which Windows would open in text mode.
  wine "$windows_build/kestra1-capture.exe" --frames 1-3 --gif - </dev/null >"$work/windows/out.gif" 2>"$work/err" ||
    fail "kestra1-capture.exe --gif - failed"
  "$linux_build/app/kestra1-capture" --frames 1-3 --gif - >"$work/linux/out.gif" ||
    fail "the Linux kestra1-capture --gif - failed"
  cmp -s "$work/windows/out.gif" "$work/linux/out.gif" || fail "the GIF on standard output differs from Linux's"
  rm -rf "$work/windows" "$work/linux"
  echo "PASS"
}

picture_check="$linux_build/tests/front_ends/window/picture_check"
check_shown_picture() {
  local window=$1
  eval "$(xdotool getwindowgeometry --shell "$window")"
  for _ in $(seq 30); do
    sleep 0.1
    import -window root -depth 8 "ppm:$work/shot.ppm"
    if "$picture_check" "$work/shot.ppm" "$X" "$Y" "$WIDTH" "$HEIGHT" \
      $((70 * ($(date +%s) - started + 2))) >"$work/check" 2>&1; then
      rm -f "$work/shot.ppm"
      return 0
    fi
  done
  cat "$work/check" >&2
  fail "the window does not show a frame of the program"
}

the_window() {
  started=$(date +%s)
  start_kestra1 wine
  window=$(wait_for_window)
  check_shown_picture "$window"
  # Ctrl-C, as the console delivers it, does nothing while the program animates.
  kill -INT "$kestra1_pid"
  expect_running_for 0.5
  xdotool keydown Escape
  wait_for_end 10
  xdotool keyup Escape
  expect_clean_end
  echo "PASS: shown, Ctrl-C held back, ended by Esc"

  start_kestra1 wine
  window=$(wait_for_window)
  expect_running_for 0.3
  "$linux_build/tests/front_ends/window/close_window" "$window"
  wait_for_end 10
  expect_clean_end
  echo "PASS: ended by closing the window"
}

# The picture check at a place on the screen, again until it matches; how
# long it took since $1 (in nanoseconds since the epoch) goes to $work/took.
# The frame shown must be one the program can have reached since $started
# at frames_a_second (70 unless set), with two seconds to spare.
check_screen_part() { # SINCE X Y WIDTH HEIGHT
  local since=$1
  shift
  for _ in $(seq 100); do
    sleep 0.1
    import -window root -depth 8 "ppm:$work/shot.ppm"
    if "$picture_check" "$work/shot.ppm" "$@" $((${frames_a_second:-70} * ($(date +%s) - started + 2))) \
      >"$work/check" 2>&1; then
      echo $((($(date +%s%N) - since) / 1000000)) >"$work/took"
      rm -f "$work/shot.ppm"
      return 0
    fi
  done
  cat "$work/check" >&2
  fail "the screen does not show a frame of the program at $*"
}
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ sum += $1 } END { printf "%d\n", sum }'; }

screen_saver() {
  # In its own subshell, as every check: the program under test is the saver.
  kestra1="$windows_build/kestra1.scr"
  # /s: the largest 4:3 on the primary monitor, the whole of Xvfb's screen;
  # a pointer that trembles leaves it running, and each of a key, a click
  # and a move ends it with exit code 0.
  for ending in key click move; do
    xdotool mousemove 640 512
    started=$(date +%s)
    since=$(date +%s%N)
    kestra1_args=(/s)
    start_kestra1 wine
    check_screen_part "$since" 0 0 1280 1024
    if [ "$ending" = key ]; then
      first_frame_ms=$(cat "$work/took")
      wineserver_pid=$(pgrep -n -x wineserver || true)
      before=$(cpu_ns "$kestra1_pid")
      server_before=$([ -n "$wineserver_pid" ] && cpu_ns "$wineserver_pid" || echo 0)
      x_before=$(cpu_ns "$xvfb_pid")
      sleep 5
      echo "   /s: first frame on screen within ${first_frame_ms} ms of the start;" \
        "over 5 s kestra1.scr $((($(cpu_ns "$kestra1_pid") - before) / 50000000))%," \
        "wineserver $((($([ -n "$wineserver_pid" ] && cpu_ns "$wineserver_pid" || echo 0) - server_before) / 50000000))%," \
        "Xvfb $((($(cpu_ns "$xvfb_pid") - x_before) / 50000000))% of a core"
    fi
    xdotool mousemove_relative -- 2 -2
    expect_running_for 0.5
    case "$ending" in
      key) xdotool key space ;;
      click) xdotool click 1 ;;
      move) xdotool mousemove_relative 40 30 ;;
    esac
    wait_for_end 10
    [ "$kestra1_status" -eq 0 ] || fail "/s ended by a $ending: exit code $kestra1_status, not 0"
  done
  echo "PASS: /s fullscreen, ended by a key, a click and a move"

  # /p: a child window of the program's filling the stand-in dialog's box,
  # no key read, until the dialog closes. (Wine shows nothing that one
  # process draws in a child of another's window, so the picture itself is
  # not on its screen to check; the child and its size are, as the dialog
  # lists them.)
  mkfifo "$work/dialog_input"
  wine "$windows_build/tests/front_ends/window/stand_in_dialog.exe" <"$work/dialog_input" >"$work/dialog" 2>&1 &
  dialog_pid=$!
  exec 7>"$work/dialog_input"
  for _ in $(seq 200); do
    [ -s "$work/dialog" ] && break
    sleep 0.05
  done
  read -r box box_x box_y box_width box_height <"$work/dialog" || fail "the stand-in dialog did not start"
  kestra1_args=(/p "$box")
  start_kestra1 wine
  preview_child=
  for _ in $(seq 100); do
    sleep 0.1
    kill -0 "$kestra1_pid" 2>/dev/null || { wait_for_end 1; fail "/p ended at once, exit code $kestra1_status"; }
    echo >&7
    sleep 0.1
    if grep -qx "kestra1 preview $box_width $box_height" "$work/dialog"; then
      preview_child=yes
      break
    fi
  done
  [ -n "$preview_child" ] || fail "/p made no window filling the box: $(tr -d '\r' <"$work/dialog" | tail -n 5)"
  xdotool keydown Escape
  expect_running_for 0.5
  xdotool keyup Escape
  # The program holds the dialog's input open too: the dialog is told.
  echo q >&7
  exec 7>&-
  wait "$dialog_pid" || true
  wait_for_end 10
  [ "$kestra1_status" -eq 0 ] || fail "/p: exit code $kestra1_status, not 0, when the dialog closed"
  echo "PASS: /p in a window filling the dialog's box until the dialog closed"

  # /c and no argument: the settings box, whose choice (Yes calm, No its
  # own pace) is kept in the user's registry; Return takes the pace it
  # shows, here its own.
  wine reg delete 'HKCU\Software\kestra1' /f >/dev/null 2>&1 || true
  for arguments in /c ""; do
    kestra1_args=($arguments)
    start_kestra1 wine
    settings_box
    xdotool windowfocus --sync "$box" key Return
    wait_for_end 10
    [ "$kestra1_status" -eq 0 ] || fail "kestra1.scr ${arguments:-without arguments}: exit code $kestra1_status"
  done
  [ "$(saved_calm)" = 0x0 ] || fail "Return in the settings did not keep the pace shown: Calm is '$(saved_calm)'"
  echo "PASS: /c and no argument show the settings and end with 0"

  # Calm chosen (the box's Yes, its key Y): kept, and /s runs with it. After
  # 8 s, the frame on screen is past the first but none a calm
  # saver cannot have reached by then, 36 a second of the time since the
  # start. (Under wine, on this 1280 x 1024 screen, the saver at its own
  # pace reaches only about 34 frames a second too, so here this cannot
  # tell the two apart; the pace itself is the window's, which the Linux
  # tests check.)
  kestra1_args=(/c)
  start_kestra1 wine
  settings_box
  xdotool windowfocus --sync "$box" key y
  wait_for_end 10
  [ "$(saved_calm)" = 0x1 ] || fail "Yes in the settings did not keep calm: Calm is '$(saved_calm)'"
  xdotool mousemove 640 512
  started=$(date +%s)
  kestra1_args=(/s)
  start_kestra1 wine
  sleep 8
  frames_a_second=36 check_screen_part "$(date +%s%N)" 0 0 1280 1024
  shown=$(sed -n 's/^the picture is frame \([0-9]*\) .*/\1/p' "$work/check")
  [ "${shown:-0}" -gt 1 ] || fail "calm /s: frame ${shown:-none} on screen after 8 s: it does not move"
  # A key and a move, either of which ends it; a loaded machine can take a
  # while to pass them on.
  xdotool key space mousemove_relative 40 30
  wait_for_end 30
  [ "$kestra1_status" -eq 0 ] || fail "calm /s ended by a key: exit code $kestra1_status, not 0"
  wine reg delete 'HKCU\Software\kestra1' /f >/dev/null 2>&1 || true
  echo "PASS: calm kept by the settings and used by /s (frame $shown after 8 s)"
}
# The settings box, in $box.
settings_box() {
  box=$(find_window 20 --name '^kestra1$')
  [ -n "$box" ] || fail "kestra1.scr ${kestra1_args[*]:-without arguments} showed no settings box"
}
# The calm setting as the registry holds it: 0x1, 0x0, or nothing.
saved_calm() {
  wine reg query 'HKCU\Software\kestra1' /v Calm 2>/dev/null </dev/null | tr -d '\r' |
    sed -n 's/.*REG_DWORD *\(0x[0-9a-f]*\).*/\1/p'
}

no_display() {
  start_kestra1 env -u DISPLAY -u WAYLAND_DISPLAY wine
  wait_for_end 20
  [ "$kestra1_status" -eq 5 ] || fail "no display: exit code $kestra1_status, not 5"
  LC_ALL=C grep -Pzq '^\r\nIllegal function call in module KESTRA1  at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$' \
    "$work/out" || fail "no display: standard output is not the report"
  [ ! -s "$work/err" ] || fail "no display: something on standard error"
  echo "PASS"
}

# --help lists what this build has and nothing it lacks; --terminal says
# why it cannot, on standard error, before the report.
help_and_terminal() {
  wine "$kestra1" --help </dev/null >"$work/out" 2>"$work/err" || fail "--help failed"
  tr -d '\r' <"$work/out" >"$work/help"
  for topic in --fullscreen --window '--window-id ID' --help --version 'Hold Esc'; do
    grep -q -- "$topic" "$work/help" || fail "--help does not tell '$topic'"
  done
  for absent in --terminal --root --wallpaper XSCREENSAVER_WINDOW WAYLAND_DISPLAY xscreensaver; do
    grep -q -- "$absent" "$work/help" && fail "--help tells of '$absent', which this build has not"
  done
  kestra1_args=(--terminal)
  start_kestra1 wine
  wait_for_end 20
  [ "$kestra1_status" -eq 5 ] || fail "--terminal: exit code $kestra1_status, not 5"
  LC_ALL=C grep -Pzq '^\r\nIllegal function call in module KESTRA1  at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$' \
    "$work/out" || fail "--terminal: standard output is not the report"
  [ "$(tr -d '\r' <"$work/err")" = "kestra1: --terminal: this build for Windows has no terminal display; it shows the plasma in a window (leave out --terminal)" ] ||
    fail "--terminal: standard error is '$(cat -A "$work/err")'"
  echo "PASS"
}

# The zip holds the Windows user's README, in CR LF, not the repository's.
the_zip() {
  local version zip
  version=$(sed -n 's/^project(kestra1 VERSION \([0-9.]*\).*/\1/p' "$repository/CMakeLists.txt")
  zip="$windows_build/kestra1-$version-windows-x86_64.zip"
  [ -f "$zip" ] || { fail "no $zip"; return; }
  mkdir "$work/zip"
  (cd "$work/zip" && unzip -q "$zip") || fail "cannot unpack $zip"
  local top=$work/zip/kestra1-$version-windows-x86_64
  [ ! -e "$top/README.md" ] || fail "the zip carries the repository's README.md"
  [ -f "$top/README.txt" ] || { fail "the zip has no README.txt"; return; }
  [ "$(grep -c $'\r$' "$top/README.txt")" -eq "$(wc -l <"$top/README.txt")" ] ||
    fail "README.txt has lines without CR LF"
  LC_ALL=C grep -q -P '[^\x09\x0a\x0d\x20-\x7e]' "$top/README.txt" && fail "README.txt is not plain ASCII text"
  for topic in "kestra1 $version" kestra1.exe kestra1.scr kestra1-capture.exe LICENSE.txt licences \
    'Right-click kestra1.scr' Install /p wine '320 x 200' 4:3 flashes --terminal; do
    grep -qF -- "$topic" "$top/README.txt" || fail "README.txt does not tell '$topic'"
  done
  local file
  for file in kestra1.exe kestra1.scr kestra1-capture.exe LICENSE.txt; do
    [ -f "$top/$file" ] || fail "the zip has no $file"
    grep -q "^$file " "$top/README.txt" || fail "README.txt does not say what $file is"
  done
  rm -rf "$work/zip"
  echo "PASS"
}

run_check "unit tests under wine" unit_tests
run_check "--version" version_check
run_check "pictures the same as Linux's" pictures
run_check "the window on Xvfb" the_window
run_check "the screen saver kestra1.scr" screen_saver
run_check "no display" no_display
run_check "--help and --terminal" help_and_terminal
run_check "the zip's README" the_zip
if [ ${#failed_checks[@]} -gt 0 ]; then
  echo "test-windows.sh: failed: $(printf '%s; ' "${failed_checks[@]}")" >&2
  exit 1
fi
