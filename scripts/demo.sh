#!/usr/bin/env bash
# Installs what is missing, builds Plotwell, prepares the demo site folder
# DEMO/ (the program copied into it) and opens the editor there.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build
mkdir -p DEMO
cp build/bin/plotwell DEMO/plotwell
echo "Demo site folder: $(pwd)/DEMO"
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "No display found: starting a virtual one (Xvfb :99)."
  Xvfb :99 -screen 0 1280x800x24 >/dev/null 2>&1 &
  sleep 1
  export DISPLAY=:99
fi
exec ./DEMO/plotwell
