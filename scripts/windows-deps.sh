#!/usr/bin/env bash
# Builds the libraries that Debian's framework expects from the system but that Debian ships for
# Linux only (libpng, libjpeg, FLAC) as static Windows x64 libraries, from Debian's own source
# packages, with the MinGW-w64 cross compiler. zlib comes from Debian's libz-mingw-w64-dev.
#
# Usage: windows-deps.sh PREFIX
# Installs into PREFIX (lib/, include/, lib/pkgconfig/). PREFIX/versions lists the source versions
# it was built from; a second run with the same versions and the same script does nothing.
#
# The sources come through a deb-src list of our own (the same archives as the machine's deb
# entries), kept in a folder of its own, so the machine's apt sources are left as they are. The
# version is whichever the archive serves today: a pinned one would vanish when the archive moves on.
set -euo pipefail

prefix="$1"
mkdir -p "$prefix"
prefix="$(cd "$prefix" && pwd)"
triplet=x86_64-w64-mingw32
toolchain="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/cmake/windows/x86_64-w64-mingw32.cmake"
sources=(libpng1.6 libjpeg-turbo flac)

apt_dir="$prefix/.apt"
apt_options=(
    -o "Dir::Etc::SourceList=$apt_dir/sources.list"
    -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache"
    -o "APT::Sandbox::User=root"
)

# Writes the deb-src twins of the machine's Debian deb entries into our own apt folder.
write_source_list()
{
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    : >"$apt_dir/sources.list"
    if [ -f /etc/apt/sources.list ]; then
        sed -n 's/^[[:space:]]*deb[[:space:]]\+\(.*debian.*\)$/deb-src \1/p' /etc/apt/sources.list >>"$apt_dir/sources.list"
    fi
    local file
    for file in /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        sed -n 's/^[[:space:]]*deb[[:space:]]\+\(.*debian.*\)$/deb-src \1/p' "$file" >>"$apt_dir/sources.list"
    done
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        grep -q -i 'debian' "$file" || continue
        sed 's/^Types:.*$/Types: deb-src/' "$file" >"$apt_dir/sources.list.d/$(basename "$file")"
    done
}

# Every version of a source package the archive lists, newest first.
served_versions()
{
    apt-cache "${apt_options[@]}" showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -Vru
}

write_source_list
apt-get "${apt_options[@]}" update -qq

wanted=""
for source in "${sources[@]}"; do
    versions="$(served_versions "$source" | tr '\n' ' ')"
    if [ -z "$versions" ]; then
        echo "windows-deps: the archive serves no source package $source" >&2
        exit 1
    fi
    wanted+="$source ${versions% }"$'\n'
done
# The build's own files by their contents only, so that every checkout of the same commit agrees.
wanted+="script $(cat "${BASH_SOURCE[0]}" "$toolchain" | sha256sum | cut -c1-16)"$'\n'

if [ -f "$prefix/versions" ] && [ "$(cat "$prefix/versions")" = "${wanted%$'\n'}" ]; then
    echo "windows-deps: up to date in $prefix"
    exit 0
fi

work="$prefix/.work"
rm -rf "$work" "$prefix/lib" "$prefix/include" "$prefix/versions"
mkdir -p "$work"

# fetch_source PACKAGE FOLDER_PREFIX: unpacks the newest version whose files can be had (an index
# can still list a version that its archive has already dropped) and prints its folder.
fetch_source()
{
    local version
    for version in $(served_versions "$1"); do
        if (cd "$work" && apt-get "${apt_options[@]}" source -qq "$1=$version" >/dev/null 2>&1); then
            find "$work" -mindepth 1 -maxdepth 1 -type d -name "$2-*" | head -n 1
            return 0
        fi
        echo "windows-deps: $1 $version could not be fetched; trying an older version" >&2
    done
    echo "windows-deps: no version of $1 could be fetched" >&2
    return 1
}

# configure_and_install SOURCE_DIR [cmake option...]
configure_and_install()
{
    local source_dir="$1"
    shift
    cmake -S "$source_dir" -B "$source_dir/build-windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DORVANE_WINDOWS_DEPS_PREFIX="$prefix" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -Wno-dev "$@" >/dev/null
    cmake --build "$source_dir/build-windows" >/dev/null
    cmake --install "$source_dir/build-windows" >/dev/null
}

start=$SECONDS
png_dir="$(fetch_source libpng1.6 libpng1.6)"
configure_and_install "$png_dir" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_ROOT="/usr/$triplet"
echo "windows-deps: libpng built ($((SECONDS - start)) s)"

start=$SECONDS
jpeg_dir="$(fetch_source libjpeg-turbo libjpeg-turbo)"
configure_and_install "$jpeg_dir" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
# The framework includes jpegint.h, which the library does not install.
cp "$jpeg_dir/jpegint.h" "$prefix/include/"
# On Windows jconfig.h skips its 'boolean' typedef when rpcndr.h has been included first, and the
# framework's sources include it first: define it the way rpcndr.h does, so both agree.
sed -i 's|^#ifndef __RPCNDR_H__ .*$|#if 1 /* boolean: unsigned char, as rpcndr.h has it */|' "$prefix/include/jconfig.h"
echo "windows-deps: libjpeg built ($((SECONDS - start)) s)"

start=$SECONDS
flac_dir="$(fetch_source flac flac)"
configure_and_install "$flac_dir" -DWITH_OGG=OFF -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
    -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DINSTALL_CMAKE_CONFIG_MODULE=OFF
echo "windows-deps: FLAC built ($((SECONDS - start)) s)"

rm -rf "$work"
printf '%s' "${wanted%$'\n'}" >"$prefix/versions"
echo "windows-deps: installed in $prefix"
