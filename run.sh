#!/usr/bin/env bash
# Builds DocumentosVek and starts it over the default data directory, creating it when missing.
source "$(dirname "$0")/scripts_common.sh"
install_missing
build_all
home="${DOCUMENTOSVEK_HOME:-$build/bin}"
if [ ! -d "$home/Datos" ] || ! ls "$home/Datos"/Bd* >/dev/null 2>&1; then
  "$build/bin/docvek" init "$home/Datos"
fi
exec "$build/bin/DocumentosVek" "$@"
