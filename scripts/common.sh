# Set-up shared by the build scripts; source it, do not run it.
#
#   orvane_root                         the repository's root folder
#   orvane_install_deps [--build-only]  installs the Debian packages that are missing (see install-deps.sh)
#   orvane_add_architecture ARCH        lets apt install ARCH's packages beside this machine's
#                                       (multiarch), when it does not yet
#   orvane_format_files [option...]     clang-format over every C and C++ file of ours (check-format.sh, format.sh)
#   orvane_configure DIR [option...]    configures a Ninja Release build in DIR with those options,
#                                       compiled through ccache when it is installed
#   orvane_use_wine PREFIX              the environment Windows programs run in under Wine: the
#                                       prefix (unless WINEPREFIX is set), quiet, no Mono or Gecko
#                                       installers, no menu entries written into the user's HOME
#
# ORVANE_REQUIRE_ALL_CHECKS=ON in the environment makes every configure fail when a tool that a
# check needs is missing, instead of leaving the check out (CI sets it).

orvane_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

orvane_install_deps()
{
    "$orvane_root/scripts/install-deps.sh" "$@"
}

orvane_add_architecture()
{
    local arch="$1"
    if [ "$(dpkg --print-architecture)" = "$arch" ] || dpkg --print-foreign-architectures | grep -qx "$arch"; then
        return 0
    fi
    echo "Adding the $arch architecture to dpkg (apt then also installs $arch packages)"
    local sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo_cmd=(sudo)
    fi
    # orvane_install_deps then reads the new architecture's package lists before it installs.
    "${sudo_cmd[@]}" dpkg --add-architecture "$arch"
}

orvane_configure()
{
    local dir="$1"
    shift

    # Looked for here rather than when this file is sourced, so that ccache installed by
    # orvane_install_deps is used straight away.
    local launcher=()
    if command -v ccache >/dev/null 2>&1; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
        # Paths inside the checkout are hashed relative to it, so a second clone (CI's, say) reuses
        # what the first one compiled.
        export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$orvane_root}"
        # Room for every build the test command makes (Debian 12 and 13, the sanitizers, Windows,
        # ARM64): at ccache's default 5 GB the later builds would push the earlier ones out.
        export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-25G}"
    fi

    cmake -S "$orvane_root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DORVANE_REQUIRE_ALL_CHECKS="${ORVANE_REQUIRE_ALL_CHECKS:-OFF}" "$@" "${launcher[@]}"
}

# orvane_format_files [clang-format option...]: runs clang-format (CLANG_FORMAT, by default
# clang-format-19, the version .clang-format is written for) with those options over every C and
# C++ file in the folders that hold our code.
orvane_format_files()
{
    local clang_format="${CLANG_FORMAT:-clang-format-19}"
    if ! command -v "$clang_format" >/dev/null 2>&1; then
        echo "$clang_format not found: scripts/install-deps.sh installs it (package clang-format-19)" >&2
        return 1
    fi

    local folders=()
    for folder in source tools tests benchmarks formats; do
        [ -d "$orvane_root/$folder" ] && folders+=("$orvane_root/$folder")
    done

    find "${folders[@]}" -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print0 | sort -z \
        | xargs -0 "$clang_format" --style=file "$@"
}

orvane_use_wine()
{
    export WINEPREFIX="${WINEPREFIX:-$1}"
    export WINEDEBUG="${WINEDEBUG:--all}"
    export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
}
