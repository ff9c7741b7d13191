#!/bin/sh
# Usage: with-window-manager.sh <openbox> <program> [arguments...]
# Runs the program on the X display in DISPLAY (as xvfb-run gives it) with openbox managing the screen, as a user's
# desktop does, so that a test sees the frames and the stacking a window manager makes. openbox reads no user file:
# its settings, cache and home are in a folder of this run, and it stops when the program has ended, or when the
# run is stopped (ctest ends a test that runs past its time with SIGTERM).
set -u
wm=$1
shift
dir=$(mktemp -d) || exit 1
wm_pid=

# Stops the program and openbox and removes the folder. Every job of the run is stopped, not only those whose
# numbers were noted: a signal can come between the program's start and the noting of its number.
clean_up() {
  jobs -p >"$dir/jobs" 2>/dev/null
  while read -r pid; do
    kill "$pid" 2>/dev/null
  done <"$dir/jobs"
  if [ -n "$wm_pid" ]; then
    kill "$wm_pid" 2>/dev/null
    wait "$wm_pid" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap 'clean_up; exit 129' HUP
trap 'clean_up; exit 130' INT
trap 'clean_up; exit 143' TERM

mkdir -p "$dir/config" "$dir/cache" "$dir/data"
HOME=$dir XDG_CONFIG_HOME=$dir/config XDG_CACHE_HOME=$dir/cache XDG_DATA_HOME=$dir/data \
  "$wm" --sm-disable --startup "touch $dir/ready" >"$dir/log" 2>&1 &
wm_pid=$!

# openbox runs its start-up command once it has taken the screen; wait ten seconds at most.
tries=0
while [ ! -e "$dir/ready" ]; do
  if ! kill -0 "$wm_pid" 2>/dev/null || [ "$tries" -ge 100 ]; then
    echo "with-window-manager.sh: $wm did not take the screen:" >&2
    cat "$dir/log" >&2
    clean_up
    exit 1
  fi
  tries=$((tries + 1))
  sleep 0.1
done

# The program runs in the background so that a signal reaches the traps at once: the shell runs a trap only after
# the command in the foreground has ended.
TAVORIN_WINDOW_MANAGER=$wm "$@" &
wait $!
status=$?
clean_up
exit $status
