#!/usr/bin/env bash
# Installs what is missing, builds both targets and runs every test: the
# native unit and scenario tests (sanitizers on), a bounded fuzz run, the
# check of qva.exe's executable format, and the end-to-end runs under Wine.
# QVA_FUZZ_SECONDS sets the fuzz run's length (default 20).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
scripts/build.sh
cd build/native
ctest --output-on-failure -j "$(nproc 2>/dev/null || echo 2)"
