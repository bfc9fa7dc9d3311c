#!/usr/bin/env bash
# The Debian 13 ("trixie") stage: builds this tree in a Debian 13 root file system with Debian 13's
# own packages (JUCE 8, GCC 14; scripts/in-debian13.sh makes the root once and keeps it), and
# there runs the unit, drawing, build and package checks and the checks in Debian 13's own hosts
# (Qtractor, Ardour); compares its renders with the Debian 12 build in LINUX_BUILD_DIR (by default
# build/, made by scripts/run-tests.sh) bit for bit; installs its .deb with apt into a fresh copy of
# the root file system and renders through the installed tool.
#
# Usage: check-debian13.sh [LINUX_BUILD_DIR]
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

linux_build="$(cd "${1:-$orvane_root/build}" && pwd)"
out_dir="${ORVANE_DEBIAN13_BUILD_DIR:-$orvane_root/build-debian13}"
in_debian13="$orvane_root/scripts/in-debian13.sh"
cache="${ORVANE_DEBIAN13_CACHE:-/var/cache/orvanereverb/debian13}"

step()
{
    local name="$1" start=$SECONDS
    shift
    echo "== Debian 13: $name"
    "$@"
    echo "== Debian 13: $name: $((SECONDS - start)) s"
}

configure()
{
    "$in_debian13" bash -c 'source scripts/common.sh && orvane_configure "$1" -DORVANE_BUILD_TESTS=ON' \
        configure "$out_dir"
}

# The suites that need nothing beyond the build, the stranger's build of source/, the package, and
# the hosts that Debian 13 brings in newer versions: Qtractor 1.5 (CLAP, LV2) and Ardour 8 (LV2,
# VST3), with the framework's own host for the VST3 and the LV2.
run_checks()
{
    "$in_debian13" ctest --test-dir "$out_dir" --output-on-failure -L '^(unit|gui|build|package)$'
    "$in_debian13" ctest --test-dir "$out_dir" --output-on-failure -R '^(host_(qtractor|ardour_render|juce_(vst3|lv2))|valgrind_(host_(vst3|lv2)|standalone))$'
}

# The Debian 13 render tool run in its root against the Debian 12 one here: the same bytes.
compare_renders()
{
    python3 "$orvane_root/tests/windows/render_check.py" --emulator "$in_debian13" --names debian12,debian13 \
        "$linux_build/tools/orvane-render" "$out_dir/tools/orvane-render" "$out_dir/render-check" \
        "$out_dir/OrvaneReverb-description.json"
}

# The package as a user gets it: apt installs it, with what it depends on, into a fresh Debian 13,
# and the installed tool renders a preset as the Debian 12 build does.
install_package()
{
    local deb root
    deb="$(find "$out_dir/tests/packaging/packages" -maxdepth 1 -name '*_debian13_*.deb' -print -quit)"
    [ -n "$deb" ] || { echo "no Debian 13 package in $out_dir/tests/packaging/packages" >&2; return 1; }
    echo "Installing $(basename "$deb")"
    root="$(mktemp -d "$cache/package-root.XXXXXX")"
    trap 'rm -rf "$root"' RETURN
    cp -a "$cache/base/." "$root/"

    local work="$out_dir/package-render"
    rm -rf "$work"
    mkdir -p "$work"
    cp "$deb" "$work/"
    "$in_debian13" --root "$root" bash -c 'apt-get -qq update && DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends "$1" >/dev/null' install "$work/$(basename "$deb")"

    local render_options=(--preset Hall --width 0.3 --tail 2)
    "$linux_build/tools/orvane-render" --synth pluck "$work/debian12.wav" "${render_options[@]}" >/dev/null
    "$in_debian13" --root "$root" /usr/bin/orvane-render --synth pluck "$work/installed.wav" "${render_options[@]}" \
        >/dev/null
    cmp "$work/debian12.wav" "$work/installed.wav"
    echo "The installed Debian 13 package renders as the Debian 12 build, byte for byte"
}

step "packages" "$in_debian13" scripts/install-deps.sh
step "configure" configure
step "build" "$in_debian13" cmake --build "$out_dir"
step "checks" run_checks
step "renders against Debian 12" compare_renders
step "package installed with apt" install_package
