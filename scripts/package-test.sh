#!/usr/bin/env bash
# Builds the Debian package in build-pkg/ (install prefix /usr), checks it
# with lintian, desktop-file-validate and appstreamcli, unpacks it into a
# temporary root with dpkg -x and runs both programs from there on a small
# site. Leaves the package in build-pkg/.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${PLOTWELL_PACKAGE_BUILD:-build-pkg}
JOBS=${PLOTWELL_JOBS:-$(nproc)}

bash scripts/install-deps.sh
# Ninja, as the test command's build uses: with the same generator, ccache
# finds that build's objects (the same commands from the same depth).
generator=()
if [[ ! -f $BUILD_DIR/CMakeCache.txt ]] && command -v ninja >/dev/null 2>&1; then
    generator=(-G Ninja)
fi
cmake -S . -B "$BUILD_DIR" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
    -DPLOTWELL_BUILD_TESTS=OFF -DPLOTWELL_BUILD_BENCH=OFF ${PLOTWELL_CMAKE_OPTIONS:-} >/dev/null
cmake --build "$BUILD_DIR" -j"$JOBS"
rm -f "$BUILD_DIR"/plotwell_*.deb
(cd "$BUILD_DIR" && cpack -G DEB >/dev/null)
debs=("$BUILD_DIR"/plotwell_*.deb)
deb=${debs[0]}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD_DIR/CMakeCache.txt")
echo "package: $deb (version $version)"

fail() { echo "package test: $*" >&2; exit 1; }

echo "== lintian"
lintian --fail-on error,warning --display-info "$deb"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
root=$tmp/root
dpkg -x "$deb" "$root"

echo "== desktop-file-validate"
desktop-file-validate "$root/usr/share/applications/plotwell.desktop"
echo "== appstreamcli validate"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml

echo "== programs from the unpacked package"
out=$("$root/usr/bin/plotwell" --version)
[[ $out == "plotwell $version" ]] || fail "plotwell --version printed '$out'"
echo "plotwell --version: $out"

# plotwell-run --version arrives with the runner's own command-line work;
# until its --help lists the option, it is not asked for.
if "$root/usr/bin/plotwell-run" --help | grep -q -- '--version'; then
    out=$("$root/usr/bin/plotwell-run" --version)
    [[ $out == *" $version" ]] || fail "plotwell-run --version printed '$out'"
    echo "plotwell-run --version: $out"
else
    echo "plotwell-run --version: not offered by this plotwell-run, skipped"
fi

for page in plotwell plotwell-run; do
    MANWIDTH=80 man -l "$root/usr/share/man/man1/$page.1.gz" 2>/dev/null | grep -q "^NAME" ||
        fail "manual page of $page does not render"
done
echo "manual pages: render"

# A small site: the editor named on the command line writes its default
# configuration there (then finds no display), Open Office is switched on,
# and plotwell-run runs the site script on it.
site=$tmp/sites/ABC
mkdir -p "$site"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/plotwell" "$site" \
    >"$tmp/editor.out" 2>"$tmp/editor.err" || status=$?
[[ $status == 1 ]] || fail "plotwell without a display ended with status $status"
grep -q "could not connect to display" "$tmp/editor.err" || fail "no display report: $(cat "$tmp/editor.err")"
grep -qx "Configuration updated with new site prefix: ABC" "$tmp/editor.out" ||
    fail "no start-up in the named site: $(cat "$tmp/editor.out")"
python3 - "$site/config.json" <<'PY'
import json, sys
path = sys.argv[1]
with open(path, encoding="utf-8") as f:
    config = json.load(f)
config["open_office"]["room_available"] = True
with open(path, "w", encoding="utf-8") as f:
    json.dump(config, f, indent=4)
PY
"$root/usr/bin/plotwell-run" "$site" >"$tmp/run.out" || fail "plotwell-run failed: $(cat "$tmp/run.out")"
[[ -d "$site/Open Office/ABC.01.E.44H" ]] || fail "plotwell-run made no desk folders: $(cat "$tmp/run.out")"
[[ -f "$site/room_manifest.csv" ]] || fail "plotwell-run wrote no manifest"
echo "plotwell-run on a small site: $(find "$site/Open Office" -mindepth 1 -maxdepth 1 -type d | wc -l) folders in Open Office, manifest written"
echo "package test passed"
