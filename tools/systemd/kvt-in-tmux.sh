#!/bin/sh
# kvt-in-tmux.sh [KVT]: runs the station (default /usr/local/bin/kvt) in a
# detached 80x25 tmux session named kvt on the tmux socket "kvt", in the
# current directory, and stays until that session ends. Its exit status is
# kvt's own, so a service manager can restart the station when it fails.
# Attach with: tmux -L kvt attach -t kvt   (detach with Ctrl-b d)
KVT=${1:-/usr/local/bin/kvt}
rm -f kvt.exit
tmux -L kvt new-session -d -s kvt -x 80 -y 25 "'$KVT'; echo \$? > kvt.exit" || exit 1
while tmux -L kvt has-session -t kvt 2>/dev/null; do sleep 5; done
status=$(cat kvt.exit 2>/dev/null || echo 1)
rm -f kvt.exit
exit "$status"
