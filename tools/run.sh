#!/usr/bin/env bash
# Builds Tarnwick (installing what it needs) and starts it. Arguments are
# passed to the program, for example: tools/run.sh --data-dir /tmp/tarnwick
#
# For the window, tarnwick:// links are registered to open this build, and
# when no backend is configured (TARNWICK_BACKEND_URL) a local one is
# started for as long as the program runs: signing in then needs no account
# anywhere, and each sign-in link it "sends" is printed and opened at once.
# Its database (users, sessions, synced reads) is kept in
# TARNWICK_BACKEND_DATA (default: the user's data folder, tarnwick-backend),
# so a user signed in stays signed in on the next start.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/tools/build.sh"
build="${TARNWICK_BUILD_DIR:-$root/build}"
program="$build/src/tarnwick"

window=true
data_dir=()
arguments=("$@")
for ((i = 0; i < ${#arguments[@]}; i++)); do
  case "${arguments[i]}" in
    --headless | --export | --export=* | --screenshots | --screenshots=* | --register-url-handler | --help | -h | --version | -v)
      window=false ;;
    --data-dir) data_dir=(--data-dir "${arguments[i + 1]:-}") ;;
    --data-dir=*) data_dir=("${arguments[i]}") ;;
  esac
done
if [ "$window" = false ]; then
  exec "$program" "$@"
fi

"$program" --register-url-handler "${data_dir[@]}" || true

if [ -n "${TARNWICK_BACKEND_URL:-}" ]; then
  exec "$program" "$@"
fi

work="$(mktemp -d)"
backend_pid=""
program_pid=""
cleanup() {
  if [ -n "$backend_pid" ]; then kill "$backend_pid" 2>/dev/null || true; wait "$backend_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
# A signal for this script goes to the program, which ends cleanly.
forward() { if [ -n "$program_pid" ]; then kill -"$1" "$program_pid" 2>/dev/null || true; else exit 130; fi; }
trap 'forward INT' INT
trap 'forward TERM' TERM

# The backend opens each link with the program on the same data folder, so
# the link reaches this window.
open_arguments=()
for argument in "${data_dir[@]}"; do open_arguments+=(--open-arg "$argument"); done
key="local-public-key"
# As root the database runs as the postgres user, who cannot enter root's home.
if [ "$(id -u)" -eq 0 ]; then default_backend_data=/var/lib/tarnwick-backend
else default_backend_data="${XDG_DATA_HOME:-$HOME/.local/share}/tarnwick-backend"; fi
backend_data="${TARNWICK_BACKEND_DATA:-$default_backend_data}"
"$build/tools/backend/tarnwick-backend" --public-key "$key" --database "$backend_data" \
  --open "$program" "${open_arguments[@]}" >"$work/backend-url" &
backend_pid=$!
# The first start creates the database, which takes a few seconds.
for _ in $(seq 600); do
  [ -s "$work/backend-url" ] && break
  kill -0 "$backend_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$work/backend-url" ]; then
  echo "The local backend did not start." >&2
  exit 1
fi
export TARNWICK_BACKEND_URL="$(head -n 1 "$work/backend-url")"
export TARNWICK_BACKEND_PUBLIC_KEY="$key"
echo "Local backend: $TARNWICK_BACKEND_URL, data in $backend_data (sign-in links are printed below)" >&2
"$program" "$@" &
program_pid=$!
status=0
# wait returns early when a signal arrives; wait again for the program's end.
while kill -0 "$program_pid" 2>/dev/null; do
  wait "$program_pid" && status=0 || status=$?
done
exit "$status"
