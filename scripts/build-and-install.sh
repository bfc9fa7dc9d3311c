#!/usr/bin/env bash
# Builds what a user installs (the plug-in in every format built on this platform, and
# orvane-render) in its own Release build directory, installs the VST3 into ~/.vst3, the LV2
# bundle into ~/.lv2, the CLAP into ~/.clap and the VST3 factory presets, if the build makes them, into the per-user VST3
# preset folder, and renders a demo. The test build (build/) is left alone.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build_dir="${ORVANE_RELEASE_BUILD_DIR:-$orvane_root/build-release}"

orvane_install_deps --build-only
orvane_configure "$build_dir" -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCHMARKS=OFF -DORVANE_BUILD_TOOLS=ON \
    -DORVANE_BUILD_DEV_TOOLS=OFF
cmake --build "$build_dir"

# The build's own install rules lay the files out in a staging folder; the per-user folders take
# their parts of it. Naming the default component installs every file all the same, and keeps the
# list of installed files apart from install_manifest.txt, which a system-wide install of this
# build leaves for uninstalling.
stage="$build_dir/stage"
rm -rf "$stage"
cmake --install "$build_dir" --prefix "$stage" --component Unspecified >/dev/null

vst3_presets="Vantorika/OrvaneReverb"
mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$HOME/.clap"
rm -rf "$HOME/.vst3/OrvaneReverb.vst3" "$HOME/.lv2/OrvaneReverb.lv2" "$HOME/.clap/OrvaneReverb.clap" \
    "$HOME/.vst3/presets/$vst3_presets"
cp -R "$stage/lib/vst3/OrvaneReverb.vst3" "$HOME/.vst3/"
cp -R "$stage/lib/lv2/OrvaneReverb.lv2" "$HOME/.lv2/"
cp "$stage/lib/clap/OrvaneReverb.clap" "$HOME/.clap/"

echo
echo "VST3:       $HOME/.vst3/OrvaneReverb.vst3"
echo "LV2:        $HOME/.lv2/OrvaneReverb.lv2"
echo "CLAP:       $HOME/.clap/OrvaneReverb.clap"

if [ -d "$stage/share/vst3/presets/$vst3_presets" ]; then
    mkdir -p "$HOME/.vst3/presets/$vst3_presets"
    cp -R "$stage/share/vst3/presets/$vst3_presets/." "$HOME/.vst3/presets/$vst3_presets/"
    echo "Presets:    $HOME/.vst3/presets/$vst3_presets"
fi

echo "Standalone: $stage/bin/OrvaneReverb"

# A first listen without a host: a synthesised plucked chord through the Hall preset.
render_tool="$stage/bin/orvane-render"
demo_dir="$build_dir/demo"
mkdir -p "$demo_dir"
echo
"$render_tool" --synth pluck --preset Hall --force \
    "$demo_dir/orvane-demo-hall.wav" --plot "$demo_dir/orvane-demo-hall.png"
echo "Render:     $render_tool"
echo "Demo:       $demo_dir/orvane-demo-hall.wav (plot: $demo_dir/orvane-demo-hall.png)"
