#!/usr/bin/env bash
# Builds everything and runs every test through CTest (widget tests offscreen,
# server tests against a throw-away PostgreSQL cluster the test run starts itself).
source "$(dirname "$0")/scripts_common.sh"
install_missing "$here/deps.txt" "$here/deps-test.txt"
build_all
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
