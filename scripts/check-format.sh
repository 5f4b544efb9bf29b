#!/usr/bin/env bash
# Fails, naming the files, when clang-format would change any C++ source of
# the repository under the committed .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
