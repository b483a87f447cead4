#!/usr/bin/env bash
# Builds everything and runs every test through CTest (widget tests offscreen,
# server tests against a throw-away PostgreSQL cluster the test run starts itself).
source "$(dirname "$0")/scripts_common.sh"
install_missing "$here/deps.txt" "$here/deps-test.txt"
# SheetJS, a test peer from npm: kept in the tests' own folder, never beside the program.
if command -v npm >/dev/null && [ ! -d "$here/tests/peers/node_modules/xlsx" ]; then
    (cd "$here/tests/peers" && npm install --no-audit --no-fund --loglevel=error) \
        || echo "SheetJS could not be installed: its peer test will be skipped"
fi
build_all
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
