#!/usr/bin/env bash
# Installs what is missing, builds the cross and native targets and runs
# every test: the native unit and scenario tests (sanitizers on), a bounded
# fuzz run, the check of the shipped qva.exe's executable form, and the
# end-to-end runs under Wine in each flavour this host runs (both where it
# runs 32-bit code; QVA_WINE_ARCH=win32|win64 forces one).
# QVA_FUZZ_SECONDS sets the fuzz run's length (default 20).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
scripts/build.sh
cd build/native
ctest --output-on-failure -j "$(nproc 2>/dev/null || echo 2)"
