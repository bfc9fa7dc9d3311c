# Set-up shared by the build scripts; source it, do not run it.
#
#   orvane_root                         the repository's root folder
#   orvane_install_deps [--build-only]  installs the Debian packages that are missing (see install-deps.sh)
#   orvane_launcher                     compiler-launcher options for CMake (ccache when installed)
#   orvane_configure DIR [option...]    configures a Ninja Release build in DIR with those options

orvane_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

orvane_launcher=()
if command -v ccache >/dev/null 2>&1; then
    orvane_launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    # Paths inside the checkout are hashed relative to it, so a second clone (CI's, say) reuses
    # what the first one compiled.
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$orvane_root}"
fi

orvane_install_deps()
{
    "$orvane_root/scripts/install-deps.sh" "$@"
}

orvane_configure()
{
    local dir="$1"
    shift
    cmake -S "$orvane_root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" "${orvane_launcher[@]}"
}
