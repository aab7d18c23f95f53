#!/usr/bin/env bash
# Started by WebKitWebDriver in place of the browser: runs the real program
# and keeps its exit status where the test can read it.
"$MORVA_BIN" "$@"
status=$?
if [[ -n "${MORVA_EXIT_STATUS_FILE:-}" ]]; then echo "$status" >"$MORVA_EXIT_STATUS_FILE"; fi
exit "$status"
