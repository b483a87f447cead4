#!/usr/bin/env bash
# Starts or stops a throw-away PostgreSQL cluster of the test run (loopback only).
# A fourth argument "office" sets it up as an office server: the superuser on the local socket only,
# every login over the network by SCRAM password.
set -euo pipefail
action=$1 dir=$2 port=$3 kind=${4:-plain}
bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
as_pg() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
case "$action" in
start)
  if [ -f "$dir/data/postmaster.pid" ]; then as_pg "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true; fi
  rm -rf "$dir"; mkdir -p "$dir"
  [ "$(id -u)" -eq 0 ] && chown postgres "$dir"
  if [ "$kind" = office ]; then
    auth=(--auth-local=trust --auth-host=scram-sha-256 --no-instructions)
    options="-c password_encryption=scram-sha-256"
  else
    auth=(--auth=trust)
    options="-c full_page_writes=off -c max_connections=200"
  fi
  as_pg "$bin/initdb" -D "$dir/data" -U postgres "${auth[@]}" -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log"
  as_pg "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off $options" start >/dev/null
  ;;
stop)
  [ -d "$dir/data" ] && as_pg "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null || true
  rm -rf "$dir"
  ;;
esac
