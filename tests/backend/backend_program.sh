#!/usr/bin/env bash
# The tarnwick-backend program with --database, as tools/run.sh starts it:
# it creates the database, serves the data API, stops its cluster on
# SIGTERM, and starts again on the same folder.
set -euo pipefail
backend="$1"
work="$(mktemp -d)"
chmod 711 "$work" # as root the cluster runs as postgres, who must pass through
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

for run in first second; do
  : >"$work/url"
  "$backend" --public-key key --database "$work/db" >"$work/url" 2>"$work/log" &
  pid=$!
  for _ in $(seq 600); do
    [ -s "$work/url" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  url="$(head -n 1 "$work/url")"
  [ -n "$url" ] || { echo "$run start: no URL"; cat "$work/log"; exit 1; }
  status="$(python3 -c 'import sys, urllib.request, urllib.error
req = urllib.request.Request(sys.argv[1] + "/rest/v1/reads?select=*", headers={"apikey": "key"})
try:
    print(urllib.request.urlopen(req).status)
except urllib.error.HTTPError as e:
    print(e.code)' "$url")"
  [ "$status" = 401 ] || { echo "$run start: reads without a token answered $status"; exit 1; }
  kill -TERM "$pid"
  wait "$pid" || { echo "$run start: the backend did not end cleanly"; cat "$work/log"; exit 1; }
  pid=""
  if [ -e "$work/db/pgdata/postmaster.pid" ]; then
    echo "$run start: the cluster is still running after the backend stopped"
    exit 1
  fi
done
echo "ok"
