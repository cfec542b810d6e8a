#!/bin/sh
# The display of the wx tests (a CTest fixture):
#   Xvfb.sh start FILE   writes the display to use into FILE: $DISPLAY when one
#                        is set, else a new Xvfb server's, on a free number
#   Xvfb.sh stop FILE    stops the server that start began, if any
set -eu
file=$2
case "$1" in
start)
    rm -f "$file" "$file.pid" "$file.number"
    if [ -n "${DISPLAY:-}" ]; then
        echo "$DISPLAY" >"$file"
        exit 0
    fi
    if ! command -v Xvfb >/dev/null 2>&1; then
        echo "Xvfb.sh: no display and no Xvfb (apt-get install xvfb)" >&2
        exit 1
    fi
    # -displayfd: the server picks a free display and writes its number
    # when it accepts connections.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
        3>"$file.number" >/dev/null 2>&1 &
    echo $! >"$file.pid"
    tries=0
    while [ ! -s "$file.number" ]; do
        tries=$((tries + 1))
        if [ "$tries" -gt 200 ] || ! kill -0 "$(cat "$file.pid")" 2>/dev/null; then
            echo "Xvfb.sh: Xvfb did not start" >&2
            exit 1
        fi
        sleep 0.05
    done
    echo ":$(head -n 1 "$file.number")" >"$file"
    ;;
stop)
    if [ -s "$file.pid" ]; then
        kill "$(cat "$file.pid")" 2>/dev/null || true
    fi
    rm -f "$file" "$file.pid" "$file.number"
    ;;
*)
    echo "usage: $0 start|stop FILE" >&2
    exit 2
    ;;
esac
