#!/usr/bin/env bash
# The standalone application starts and shows its window (on the test command's Xvfb).
set -uo pipefail
app=$1
[ -n "${DISPLAY:-}" ] || { echo "standalone: no DISPLAY"; exit 1; }
"$app" >/dev/null 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null' EXIT
for _ in $(seq 1 60); do
  if ! kill -0 $pid 2>/dev/null; then echo "standalone: exited early"; exit 1; fi
  if xwininfo -root -tree 2>/dev/null | grep -q '"Orevan Tessarel"'; then
    echo "standalone: window shown"; exit 0
  fi
  sleep 0.5
done
echo "standalone: no window after 30 s"; exit 1
