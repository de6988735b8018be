#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Blipcount developers
# The README's picture of Prometheus' own graph page plotting a station's CPM: a station on the
# simulated meter (--demo) with its status server, a Prometheus server of this script's own that
# scrapes it every 2 seconds, and headless Chromium that renders the graph page after a few
# minutes. Everything listens on 127.0.0.1 only and is stopped by its process id.
# Usage: scripts/station_screenshot.sh [BLIPCOUNT_BINARY [SECONDS [OUTPUT.png]]]
#   ports: $STATION_PORT (default 20710) and $PROMETHEUS_PORT (default 20790)
set -euo pipefail
cd "$(dirname "$0")/.."
binary=$(realpath "${1:-build/release/ui/blipcount}")
seconds=${2:-240}
output=$(realpath -m "${3:-docs/prometheus-graph.png}")
station_port=${STATION_PORT:-20710}
prometheus_port=${PROMETHEUS_PORT:-20790}

work=$(mktemp -d)
station_pid=
prometheus_pid=
cleanup() {
  [[ -n "$prometheus_pid" ]] && kill "$prometheus_pid" 2>/dev/null && wait "$prometheus_pid" || true
  [[ -n "$station_pid" ]] && kill "$station_pid" 2>/dev/null && wait "$station_pid" || true
  rm -rf "$work"
}
trap cleanup EXIT

# The station: periods of 2 seconds, a simulated meter at 300 CPM, the status server on.
mkdir -p "$work/station" "$work/prometheus"
printf 'sampletime 2\nrepeat 10\nthreshold 100\nscale 600.000000\nwebport %s\n' "$station_port" \
  > "$work/station/blipcount.ini"
echo "webserver = yes" > "$work/station/blipcount.conf"
env -u DISPLAY -u WAYLAND_DISPLAY "$binary" --headless --demo=300 --config-dir "$work/station" \
  > "$work/station/log.txt" 2>&1 &
station_pid=$!

cat > "$work/prometheus/prometheus.yml" <<CONF
global:
  scrape_interval: 2s
scrape_configs:
  - job_name: blipcount
    static_configs:
      - targets: ['127.0.0.1:$station_port']
CONF
prometheus --config.file="$work/prometheus/prometheus.yml" \
  --storage.tsdb.path="$work/prometheus/data" \
  --web.listen-address="127.0.0.1:$prometheus_port" --log.level=warn \
  > "$work/prometheus/log.txt" 2>&1 &
prometheus_pid=$!

echo "scraping for $seconds s..."
sleep "$seconds"
grep -c '^Counts=' "$work/station/log.txt" | sed 's/^/periods logged: /'

url="http://127.0.0.1:$prometheus_port/graph?g0.expr=blipcount_counts_per_minute&g0.tab=0"
url+="&g0.stacked=0&g0.show_exemplars=0&g0.range_input=5m"
chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=1280,800 \
  --virtual-time-budget=20000 --user-data-dir="$work/chromium" \
  --screenshot="$output" "$url" 2>/dev/null
echo "wrote $output"
