#!/usr/bin/env bash
# Shared by run.sh and test.sh: installs the Debian packages the build needs, then configures and builds. It
# leaves the seconds each step took in SETUP_SECONDS, CONFIGURE_SECONDS and BUILD_SECONDS.
set -euo pipefail
_step_start=$SECONDS

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config lld
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-multimedia-dev qt6-svg-dev
  qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-image-formats-plugins
  libsndfile1-dev libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  zlib1g-dev libdeflate-dev liblz4-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good fonts-dejavu-core
  libxcb1-dev xvfb xauth openbox libxcb-xtest0-dev libgl1-mesa-dri mesa-utils libbenchmark-dev
  ffmpeg poppler-utils sox imagemagick libxml2-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg -s "$p" 2>/dev/null | grep -q '^Status: install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
# ccache reuses compilations that read a precompiled header only when told that its defines and times may differ.
export CCACHE_SLOPPINESS=pch_defines,time_macros
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
JOBS="${JOBS:-$(nproc)}"
SETUP_SECONDS=$((SECONDS - _step_start))

_step_start=$SECONDS
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" ${CMAKE_EXTRA:-}
CONFIGURE_SECONDS=$((SECONDS - _step_start))
_step_start=$SECONDS
# The default targets are the program and the tests; run.sh adds the benchmarks.
cmake --build "$BUILD_DIR" -j "$JOBS" --target ${BUILD_TARGETS:-all}
BUILD_SECONDS=$((SECONDS - _step_start))
