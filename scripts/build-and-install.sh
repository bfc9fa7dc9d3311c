#!/usr/bin/env bash
# Builds the Release plug-in in every format built on this platform and installs the VST3 into
# ~/.vst3 and the LV2 bundle into ~/.lv2.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${ORVANE_BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh"

launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}"
cmake --build "$build_dir"

artefacts="$build_dir/OrvaneReverb_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/OrvaneReverb.vst3" "$HOME/.lv2/OrvaneReverb.lv2"
cp -R "$artefacts/VST3/OrvaneReverb.vst3" "$HOME/.vst3/"
cp -R "$artefacts/LV2/OrvaneReverb.lv2" "$HOME/.lv2/"

echo
echo "VST3:       $HOME/.vst3/OrvaneReverb.vst3"
echo "LV2:        $HOME/.lv2/OrvaneReverb.lv2"
echo "Standalone: $artefacts/Standalone/OrvaneReverb"

# A first listen without a host: a synthesised plucked chord through the Hall preset.
render_tool="$build_dir/tools/orvane-render"
if [ -x "$render_tool" ]; then
    demo_dir="$build_dir/demo"
    mkdir -p "$demo_dir"
    echo
    "$render_tool" --synth pluck --preset Hall --force \
        "$demo_dir/orvane-demo-hall.wav" --plot "$demo_dir/orvane-demo-hall.png"
    echo "Demo:       $demo_dir/orvane-demo-hall.wav (plot: $demo_dir/orvane-demo-hall.png)"
fi
