#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Blipcount developers
# Requests per second of the status server next to nginx serving the same bytes as static files,
# both on 127.0.0.1, one connection per request (Connection: close; nginx with one worker,
# keepalive_timeout 0 and no access log), with 1 and 4 connections, the page and the picture,
# and two clients: wrk, and server_bench --load, which opens one connection per request and
# checks every response whole (a 200 status line and a body of exactly the file's length; a
# response cut short fails it, and the script first shows that it does). Every run is repeated
# ROUNDS times, the two servers interleaved (their order alternating by round); the script prints
# the medians and the ratio status/nginx of the medians, and fails when any checked response was
# not whole. Beside the requests per second, which other work on the machine skews, it prints
# each server's CPU time per response (its threads' time on a core, from /proc/PID/schedstat),
# which that work barely moves; "cpu ratio" is nginx's over the status server's, so above 1 means
# the status server spends less per response.
#   scripts/measure_http.sh [BUILD_DIR]   (default build/release, the release preset)
# SERVE_BIN=path/to/server_bench serves with another build (for a before/after comparison);
# the checking client is always this build's. SECONDS_PER_RUN (default 3), ROUNDS (default 5).
# Needs: wrk, nginx-light, libjpeg-turbo-progs (cjpeg), curl, python3 (scripts/setup.sh --bench).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
ours_port="${OURS_PORT:-18700}"
nginx_port="${NGINX_PORT:-18701}"
short_port="${SHORT_PORT:-18702}"
seconds="${SECONDS_PER_RUN:-3}"
rounds="${ROUNDS:-5}"

if [[ ! -x "$build/bench/server_bench" ]]; then
  cmake --preset release -B "$build" >/dev/null
fi
cmake --build "$build" -j2 --target server_bench >/dev/null
bench_bin="$(cd "$build/bench" && pwd)/server_bench"
serve_bin="$(realpath "${SERVE_BIN:-$bench_bin}")"

work="$(mktemp -d /tmp/blipcount-http.XXXXXX)"
pids=()
stop_all() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap stop_all EXIT

wait_for() {  # url
  for _ in $(seq 50); do
    curl -s -o /dev/null "$1" && return 0
    sleep 0.1
  done
  echo "nothing answers at $1" >&2
  exit 1
}

# The checking client must fail a server that sends 6 bytes and closes.
python3 - "$short_port" <<'PY' &
import socket, sys
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", int(sys.argv[1])))
listener.listen(64)
while True:
    connection, _ = listener.accept()
    connection.recv(4096)
    connection.sendall(b"HTTP/1")
    connection.close()
PY
pids+=($!)
sleep 0.5
read -r _ short_ok short_bad < <("$bench_bin" --load "$short_port" / 100 1 0.5)
if [[ "$short_ok" != 0 || "$short_bad" == 0 ]]; then
  echo "the checking client passed responses cut short ($short_ok whole of $((short_ok + short_bad)))" >&2
  exit 1
fi
echo "checking client against a server that sends 6 bytes and closes: 0 whole of $short_bad"

# The picture: a graph-sized bitmap through cjpeg, as the graph window makes it.
mkdir -p "$work/serve" "$work/www" "$work/nginx" "$work/runs"
chmod 755 "$work"  # nginx's worker runs as another user when started as root
(cd "$work/serve" && "$bench_bin" --bitmap blipcount.bmp 640 400 &&
  cjpeg -progressive -outfile blipcount.jpg blipcount.bmp)

(cd "$work/serve" && exec "$serve_bin" --serve "$ours_port") &
ours_pid=$!
pids+=($ours_pid)
wait_for "http://127.0.0.1:$ours_port/"

# nginx serves the very bytes: the page body and the picture as the status server sends them.
curl -s -o "$work/www/index.html" "http://127.0.0.1:$ours_port/"
cp "$work/serve/blipcount.jpg" "$work/www/blipcount.jpg"
chmod -R a+rX "$work/www"
cmp -s <(curl -s "http://127.0.0.1:$ours_port/blipcount.jpg") "$work/www/blipcount.jpg" ||
  { echo "the picture served differs from its file" >&2; exit 1; }
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  keepalive_timeout 0;
  sendfile on;
  types { text/html html; image/jpeg jpg; }
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/www;
    index index.html;
  }
}
CONF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
pids+=($!)
wait_for "http://127.0.0.1:$nginx_port/index.html"
nginx_worker=$(pgrep -P "${pids[-1]}" | head -n 1)

cpu_ns() {  # pid: the time its threads have spent on a core, in nanoseconds
  cat /proc/"$1"/task/*/schedstat | awk '{sum += $1} END {printf "%.0f", sum}'
}
cmp -s <(curl -s "http://127.0.0.1:$nginx_port/index.html") "$work/www/index.html" ||
  { echo "nginx does not serve the page" >&2; exit 1; }

page_bytes=$(stat -c %s "$work/www/index.html")
picture_bytes=$(stat -c %s "$work/www/blipcount.jpg")
echo "page body $page_bytes bytes, picture $picture_bytes bytes; $rounds rounds of $seconds s per run"

failed=0
run() {  # server client what connections
  local port path bytes out rps responses pid before
  if [[ $1 == status ]]; then port=$ours_port pid=$ours_pid; else port=$nginx_port pid=$nginx_worker; fi
  if [[ $3 == page ]]; then
    bytes=$page_bytes
    if [[ $1 == status ]]; then path=/; else path=/index.html; fi
  else
    bytes=$picture_bytes
    path=/blipcount.jpg
  fi
  before=$(cpu_ns "$pid")
  if [[ $2 == wrk ]]; then
    out=$(wrk -t1 -c"$4" -d"${seconds}s" -H 'Connection: close' "http://127.0.0.1:$port$path")
    rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
    responses=$(awk '/requests in/ {print $1}' <<<"$out")
  else
    local ok bad
    read -r rps ok bad < <("$bench_bin" --load "$port" "$path" "$bytes" "$4" "$seconds")
    responses=$ok
    if [[ "$bad" != 0 ]]; then
      echo "$1 $3 c=$4: $bad of $((ok + bad)) responses not whole" >&2
      failed=1
    fi
  fi
  echo "$rps" >>"$work/runs/$2-$3-$4-$1"
  awk -v ns="$(($(cpu_ns "$pid") - before))" -v n="$responses" 'BEGIN {print ns / n / 1000}' \
    >>"$work/runs/cpu-$2-$3-$4-$1"
}
for round in $(seq "$rounds"); do
  for c in 1 4; do
    for what in page picture; do
      for client in wrk check; do
        if ((round % 2)); then order=(status nginx); else order=(nginx status); fi
        for server in "${order[@]}"; do run "$server" "$client" "$what" "$c"; done
      done
    done
  done
done

median() { sort -g "$1" | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
printf '%-6s %-8s %5s %13s %12s %6s %11s %10s %6s   %s\n' client what conns status-req/s \
  nginx-req/s ratio 'status-us/r' 'nginx-us/r' 'cpu' 'req/s ratio per round'
for client in wrk check; do
  for what in page picture; do
    for c in 1 4; do
      ours=$(median "$work/runs/$client-$what-$c-status")
      theirs=$(median "$work/runs/$client-$what-$c-nginx")
      ours_cpu=$(median "$work/runs/cpu-$client-$what-$c-status")
      theirs_cpu=$(median "$work/runs/cpu-$client-$what-$c-nginx")
      each=$(paste -d' ' "$work/runs/$client-$what-$c-status" "$work/runs/$client-$what-$c-nginx" |
        awk '{printf "%.2f ", $1 / $2}')
      printf '%-6s %-8s %5s %13.0f %12.0f %5.2fx %11.1f %10.1f %5.2fx   %s\n' "$client" "$what" \
        "$c" "$ours" "$theirs" "$(awk -v a="$ours" -v b="$theirs" 'BEGIN {print a / b}')" \
        "$ours_cpu" "$theirs_cpu" "$(awk -v a="$ours_cpu" -v b="$theirs_cpu" 'BEGIN {print b / a}')" \
        "$each"
    done
  done
done
exit "$failed"
