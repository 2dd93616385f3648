# Sourced by the scripts that run the Windows build under wine: the window
# tests' private Xvfb (tests/front_ends/window/xvfb_session.sh) with wine's
# server warmed on it. Set windows_build and repository first.
export WINEDEBUG=-all
kestra1="$windows_build/kestra1.exe"
source "$repository/tests/front_ends/window/xvfb_session.sh"

start_wine_on_xvfb() {
  # Wine's desktop process serves every program of the wine prefix and
  # keeps the display it was started with, so a server still up from an
  # earlier run (or from the test listing during the build, without a
  # display) is waited out, and the new one is started on this X server.
  timeout 60 wineserver -w || true
  start_xvfb
  # Wine's server starts with the first program and stops with the last;
  # starting it for each short run costs seconds, so it is kept up until
  # ten seconds after the last program here ends.
  wineserver -p10 </dev/null >/dev/null 2>&1
  wine cmd.exe /c exit 0 </dev/null >/dev/null 2>&1
}
