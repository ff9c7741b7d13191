#!/usr/bin/env bash
# Installs what is missing, builds the program and the benchmarks and starts Tavorin.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")" && pwd)"
# The benchmarks build here rather than in test.sh, so a change that breaks one shows when the program is run.
BUILD_TARGETS="all benchmarks"
source "$ROOT/scripts/setup.sh"
exec "$BUILD_DIR/tavorin" "$@"
