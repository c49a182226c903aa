#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2014 The bxdec authors
# Fails when a C++ source of the project is not formatted as .clang-format says, or when a source
# file lacks its licence line at the top.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z -- '*.cpp' '*.h' '*.h.in' | xargs -0 clang-format --dry-run --Werror
echo "format: all sources formatted"

missing=0
while IFS= read -r -d '' file; do
  head -n 3 "$file" | grep -q 'SPDX-License-Identifier: GPL-3.0-or-later' ||
    { echo "$file: no SPDX-License-Identifier line at the top"; missing=1; }
done < <(git ls-files -z -- '*.cpp' '*.h' '*.h.in' '*.cmake' '*CMakeLists.txt' '*.sh' .ci/run \
  bench/make-decoder-log)
((missing == 0)) && echo "licence: every source file names its licence"
exit "$missing"
