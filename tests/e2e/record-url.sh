#!/usr/bin/env bash
# Stands in for the system's browser, mail and phone handlers: records each
# address the program hands to the system.
echo "$1" >>"$MORVA_OPENED_FILE"
