#!/usr/bin/env bash
# Runs a command in a Debian 13 ("trixie") root file system on this machine, as if on a Debian 13
# machine: the same path, the same working folder, this checkout, /tmp and the compiler cache
# shared with it. The root is made once with mmdebstrap and kept (ORVANE_DEBIAN13_CACHE, by
# default /var/cache/orvanereverb/debian13):
#
#   base/         Debian 13 as mmdebstrap makes it (apt and what it needs), never changed after
#   build-root/   a copy of base/ with everything scripts/install-deps.sh installs, where the
#                 project is built and tested
#
# Usage: in-debian13.sh [--root DIR] COMMAND [ARGUMENT...]
#   --root DIR    run in another Debian 13 root (a copy of base/, say) instead of build-root/
#
# The mounts live in a mount namespace of their own: they go when the command ends, however it
# ends, and the machine's own mounts never see them. Runs as root (mmdebstrap, chroot).
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

cache="${ORVANE_DEBIAN13_CACHE:-/var/cache/orvanereverb/debian13}"
base="$cache/base"
build_root="$cache/build-root"
# Downloaded packages, shared by every root made from base/, so that each is fetched once.
apt_archives="$cache/apt-archives"

if [ "$(id -u)" -ne 0 ]; then
    echo "in-debian13.sh: run as root (it makes a root file system and changes into it)" >&2
    exit 1
fi

# The Debian archive and its security archive, as this machine's apt reaches them.
machine_archive()
{
    apt-get indextargets --format '$(SITE) $(RELEASE)' 'Identifier: Packages' \
        | awk -v pattern="$1" '$2 ~ pattern { print $1; exit }'
}

make_base()
{
    [ -f "$base/.complete" ] && return 0
    orvane_install_deps --build-only mmdebstrap
    local archive security
    archive="$(machine_archive '^[a-z]+$')"
    security="$(machine_archive '-security$')"
    if [ -z "$archive" ] || [ -z "$security" ]; then
        echo "in-debian13.sh: apt knows no Debian archive here; run 'apt-get update' first" >&2
        return 1
    fi
    echo "Making a Debian 13 root file system in $base"
    rm -rf "$base"
    mkdir -p "$cache"
    mmdebstrap --variant=apt --skip=cleanup/apt/lists trixie "$base" \
        "deb $archive trixie main" "deb $archive trixie-updates main" "deb $security trixie-security main"
    touch "$base/.complete"
}

make_build_root()
{
    [ -f "$build_root/.complete" ] && return 0
    make_base
    rm -rf "$build_root"
    cp -a "$base" "$build_root"
}

root="$build_root"
if [ "${1:-}" = "--root" ]; then
    root="$2"
    shift 2
    make_base
else
    make_build_root
fi
[ "$#" -gt 0 ] || { echo "usage: in-debian13.sh [--root DIR] COMMAND [ARGUMENT...]" >&2; exit 2; }

ccache_dir="${CCACHE_DIR:-$HOME/.cache/ccache}"
mkdir -p "$ccache_dir" "$apt_archives/partial"

# In the new mount namespace: the kernel's file systems, the shared folders at their own paths,
# then the command, run by exec so that it keeps this process (signals reach it as they would).
exec unshare --mount --propagation private -- bash -c '
    set -eu
    root="$1" checkout="$2" ccache_dir="$3" apt_archives="$4"
    shift 4
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    mount --bind /tmp "$root/tmp"
    mount --bind /etc/resolv.conf "$root/etc/resolv.conf"
    mount --bind "$apt_archives" "$root/var/cache/apt/archives"
    for shared in "$checkout" "$ccache_dir"; do
        mkdir -p "$root$shared"
        mount --bind "$shared" "$root$shared"
    done
    exec chroot "$root" /usr/bin/env -C "$PWD" PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        CCACHE_DIR="$ccache_dir" "$@"
' in-debian13 "$root" "$orvane_root" "$ccache_dir" "$apt_archives" "$@"
