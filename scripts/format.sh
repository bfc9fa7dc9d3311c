#!/usr/bin/env bash
# Formats every C and C++ file of the plug-in, its tools, tests and benchmarks in place with
# .clang-format. scripts/check-format.sh checks the same files without changing them.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
orvane_format_files -i
