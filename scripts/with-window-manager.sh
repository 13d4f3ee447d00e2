#!/usr/bin/env bash
# Runs a command on the display $DISPLAY under a window manager (openbox), as on every desktop:
# windows get frames, close boxes and focus from it, which a bare Xvfb does not give.
#   with-window-manager.sh COMMAND [ARGS...]   (exits with the command's status)
set -u
if [ -z "${DISPLAY:-}" ]; then
    echo "with-window-manager.sh: no display (run under xvfb-run)" >&2
    exit 1
fi
if ! command -v openbox >/dev/null; then
    echo "with-window-manager.sh: openbox is not installed (scripts/deps.sh lists it)" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# openbox runs the start-up command once it manages the screen.
openbox --sm-disable --startup "touch $work/ready" >"$work/openbox.log" 2>&1 &
wm=$!
for _ in $(seq 1 100); do
    [ -e "$work/ready" ] && break
    kill -0 "$wm" 2>/dev/null || break
    sleep 0.1
done
if [ ! -e "$work/ready" ]; then
    echo "with-window-manager.sh: openbox did not start" >&2
    cat "$work/openbox.log" >&2
    kill "$wm" 2>/dev/null
    exit 1
fi
"$@"
status=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit $status
