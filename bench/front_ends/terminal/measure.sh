#!/usr/bin/env bash
# Measures the terminal display: frames a second, the program's share of one
# core and the bytes written a frame in a 160 x 60 24-bit colour terminal,
# against a redraw of every cell; then the terminal modes (stty -a) before
# and after each kind of end.
#
# Usage: bench/front_ends/terminal/measure.sh [SECONDS]   (default 10)
set -euo pipefail
cd "$(dirname "$0")/../../.."
seconds=${1:-10}
build=build/bench
scripts/install-deps.sh bench
cmake --preset bench >/dev/null
cmake --build --preset bench --target kestra1 kestra1-pty-sink kestra1-bench \
  terminal_error_probe >/dev/null
program=$PWD/$build/app/kestra1
probe=$PWD/$build/tests/front_ends/terminal/terminal_error_probe
sink=$PWD/$build/bench/kestra1-pty-sink
work=$(mktemp -d)
socket=kestra1-measure-$$
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

echo "== Bytes a frame over 10 s of the program's frames, and the time to encode one"
"$build/bench/kestra1-bench" --benchmark_filter=BM_EncodeFrame 2>/dev/null | grep BM_

echo
echo "== Live: a 160 x 60 terminal that reads as fast as the program writes (${seconds} s)"
env -u DISPLAY -u WAYLAND_DISPLAY COLORTERM=truecolor TERM=xterm-256color \
  "$sink" --size 160x60 --seconds "$seconds" -- "$program"
env -u DISPLAY -u WAYLAND_DISPLAY -u COLORTERM TERM=xterm-256color \
  "$sink" --size 160x60 --seconds "$seconds" -- "$program" | sed 's/$/ [256 colours]/'

echo
echo "== Live: a terminal behind a network link of 50 and 10 Mbit/s (${seconds} s)"
for rate in 6250000 1250000; do
  env -u DISPLAY -u WAYLAND_DISPLAY COLORTERM=truecolor TERM=xterm-256color \
    "$sink" --size 160x60 --seconds "$seconds" --rate "$rate" -- "$program" | sed "s/\$/ [$rate B\/s]/"
  env -u DISPLAY -u WAYLAND_DISPLAY -u COLORTERM TERM=xterm-256color \
    "$sink" --size 160x60 --seconds "$seconds" --rate "$rate" -- "$program" |
    sed "s/\$/ [$rate B\/s, 256 colours]/"
done

echo
echo "== Live: a terminal that floods the program with replies begun and never ended (ESC _) (${seconds} s)"
env -u DISPLAY -u WAYLAND_DISPLAY COLORTERM=truecolor TERM=xterm-256color \
  "$sink" --size 160x60 --seconds "$seconds" --flood -- "$program"

echo
echo "== Live: through tmux 3.3, 160 x 60, 24-bit colour (${seconds} s)"
tmux_ new-session -d -x 160 -y 60 \
  "env -u DISPLAY -u WAYLAND_DISPLAY COLORTERM=truecolor $sink --relay --seconds $seconds -- $program 2> $work/tmux-report; tmux -L $socket wait-for -S measured"
tmux_ wait-for measured
cat "$work/tmux-report"
tmux_ kill-server 2>/dev/null || true

# One end kind: run the program in a tmux pane whose shell records stty -a
# before and after it, end it the given way, and show both.
end_kind() {
  local name=$1 path=$2 how=$3
  local dir="$work/end-$how"
  mkdir -p "$dir"
  socket=kestra1-measure-$$-$how  # a server of its own each time
  tmux_ new-session -d -x 160 -y 60 \
    "stty -a > $dir/before; env -u DISPLAY -u WAYLAND_DISPLAY COLORTERM=truecolor $path; echo \$? > $dir/code; stty -a > $dir/after; tmux -L $socket wait-for -S ended; exec sleep 600"
  sleep 1
  local shell_pid program_pid
  shell_pid=$(tmux_ display -p -t 0 '#{pane_pid}')
  program_pid=$(ps -o pid= --ppid "$shell_pid" | head -1 | tr -d ' ')
  if [ "$how" = esc ]; then
    # The modes while it runs, as they differ from those at start.
    stty -a -F "$(tmux_ display -p -t 0 '#{pane_tty}')" > "$dir/during"
    echo "-- while running, stty -a differs from before in:"
    diff <(tr ' ;' '\n\n' < "$dir/before" | sed '/^$/d') \
      <(tr ' ;' '\n\n' < "$dir/during" | sed '/^$/d') | grep '^[<>]' | tr '\n' ' ' | sed 's/^/   /' || true
    echo
  fi
  case $how in
    esc) tmux_ send-keys -t 0 Escape ;;
    key) tmux_ send-keys -t 0 x ;;
    ctrl-c-then-esc)
      tmux_ send-keys -t 0 C-c; kill -INT "$program_pid"; sleep 0.5
      ps -p "$program_pid" >/dev/null && echo "  (still running after Ctrl-C and SIGINT)"
      tmux_ send-keys -t 0 Escape ;;
    *) kill "-$how" "$program_pid" ;;
  esac
  tmux_ wait-for ended
  local verdict="identical"
  cmp -s "$dir/before" "$dir/after" || verdict="DIFFERENT"
  echo "-- $name: exit status $(cat "$dir/code"), stty -a before and after: $verdict"
  if [ "$verdict" = identical ]; then
    sed 's/^/   /' "$dir/before"
  else
    diff "$dir/before" "$dir/after" | sed 's/^/   /' || true
  fi
  tmux_ kill-server 2>/dev/null || true
}

echo
echo "== Terminal modes around each kind of end"
end_kind "Esc (normal end)" "$program" esc
end_kind "Ctrl-C and SIGINT, then Esc" "$program" ctrl-c-then-esc
end_kind "run-time error (report, key wait, end)" "$probe" key
end_kind "SIGTERM" "$program" TERM
end_kind "SIGHUP" "$program" HUP
end_kind "SIGSEGV (fatal: restored, then re-raised; 139 = 128 + 11)" "$program" SEGV

# A stop from outside under a job-control shell: the modes while stopped and
# after fg and Esc, against those before.
echo "-- SIGTSTP under an interactive bash, then fg, then Esc:"
socket=kestra1-measure-$$-stop
tmux_ new-session -d -x 160 -y 60 "env -u DISPLAY -u WAYLAND_DISPLAY PS1='$ ' bash --norc --noprofile -i"
sleep 0.5
tmux_ send-keys -t 0 "stty -a > $work/tstp-before" Enter
tmux_ send-keys -t 0 "COLORTERM=truecolor $program" Enter
sleep 1
shell_pid=$(tmux_ display -p -t 0 '#{pane_pid}')
program_pid=$(ps -o pid= --ppid "$shell_pid" | head -1 | tr -d ' ')
kill -TSTP "$program_pid"
sleep 0.5
echo "   process state after SIGTSTP: $(ps -o stat= -p "$program_pid")"
# Typed at the shell: at its prompt the line editor has modes of its own.
tmux_ send-keys -t 0 "stty -a > $work/tstp-stopped" Enter
sleep 0.5
cmp -s "$work/tstp-before" "$work/tstp-stopped" && echo "   stty -a while stopped: identical to before" ||
  echo "   stty -a while stopped: DIFFERENT"
tmux_ send-keys -t 0 "fg" Enter
sleep 1
echo "   process state after fg: $(ps -o stat= -p "$program_pid")"
tmux_ send-keys -t 0 Escape
sleep 0.5
tmux_ send-keys -t 0 "stty -a > $work/tstp-after; tmux -L $socket wait-for -S ended" Enter
tmux_ wait-for ended
cmp -s "$work/tstp-before" "$work/tstp-after" && echo "   stty -a after Esc: identical to before" ||
  echo "   stty -a after Esc: DIFFERENT"
tmux_ kill-server 2>/dev/null || true
