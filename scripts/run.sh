#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2014 The bxdec authors
# Installs what building and running need (only that), builds the programs, and starts the window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
scripts/build.sh -DBRX1_BUILD_TESTS=OFF
exec "${BUILD_DIR:-build}/bin/brx1-decoder" "$@"
