# Sourced by the window tests: a private X server for one test, with no
# window manager, and the kestra1 process under test. Everything started
# here is stopped when the test's shell exits.
set -euo pipefail

work=$(mktemp -d)
xvfb_pid=
kestra1_pid=
kestra1_args=()  # the program's arguments, for start_kestra1

stop_started_processes() {
  if [ -n "$kestra1_pid" ] && kill -0 "$kestra1_pid" 2>/dev/null; then
    kill -KILL "$kestra1_pid" 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop_started_processes EXIT

fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/out "$work"/err; do
    if [ -s "$f" ]; then
      echo "--- $(basename "$f"):" >&2
      head -c 2000 "$f" | cat -A >&2
    fi
  done
  exit 1
}

# Starts Xvfb on a display number of its own choosing, so that tests can
# run side by side. By default Xvfb resets whenever its last client leaves,
# and refuses connections while it does: a test that opens one window after
# another would then fail now and then; -noreset keeps it up. Key repeat starts late and is slow, so that a key held
# for a moment sends exactly one make code. Arguments go to Xvfb.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset -ardelay 3000 -arinterval 500 "$@" \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    if [ -s "$work/display" ]; then
      export DISPLAY=":$(head -n1 "$work/display")"
      unset WAYLAND_DISPLAY
      # Xvfb names its display before it is ready for clients; on a loaded
      # machine the first connection can still be refused.
      for _ in $(seq 100); do
        xdpyinfo >/dev/null 2>&1 && return 0
        sleep 0.05
      done
      fail "Xvfb on $DISPLAY does not take connections"
    fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  cat "$work/xvfb.log" >&2
  fail "Xvfb did not start"
}

# Starts kestra1 in the background with standard output and error captured.
# Extra arguments go before it, e.g. env --default-signal=INT; its own
# arguments are kestra1_args.
start_kestra1() {
  "$@" "$kestra1" "${kestra1_args[@]}" >"$work/out" 2>"$work/err" &
  kestra1_pid=$!
}

# Prints the id of the first visible window matching xdotool's search
# arguments, waiting up to $1 seconds; prints nothing if none came. Each
# search is a fresh one: a window that goes away while xdotool looks at it
# (wine makes and drops short-lived ones) ends that xdotool with BadWindow,
# as --sync's single search would end for good.
find_window() { # SECONDS SEARCH-ARGUMENTS...
  local limit=$1 id
  shift
  for _ in $(seq $((limit * 10))); do
    id=$(xdotool search --onlyvisible "$@" 2>/dev/null | head -n1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
}

# Prints the id of kestra1's window once it is shown, with the keyboard
# focus on it.
wait_for_window() {
  local id
  id=$(find_window 30 --name '^kestra1 - hold Esc to end$')
  [ -n "$id" ] || fail "no kestra1 window appeared"
  xdotool windowfocus "$id"
  echo "$id"
}

# Waits up to $1 seconds for kestra1 to end; sets kestra1_status.
wait_for_end() {
  local limit=$1
  for _ in $(seq $((limit * 20))); do
    kill -0 "$kestra1_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$kestra1_pid" 2>/dev/null && fail "kestra1 is still running after ${limit} s"
  kestra1_status=0
  wait "$kestra1_pid" || kestra1_status=$?
  kestra1_pid=
}

# Whether the screen shows one of kestra1's frames in the part X Y WIDTH
# HEIGHT, checked by the caller's $picture_check (placed as $placement asks,
# when set) against the frames there may have been since $started.
shows_frame() { # X Y WIDTH HEIGHT
  import -window root -depth 8 "ppm:$work/shot.ppm" 2>/dev/null &&
    "$picture_check" ${placement:+"$placement"} "$work/shot.ppm" "$@" $((70 * ($(date +%s) - started + 2))) \
      >"$work/check" 2>&1
}
# Waits up to 10 s for a frame there, while kestra1 runs.
expect_frame() { # X Y WIDTH HEIGHT
  for _ in $(seq 100); do
    shows_frame "$@" && return 0
    kill -0 "$kestra1_pid" 2>/dev/null || fail "kestra1 ended while $* was awaited"
    sleep 0.1
  done
  cat "$work/check" >&2
  fail "the screen does not show a frame at $*"
}

expect_running_for() {
  sleep "$1"
  kill -0 "$kestra1_pid" 2>/dev/null || fail "kestra1 ended when it should have gone on"
}

# SIGTERM, the way a screen saver is ended: a normal end, without a word.
expect_sigterm_end() {
  kill -TERM "$kestra1_pid"
  wait_for_end 5
  [ "$kestra1_status" -eq 0 ] || fail "exit code $kestra1_status after SIGTERM, not 0"
  [ ! -s "$work/out" ] || fail "kestra1 wrote to standard output"
  [ ! -s "$work/err" ] || fail "kestra1 wrote to standard error"
}

expect_clean_end() {
  [ "$kestra1_status" -eq 0 ] || fail "exit code $kestra1_status, not 0"
  [ ! -s "$work/out" ] || fail "kestra1 wrote to standard output"
  [ ! -s "$work/err" ] || fail "kestra1 wrote to standard error"
  if xdotool search --name '^kestra1 - hold Esc to end$' >/dev/null 2>&1; then
    fail "the window is still there after the end"
  fi
}
