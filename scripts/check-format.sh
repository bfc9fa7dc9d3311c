#!/usr/bin/env bash
# Checks that every C and C++ file of the plug-in, its tools, tests and benchmarks is formatted as
# .clang-format says, without changing anything; lists each difference and fails if there is one.
# scripts/format.sh fixes them. CLANG_FORMAT names another clang-format binary than clang-format-19.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
orvane_format_files --dry-run -Werror
echo "Formatting: every file matches .clang-format"
