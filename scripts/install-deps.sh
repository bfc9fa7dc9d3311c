#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the host checks need, when any is missing.
# With --build-only first, only what building and installing the plug-in needs (the main command).
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git
    juce-modules-source
    libasound2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxcursor-dev libxcomposite-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
    fonts-dejavu-core
    libjack-jackd2-dev lv2-dev dpf-source
    dpkg-dev file
)

# The tests, the host checks, the sanitizers, the benchmarks, the package checks, the format
# check, and ccache, which every build after the first uses. fonts-liberation is there so that the
# drawing tests run where the framework's default sans-serif is not DejaVu Sans, as on most desktops.
# Qtractor is a real DAW the CLAP and the LV2 are checked in; libxtst6 is how that check presses its keys.
# FFmpeg's lv2 filter and PipeWire's filter-chain (on a private server: pipewire-bin's daemon and
# tools, whose dependencies bring the modules) run the LV2 as a file filter and as a system effect.
# xdotool and ImageMagick drive the Standalone app with real X events and look at its window.
# LLVM 19 is in Debian 12 and 13 alike: one clang-format for the tree, one clang for the sanitizers.
test_packages=(
    ccache clang-format-19
    libgtest-dev libbenchmark-dev
    lilv-utils sordi
    ardour valgrind clang-19 libclang-rt-19-dev python3
    xvfb xauth x11-utils xsettingsd fonts-liberation xdotool imagemagick
    jackd2 jalv qtractor libxtst6 libxtst-dev
    audacity ecasound gstreamer1.0-plugins-bad gstreamer1.0-tools lv2file lv2proc strace
    ffmpeg pipewire-bin
    lintian desktop-file-utils
)

# What moved between Debian releases. Debian 13 keeps JACK's small tools (jack_wait, which the
# Qtractor check waits on the server with) in a package of their own.
release="$(. /etc/os-release && echo "${VERSION_ID:-}")"
if [ "${release%%.*}" -ge 13 ] 2>/dev/null; then
    test_packages+=(jack-example-tools)
fi

if [ "${1:-}" = "--build-only" ]; then
    shift
else
    packages+=("${test_packages[@]}")
fi

if [ "$#" -gt 0 ]; then
    packages+=("$@")
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ "${#missing[@]}" -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 update -qq
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
