#!/bin/sh
# Usage: tst_withwindowmanager.sh <with-window-manager.sh>
# A test that ctest stops (SIGTERM on its time-out) while it runs under the window manager leaves neither the
# window manager nor its folder behind. A stand-in for openbox records its process and its home, takes the screen
# at once and then waits for good; the program under it waits too, until it is stopped.
set -u
script=$1
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cat >"$work/wm" <<'WM'
#!/bin/sh
# --sm-disable --startup <command>
echo "$$ $HOME" >"$RECORD"
sh -c "$3"
exec sleep 300
WM
chmod +x "$work/wm"

# Whatever a failed run left is stopped and removed here.
fail() {
  echo "FAIL: $*" >&2
  [ -s "$work/record" ] && kill "$(cut -d' ' -f1 "$work/record")" 2>/dev/null
  [ -s "$work/program" ] && kill "$(cat "$work/program")" 2>/dev/null
  [ -n "${wm_home:-}" ] && rm -rf "$wm_home"
  exit 1
}

# A run that ends by itself stops the window manager and removes its folder as well.
RECORD=$work/record /bin/sh "$script" "$work/wm" true || fail "a program that ended well gave status $?"
read -r wm_pid wm_home <"$work/record" || fail "the window manager did not start"
kill -0 "$wm_pid" 2>/dev/null && fail "the window manager still runs after the program ended"
[ -e "$wm_home" ] && fail "its folder $wm_home is left after the program ended"
rm -f "$work/record"

RECORD=$work/record /bin/sh "$script" "$work/wm" /bin/sh -c "echo \$\$ >'$work/program'; exec sleep 300" &
runner=$!
tries=0
until [ -s "$work/record" ] && [ -e "$(cut -d' ' -f2 "$work/record")/ready" ]; do
  tries=$((tries + 1))
  [ "$tries" -gt 300 ] && fail "the window manager did not take the screen"
  sleep 0.1
done
read -r wm_pid wm_home <"$work/record"
kill -TERM "$runner"
wait "$runner"
status=$?
[ "$status" -ne 0 ] || fail "a stopped run ended with status 0"
# What it stops goes within a few seconds.
tries=0
while kill -0 "$wm_pid" 2>/dev/null || [ -e "$wm_home" ]; do
  tries=$((tries + 1))
  [ "$tries" -gt 50 ] && fail "after SIGTERM the window manager runs on or its folder $wm_home is left"
  sleep 0.1
done
echo "PASS"
