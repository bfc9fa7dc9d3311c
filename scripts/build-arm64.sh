#!/usr/bin/env bash
# Cross-builds the Linux ARM64 (aarch64) plug-in on an x86-64 Debian machine: adds the arm64
# architecture to dpkg, installs the cross compiler, qemu-user-static and the arm64 libraries the
# build links (apt, beside this machine's own), and builds into build-arm64/:
#
#   OrvaneReverb.vst3/          the VST3 bundle (Contents/aarch64-linux/OrvaneReverb.so inside)
#   OrvaneReverb.lv2/           the LV2 bundle (the same Turtle files, an ARM64 binary)
#   OrvaneReverb.clap           the CLAP plug-in
#   OrvaneReverb                the Standalone app
#   orvane-render               the command-line render tool
#   orvanereverb_<version>_debian12_arm64.deb   the Debian package, laid out as the x86-64 one
#   lv2apply/                   with --with-tests: Debian's ARM64 lv2apply, unpacked, for the checks
#
# The release files are stripped (the package's by CPack). Programs that the build itself runs
# (the preset writer) run under qemu-aarch64-static; the framework's juceaide is this machine's own.
# Options:
#   --with-tests   also builds the test suites and tools that scripts/check-arm64.sh runs under qemu
#
# ORVANE_ARM64_BUILD_DIR changes the output folder; ORVANE_LINUX_BUILD_DIR names an x86-64 build of
# the same tree for the checks that compare the two.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

with_tests=OFF
for argument in "$@"; do
    case "$argument" in
        --with-tests) with_tests=ON ;;
        *)
            echo "usage: build-arm64.sh [--with-tests]" >&2
            exit 2
            ;;
    esac
done

out_dir="${ORVANE_ARM64_BUILD_DIR:-$orvane_root/build-arm64}"
build_dir="$out_dir/build"
triplet=aarch64-linux-gnu

# The arm64 libraries beside this machine's (they are Multi-Arch: same); lv2apply's libraries for
# the LV2 check too, since lilv-utils itself cannot be installed for two architectures at once.
arm64_libraries=(
    libasound2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxcursor-dev libxcomposite-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev libxtst-dev
    libjack-jackd2-dev libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    libgtest-dev
    liblilv-0-0 libsndfile1
)
start=$SECONDS
orvane_add_architecture arm64
orvane_install_deps --build-only crossbuild-essential-arm64 qemu-user-static "${arm64_libraries[@]/%/:arm64}"

# Debian's ARM64 lv2apply for the checks: lilv-utils cannot be installed for two architectures at
# once, so its package is unpacked into the output folder (its libraries are installed above).
if [ "$with_tests" = ON ] && [ ! -x "$out_dir/lv2apply/usr/bin/lv2apply" ]; then
    mkdir -p "$out_dir/downloads"
    (cd "$out_dir/downloads" && apt-get download lilv-utils:arm64)
    rm -rf "$out_dir/lv2apply"
    dpkg -x "$(find "$out_dir/downloads" -name 'lilv-utils_*_arm64.deb' -print -quit)" "$out_dir/lv2apply"
fi
echo "== ARM64 dependencies: $((SECONDS - start)) s"

# The framework's CMake package is the same files for every architecture; the toolchain confines
# package look-ups to the arm64 folders, so it is named directly. Its juceaide runs on this machine.
juce_dir="$(dirname "$(find /usr/lib -path '*/cmake/JUCE-*/JUCEConfig.cmake' -print -quit)")"

# The release files, and with --with-tests the suites and the framework host that the checks run
# under qemu: only those, in this one tree, rather than every test of the x86-64 build (the editor's
# pictures, the soak and stress runs, the other hosts are the x86-64 build's to check). The package
# is made from the same tree, so installing must not wait for everything else to be built.
release_targets=(OrvaneReverb_VST3 OrvaneReverb_Standalone OrvaneReverb_LV2 OrvaneReverb_CLAP orvane-render
    OrvaneReverb_VST3_Presets orvane_compressed_docs)
test_targets=(orvane_engine_tests orvane_state_tests orvane_allocation_tests orvane_render_tests orvane_lv2_tests
    orvane_clap_tests orvane_juce_host_check)
targets=("${release_targets[@]}")
if [ "$with_tests" = ON ]; then
    targets+=("${test_targets[@]}")
fi

start=$SECONDS
orvane_configure "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$orvane_root/cmake/linux-arm64/$triplet.cmake" \
    -DJUCE_DIR="$juce_dir" -DORVANE_BUILD_BENCHMARKS=OFF -DORVANE_BUILD_DEV_TOOLS=OFF \
    -DORVANE_BUILD_TESTS="$with_tests" -DORVANE_HOST_CHECKS="$with_tests" -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
    -DORVANE_LINUX_BUILD_DIR="${ORVANE_LINUX_BUILD_DIR:-}" -DORVANE_ARM64_STAGE_DIR="$out_dir"
cmake --build "$build_dir" --target "${targets[@]}"
echo "== ARM64 build: $((SECONDS - start)) s"

# The release files, stripped, in the output folder, and the package made by CPack.
start=$SECONDS
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")"
artefacts="$build_dir/OrvaneReverb_artefacts/Release"
strip="$triplet-strip"

rm -rf "$out_dir/OrvaneReverb.vst3" "$out_dir/OrvaneReverb.lv2" "$out_dir/OrvaneReverb.clap" \
    "$out_dir"/*.deb
cp -R "$artefacts/VST3/OrvaneReverb.vst3" "$out_dir/"
cp -R "$build_dir/OrvaneReverb_artefacts/LV2/OrvaneReverb.lv2" "$out_dir/"
cp "$build_dir/OrvaneReverb_artefacts/CLAP/OrvaneReverb.clap" "$out_dir/"
cp "$artefacts/Standalone/OrvaneReverb" "$out_dir/"
cp "$build_dir/tools/orvane-render" "$out_dir/"
"$strip" --strip-unneeded "$out_dir/OrvaneReverb.vst3/Contents/aarch64-linux/OrvaneReverb.so" \
    "$out_dir"/OrvaneReverb.lv2/*.so "$out_dir/OrvaneReverb.clap"
"$strip" --strip-all "$out_dir/OrvaneReverb" "$out_dir/orvane-render"

package_dir="$build_dir/packages"
rm -rf "$package_dir"
(cd "$build_dir" && cpack -G DEB -B "$package_dir" >/dev/null)
deb="$(find "$package_dir" -maxdepth 1 -name '*_arm64.deb' -print -quit)"
cp "$deb" "$out_dir/"
deb="$out_dir/$(basename "$deb")"
echo "== ARM64 package: $((SECONDS - start)) s"

echo
echo "Linux ARM64 (aarch64) build, version $version, in $out_dir:"
echo "  VST3:       $out_dir/OrvaneReverb.vst3"
echo "  LV2:        $out_dir/OrvaneReverb.lv2"
echo "  CLAP:       $out_dir/OrvaneReverb.clap"
echo "  Standalone: $out_dir/OrvaneReverb"
echo "  render:     $out_dir/orvane-render"
echo "  package:    $deb"
