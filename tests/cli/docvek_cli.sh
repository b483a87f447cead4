#!/usr/bin/env bash
# docvek end to end: init, demo, check, and the failures a script must see.
set -u
docvek=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$docvek" --help | grep -q "init DIR" || fail "help"
"$docvek" init "$dir/Datos" >/dev/null || fail "init"
[ "$(ls "$dir/Datos")" = "BdDocumentosVek.db" ] || fail "init leaves one file: $(ls "$dir/Datos")"
"$docvek" init "$dir/Datos" 2>/dev/null && fail "init over existing data succeeded"
"$docvek" demo "$dir/Datos" --documents 500 --entries 50 >/dev/null 2>&1 || fail "demo"
out=$("$docvek" check "$dir/Datos") || fail "check"
echo "$out" | grep -qx "BdDocumentos 6" || fail "check output: $out"
echo "$out" | grep -qx "BdContactosReg 2" || fail "check output: $out"
"$docvek" check "$dir/none" 2>/dev/null && fail "check on a missing directory succeeded"
"$docvek" frobnicate 2>/dev/null && fail "unknown command succeeded"
"$docvek" demo "$dir/Datos" --documents x 2>/dev/null && fail "bad count accepted"
echo ok
