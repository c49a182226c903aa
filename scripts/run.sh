#!/usr/bin/env bash
# Installs what is missing, builds, and starts the decoder window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh -DBRX1_BUILD_TESTS=OFF
exec "${BUILD_DIR:-build}/bin/brx1-decoder" "$@"
