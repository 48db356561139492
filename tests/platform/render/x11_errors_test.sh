#!/usr/bin/env bash
# Runs the X error handler's test ($1) on an X server of its own.
set -euo pipefail
test_binary="$1"
source "$(dirname "$0")/../../e2e/xvfb_lib.sh"
xvfb_setup
xvfb_start
"$test_binary"
