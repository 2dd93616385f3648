#!/usr/bin/env bash
# Runs a command with DISPLAY on a private Xvfb of its own.
# Usage: with_xvfb.sh COMMAND [ARGUMENT...]
source "$(dirname "$0")/xvfb_session.sh"
start_xvfb
status=0
"$@" || status=$?
exit "$status"
