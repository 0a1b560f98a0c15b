#!/usr/bin/env bash
# Measures the CPU the running program uses while nothing happens: the
# table simulator in headless Chromium with 8 open tables, six known
# opponents listed at each (or, with
# --waiting, no client at all, so the waiting screen shows), the program
# offscreen with fresh data and settings. Prints the program's CPU time as
# a share of one core.
#
# With tables, it then stops the program and runs the chrome-remote-interface
# reader of bench/cdp-idle-reader.js (the same calls, each sending the whole
# script, as the program did before) against the same pages for the same
# time, and prints both readers' CPU and the CPU of the browser's renderers
# under each. Needs `npm ci` in bench/ for that part.
#
#   tools/idle-cpu.sh [--waiting] [SECONDS]     (default 30 s, after 10 s to settle)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
binary="${TARNWICK_BINARY:-$root/build/src/tarnwick}"
waiting=false
if [ "${1:-}" = "--waiting" ]; then waiting=true; shift; fi
seconds="${1:-30}"

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
mkdir -p "$work/config/Tarnwick"
# First-run sheets already seen: the keys "tarnwick.welcome.shown" and
# "tarnwick.consent.shown", which QSettings keeps under [General].
printf '[General]\ntarnwick.welcome.shown=true\ntarnwick.consent.shown=true\n' > "$work/config/Tarnwick/Tarnwick.conf"

if [ "$waiting" = false ]; then
  # Six known opponents seated at each table, so every section shows.
  mkdir -p "$work/data"
  python3 - "$work/data/players.json" <<'PY'
import json, sys, uuid
now = 800000000.0  # seconds since 2001-01-01
players = []
for table in range(1, 9):
    for seat in range(6):
        players.append({
            "id": str(uuid.uuid4()).upper(), "name": "Opponent %d-%d" % (table, seat), "playerId": table * 100 + seat,
            "stats": {"vpip": 20.5 + seat, "pfr": 10.0, "hands": 100 * seat}, "tags": [], "note": "",
            "createdAt": now, "updatedAt": now,
            "seatings": [{"gameType": {"variant": "NLHE", "mode": "Ring"}, "tableID": "70000%d" % table,
                          "isActive": True, "updatedAt": now}]})
json.dump(players, open(sys.argv[1], "w"))
PY
  page="file://$root/tools/simulator/clubwpt-table.html"
  urls=()
  for i in 1 2 3 4 5 6 7 8; do urls+=("$page?room_id=70000$i&game_id=1&blind=Blinds%201%2F2"); done
  "$root/tools/simulator/start-simulator.sh" --headless --port "$port" --user-data-dir "$work/chromium" "${urls[@]}" \
    >"$work/simulator.log" 2>&1 &
  simulator=$!
  pids+=("$simulator")
fi

# The Chromium above is the client, known by its profile folder; in
# --waiting mode there is no client.
client=(TARNWICK_CLIENT_EXECUTABLE=chromium "TARNWICK_CLIENT_MARKER=--user-data-dir=$work/chromium")
if [ "$waiting" = true ]; then client=(TARNWICK_CLIENT_COMMAND=/nonexistent); fi
env XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" QT_QPA_PLATFORM=offscreen \
  "${client[@]}" "$binary" --no-launch --port "$port" --data-dir "$work/data" \
  >"$work/program.log" 2>&1 &
program=$!
pids+=("$program")

# CPU ticks (user + system) of a process, or of the browser's renderer
# processes under the simulator.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
renderer_ticks() {
  python3 - "$1" <<'PY'
import os, sys
root = int(sys.argv[1])
children = {}
for pid in filter(str.isdigit, os.listdir("/proc")):
    try:
        ppid = int(open("/proc/%s/stat" % pid).read().rsplit(")", 1)[1].split()[1])
    except (OSError, IndexError, ValueError):
        continue
    children.setdefault(ppid, []).append(int(pid))
total, stack = 0, [root]
while stack:
    pid = stack.pop()
    stack.extend(children.get(pid, []))
    try:
        cmdline = open("/proc/%d/cmdline" % pid, "rb").read()
        fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    except OSError:
        continue
    if b"--type=renderer" in cmdline:
        total += int(fields[11]) + int(fields[12])
print(total)
PY
}
share() { python3 -c "print('%.2f' % (($2 - $1) / $(getconf CLK_TCK) / $seconds * 100))"; }

# Measures one reader process (and the renderers, with tables) over SECONDS.
measure() {
  local pid="$1" before after r_before r_after
  before="$(ticks "$pid")"
  [ "$waiting" = true ] || r_before="$(renderer_ticks "$simulator")"
  sleep "$seconds"
  after="$(ticks "$pid")"
  reader_share="$(share "$before" "$after")"
  [ "$waiting" = true ] || renderer_share="$(share "$r_before" "$(renderer_ticks "$simulator")")"
}

sleep 10
measure "$program"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ "$waiting" = true ]; then
  echo "idle CPU: $reader_share % of one core over $seconds s (waiting, no client)"
  exit 0
fi
echo "idle CPU: $reader_share % of one core over $seconds s (program, 8 tables); renderers: $renderer_share %"

kill "$program"
wait "$program" 2>/dev/null || true
if ! [ -d "$root/bench/node_modules/chrome-remote-interface" ]; then
  echo "peer: skipped (run npm ci in bench/)"
  exit 0
fi
node "$root/bench/cdp-idle-reader.js" --port "$port" >"$work/peer.log" 2>&1 &
peer=$!
pids+=("$peer")
sleep 10
program_share="$reader_share"
program_renderers="$renderer_share"
measure "$peer"
echo "idle CPU: $reader_share % of one core over $seconds s (chrome-remote-interface reader, 8 tables); renderers: $renderer_share %"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 -c "p, q, r, s = $program_share, $reader_share, $program_renderers, $renderer_share; print('program / peer: %.2f; renderers under the program / under the peer: %.2f' % (p / q if q else float('nan'), r / s if s else float('nan')))"
