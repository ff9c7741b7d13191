#!/usr/bin/env bash
# Installs what is missing, builds and runs every test headless.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")" && pwd)"
_started=$SECONDS
# Where the time went, printed last, also when a step fails.
trap 'echo "test.sh: set-up ${SETUP_SECONDS:--} s, configure ${CONFIGURE_SECONDS:--} s, build ${BUILD_SECONDS:--} s, tests ${TESTS_SECONDS:--} s, total $((SECONDS - _started)) s"' EXIT
source "$ROOT/scripts/setup.sh"
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$(mktemp -d)"
chmod 700 "$XDG_RUNTIME_DIR"
cd "$BUILD_DIR"
_step_start=$SECONDS
status=0
ctest --output-on-failure -j "$JOBS" "$@" || status=$?
TESTS_SECONDS=$((SECONDS - _step_start))
exit $status
