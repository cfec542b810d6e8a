#!/bin/sh
# Runs a program on the display, or under a new Xvfb server when there is
# none (xvfb-run picks a free display number).
if [ -n "${DISPLAY:-}" ]; then
    exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"
