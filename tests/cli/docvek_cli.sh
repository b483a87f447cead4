#!/usr/bin/env bash
# docvek end to end: init, demo, check, and the failures a script must see.
set -u
docvek=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$docvek" --help | grep -q "init DIR" || fail "help"
# The command line starts without QtGui and what it drags in (fonts, X, ICU): a third of an unpack's time.
if command -v readelf >/dev/null; then
  readelf -d "$docvek" | grep -q "libQt6Gui" && fail "docvek is linked with QtGui"
fi
"$docvek" init "$dir/Datos" >/dev/null || fail "init"
[ "$(ls "$dir/Datos")" = "BdDocumentosVek.db" ] || fail "init leaves one file: $(ls "$dir/Datos")"
"$docvek" init "$dir/Datos" 2>/dev/null && fail "init over existing data succeeded"
"$docvek" demo "$dir/Datos" --documents 500 --entries 50 >/dev/null 2>&1 || fail "demo"
# Register numbers of the sample and demo rows: "YYYY-NNNNN-I|O", none given twice.
db="$dir/Datos/BdDocumentosVek.db"
[ "$(sqlite3 "$db" "select count(*) from BdRegistroDoc where sNumDoc not glob '[0-9][0-9][0-9][0-9]-[0-9][0-9][0-9][0-9][0-9]-[IO]'")" = 0 ] \
  || fail "register numbers: $(sqlite3 "$db" "select sNumDoc from BdRegistroDoc limit 3")"
[ "$(sqlite3 "$db" "select count(*) - count(distinct sNumDoc) from BdRegistroDoc")" = 0 ] || fail "register numbers given twice"
[ "$(sqlite3 "$db" "select count(*) from BdRegistroDoc where substr(sNumDoc, 1, 4) <> strftime('%Y', FechaRegistro)")" = 0 ] \
  || fail "register numbers of another year than their entry"
out=$("$docvek" check "$dir/Datos") || fail "check"
echo "$out" | grep -qx "BdDocumentos 8" || fail "check output: $out"
echo "$out" | grep -qx "BdContactosReg 2" || fail "check output: $out"
"$docvek" check "$dir/none" 2>/dev/null && fail "check on a missing directory succeeded"
"$docvek" frobnicate 2>/dev/null && fail "unknown command succeeded"
"$docvek" demo "$dir/Datos" --documents x 2>/dev/null && fail "bad count accepted"

# Backups: unprotected, then protected; restore checks the password.
archive=$("$docvek" backup "$dir/Datos" "$dir/copias") || fail "backup"
[ -f "$archive" ] || fail "backup printed no archive path: $archive"
case "$archive" in *"Backup VEK Documents 3.00 "????-??-??.bck) ;; *) fail "archive name: $archive";; esac
"$docvek" archive-info "$archive" | grep -q "^protected: no" || fail "archive-info unprotected"
"$docvek" restore "$archive" "$dir/Restaurado" >/dev/null || fail "restore"
"$docvek" check "$dir/Restaurado" | grep -qx "BdDocumentos 8" || fail "restored data"
protected=$(printf 'Clave1234\n' | "$docvek" backup "$dir/Datos" "$dir/protegidas" --no-date --password-stdin) || fail "protected backup"
[ "$(basename "$protected")" = "Backup VEK Documents 3.00.bck" ] || fail "undated name: $protected"
printf 'Mala1\nMala2\n' | "$docvek" restore --password-stdin "$protected" "$dir/R2" 2>"$dir/err" && fail "wrong password restored"
grep -q "Access to the selected backup is not granted" "$dir/err" || fail "refusal text: $(cat "$dir/err")"
printf 'Clave1234\n' | "$docvek" restore --password-stdin "$protected" "$dir/R2" >/dev/null || fail "protected restore"
printf 'Clave1234\n' | "$docvek" archive-info --password-stdin "$protected" | grep -q "^protected: yes" || fail "archive-info protected"
"$docvek" archive-info "$dir/Datos/BdDocumentosVek.db" 2>/dev/null && fail "archive-info accepted a database"

# The container: no password, no pack; a wrong password leaves it untouched.
"$docvek" pack "$dir/R2" </dev/null 2>/dev/null && fail "pack without a password"
printf 'Clave1234\n' | "$docvek" pack --password-stdin "$dir/R2" >/dev/null || fail "pack"
[ "$(ls "$dir/R2")" = "VEK Documents.pak" ] || fail "pack left: $(ls "$dir/R2")"
sum=$(md5sum < "$dir/R2/VEK Documents.pak")
printf 'x1234\ny1234\n' | "$docvek" unpack --password-stdin "$dir/R2" 2>/dev/null && fail "unpack with a wrong password"
[ "$(md5sum < "$dir/R2/VEK Documents.pak")" = "$sum" ] || fail "container changed"
printf 'Clave1234\n' | "$docvek" unpack --password-stdin "$dir/R2" >/dev/null || fail "unpack"
"$docvek" check "$dir/R2" | grep -qx "BdDocumentos 8" || fail "unpacked data"

# The options record.
"$docvek" options --init "$dir/o.opc" >/dev/null || fail "options --init"
[ "$(stat -c %s "$dir/o.opc")" = 11180 ] || fail "options size"
"$docvek" options "$dir/o.opc" | grep -qx "edPuerto=12009" || fail "options port"
head -c 800 "$dir/o.opc" > "$dir/short.opc"
"$docvek" options "$dir/short.opc" | grep -qx "seDiasBackup=10" || fail "short options"
[ "$(stat -c %s "$dir/short.opc")" = 800 ] || fail "showing the options wrote the file"
[ "$(stat -c %a "$dir/o.opc")" = 600 ] || fail "options file modes: $(stat -c %a "$dir/o.opc")"
[ "$(stat -c %a "$dir/Datos/BdDocumentosVek.db")" = 600 ] || fail "database modes"
[ "$(stat -c %a "$archive")" = 600 ] || fail "archive modes"
echo ok
