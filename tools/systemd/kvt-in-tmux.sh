#!/bin/sh
# kvt-in-tmux [KVT [NAME]]: runs the station (default /usr/local/bin/kvt) in
# a detached 80x25 tmux session named kvt on the tmux socket NAME (default
# "kvt"), in the current directory, and stays until that session ends. Its
# exit status is kvt's own, so a service manager can restart the station
# when it fails and leave it ended after an orderly Escape.
# Under systemd the notification socket and the watchdog's time-out are
# handed to kvt explicitly: a tmux server started earlier would not pass on
# this process's environment.
# Attach with: tmux -L NAME attach   (detach with Ctrl-b d)
KVT=${1:-/usr/local/bin/kvt}
NAME=${2:-kvt}
# Single quotes for the shell tmux runs the command with.
quote() { printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"; }
envs=""
[ -n "${NOTIFY_SOCKET:-}" ] && envs="$envs NOTIFY_SOCKET=$(quote "$NOTIFY_SOCKET")"
[ -n "${WATCHDOG_USEC:-}" ] && envs="$envs WATCHDOG_USEC=$(quote "$WATCHDOG_USEC")"
rm -f kvt.exit
tmux -L "$NAME" new-session -d -s kvt -x 80 -y 25 "env$envs $(quote "$KVT"); echo \$? > kvt.exit" || exit 1
while tmux -L "$NAME" has-session -t kvt 2>/dev/null; do sleep 2; done
status=$(cat kvt.exit 2>/dev/null || echo 1)
rm -f kvt.exit
exit "$status"
