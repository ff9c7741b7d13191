#!/usr/bin/env bash
# Installs what is missing, builds and starts Tavorin.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")" && pwd)"
source "$ROOT/scripts/setup.sh"
exec "$BUILD_DIR/tavorin" "$@"
