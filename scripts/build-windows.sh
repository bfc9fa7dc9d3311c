#!/usr/bin/env bash
# Cross-builds the Windows x64 plug-in on Linux: installs what it needs (apt), builds the libraries
# that Debian ships for Linux only from Debian's sources (cached between runs), and builds with
# MinGW-w64 into build-windows/:
#
#   OrvaneReverb.vst3/          the VST3 bundle (Contents/x86_64-win/OrvaneReverb.vst3 inside)
#   OrvaneReverb.clap           the CLAP plug-in (one DLL)
#   OrvaneReverb.exe            the Standalone app
#   orvane-render.exe           the command-line render tool
#   presets/                    the eight factory presets as .vstpreset files
#   OrvaneReverb-<version>-win64-setup.exe   the installer
#   OrvaneReverb-<version>-win64.zip         the same files, for installing by hand
#
# Everything is linked statically and stripped. Options:
#   --with-tests   also builds the test suites and the VST3 host check (for scripts/check-windows.sh)
#
# ORVANE_WINDOWS_BUILD_DIR changes the output folder; ORVANE_WINDOWS_DEPS_DIR the dependency cache
# (by default ~/.cache/orvane-reverb/windows-deps); ORVANE_LINUX_BUILD_DIR names a Linux build of
# the same tree for the checks that compare the two.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

with_tests=OFF
for argument in "$@"; do
    case "$argument" in
        --with-tests) with_tests=ON ;;
        *)
            echo "usage: build-windows.sh [--with-tests]" >&2
            exit 2
            ;;
    esac
done

out_dir="${ORVANE_WINDOWS_BUILD_DIR:-$orvane_root/build-windows}"
build_dir="$out_dir/build"
deps_dir="${ORVANE_WINDOWS_DEPS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/orvane-reverb/windows-deps}"
triplet=x86_64-w64-mingw32

orvane_install_deps --build-only g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
    libz-mingw-w64-dev googletest wine wine64 nsis zip

start=$SECONDS
"$orvane_root/scripts/windows-deps.sh" "$deps_dir"
echo "== Windows dependencies: $((SECONDS - start)) s"

# The framework's CMake package is Linux's; the toolchain confines package look-ups to the MinGW
# folders, so it is named directly. Its juceaide is a Linux program and runs as it is.
juce_dir="$(dirname "$(find /usr/lib -path '*/cmake/JUCE-*/JUCEConfig.cmake' -print -quit)")"

# Wine keeps its set-up in a prefix; the build runs the preset writer under it.
orvane_use_wine "$out_dir/wine"

# Windows commands that the framework's packaging runs, stood in for (see the folder's files).
export PATH="$orvane_root/cmake/windows/bin:$PATH"

start=$SECONDS
orvane_configure "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$orvane_root/cmake/windows/$triplet.cmake" \
    -DORVANE_WINDOWS_DEPS_PREFIX="$deps_dir" -DJUCE_DIR="$juce_dir" \
    -DORVANE_BUILD_TESTS="$with_tests" -DORVANE_BUILD_BENCHMARKS=OFF -DORVANE_BUILD_DEV_TOOLS="$with_tests" \
    -DORVANE_HOST_CHECKS="$with_tests" -DORVANE_WINDOWS_STAGE_DIR="$out_dir" \
    -DORVANE_LINUX_BUILD_DIR="${ORVANE_LINUX_BUILD_DIR:-}"
cmake --build "$build_dir"
echo "== Windows build: $((SECONDS - start)) s"

# The release files, stripped, in the output folder, then the zip and the installer made from them.
start=$SECONDS
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")"
maker="$(sed -n 's/^ORVANE_MAKER_NAME:INTERNAL=//p' "$build_dir/CMakeCache.txt")"
artefacts="$build_dir/OrvaneReverb_artefacts/Release"
strip="$triplet-strip"

rm -rf "$out_dir/OrvaneReverb.vst3" "$out_dir/OrvaneReverb.clap" "$out_dir/presets"
cp -R "$artefacts/VST3/OrvaneReverb.vst3" "$out_dir/"
cp "$build_dir/OrvaneReverb_artefacts/CLAP/OrvaneReverb.clap" "$out_dir/"
cp "$artefacts/Standalone/OrvaneReverb.exe" "$out_dir/"
cp "$build_dir/tools/orvane-render.exe" "$out_dir/"
cp -R "$build_dir/presets/vst3" "$out_dir/presets"
"$strip" --strip-all "$out_dir/OrvaneReverb.vst3/Contents/x86_64-win/OrvaneReverb.vst3" \
    "$out_dir/OrvaneReverb.clap" "$out_dir/OrvaneReverb.exe" "$out_dir/orvane-render.exe"

zip_name="OrvaneReverb-$version-win64.zip"
rm -f "$out_dir/$zip_name"
(cd "$out_dir" && zip -q -r -X "$zip_name" OrvaneReverb.vst3 OrvaneReverb.clap OrvaneReverb.exe orvane-render.exe presets)
(cd "$orvane_root" && zip -q -j -X "$out_dir/$zip_name" LICENSE source/DejaVuFonts-LICENSE.txt)

installer_name="OrvaneReverb-$version-win64-setup.exe"
makensis -V2 -DVERSION="$version" -DCOMPANY="$maker" -DSTAGE_DIR="$out_dir" -DLICENSE_FILE="$orvane_root/LICENSE" \
    -DFONT_LICENSE_FILE="$orvane_root/source/DejaVuFonts-LICENSE.txt" \
    -DICON_FILE="$build_dir/OrvaneReverb_artefacts/JuceLibraryCode/icon.ico" \
    -DOUT_FILE="$out_dir/$installer_name" "$orvane_root/packaging/windows/OrvaneReverb.nsi"
echo "== Windows packages: $((SECONDS - start)) s"

echo
echo "Windows x64 build in $out_dir:"
echo "  VST3:       $out_dir/OrvaneReverb.vst3"
echo "  CLAP:       $out_dir/OrvaneReverb.clap"
echo "  Standalone: $out_dir/OrvaneReverb.exe"
echo "  render:     $out_dir/orvane-render.exe"
echo "  presets:    $out_dir/presets"
echo "  installer:  $out_dir/$installer_name"
echo "  zip:        $out_dir/$zip_name"
