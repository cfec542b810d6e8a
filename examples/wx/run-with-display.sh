#!/bin/sh
# Runs a program on the display, or on a new Xvfb server when there is none.
# The server picks a free display number itself (-displayfd), so that runs
# side by side (ctest -j) never race for one; it stops with the program.
if [ -n "${DISPLAY:-}" ]; then
    exec "$@"
fi
if ! command -v Xvfb >/dev/null 2>&1; then
    echo "run-with-display.sh: no display and no Xvfb (apt-get install xvfb)" >&2
    exit 1
fi
number=$(mktemp)
trap 'rm -f "$number"' EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$number" >/dev/null 2>&1 &
server=$!
tries=0
while [ ! -s "$number" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 200 ] || ! kill -0 "$server" 2>/dev/null; then
        echo "run-with-display.sh: Xvfb did not start" >&2
        exit 1
    fi
    sleep 0.05
done
DISPLAY=":$(head -n 1 "$number")" "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit "$status"
