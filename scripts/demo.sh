#!/usr/bin/env bash
# Installs what is missing, builds the editor alone (no tests, no benchmarks)
# in build/, the folder the test command builds in, prepares the demo site
# folder DEMO/ (the program copied into it) and opens the editor there.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "== 1/4 Debian packages (only missing ones are installed)"
bash scripts/install-deps.sh
echo "== 2/4 Building the editor (a few minutes the first time; the test command reuses this build)"
bash scripts/build.sh build -- --target plotwell
echo "== 3/4 Demo site folder: $(pwd)/DEMO"
mkdir -p DEMO
cp build/bin/plotwell DEMO/plotwell
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "No display found: starting a virtual one (Xvfb :99)."
  Xvfb :99 -screen 0 1280x800x24 >/dev/null 2>&1 &
  sleep 1
  export DISPLAY=:99
fi
echo "== 4/4 Opening the Configuration Editor"
exec ./DEMO/plotwell
