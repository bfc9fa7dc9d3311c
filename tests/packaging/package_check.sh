#!/usr/bin/env bash
# The Debian package and the .tar.gz, built with CPack from this build tree and checked without
# installing anything on the machine.
#
#   package_check.sh build CPACK_CONFIG PACKAGE_DIR ROOT
#       makes both packages in PACKAGE_DIR and unpacks the .deb into ROOT with dpkg -x
#   package_check.sh contents PACKAGE_DIR LV2_BUNDLE VST3_BUNDLE [VST3_PRESETS_DIR]
#       both packages hold exactly installed-files.txt, the built bundles and the presets
#   package_check.sh lintian PACKAGE_DIR
#       lintian reports no error and no hardening tag (its warnings are printed)
#   package_check.sh lv2info ROOT
#       lilv finds the plug-in in ROOT's LV2 folder, and only there
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
lv2_uri="https://vantorika.audio/plugins/orvanereverb"
vst3_presets="share/vst3/presets/Vantorika/OrvaneReverb"

fail()
{
    echo "FAIL: $*" >&2
    exit 1
}

only_file()
{
    local matches=("$1"/$2)
    [ "${#matches[@]}" = 1 ] && [ -f "${matches[0]}" ] || fail "expected one $2 in $1"
    printf '%s\n' "${matches[0]}"
}

build()
{
    local config="$1" package_dir="$2" root="$3"
    rm -rf "$package_dir" "$root"
    cpack --config "$config" -B "$package_dir"
    local deb
    deb="$(only_file "$package_dir" "*.deb")"
    dpkg-deb --info "$deb"
    echo "package size: $(stat -c %s "$deb") bytes ($deb)"
    dpkg -x "$deb" "$root"
}

# Files (not folders) below a folder whose names match a pattern (any by default), one relative
# path a line.
files_below()
{
    (cd "$1" && find . \( -type f -o -type l \) -name "${2:-*}" | sed 's|^\./||')
}

expected_files()
{
    local lv2_bundle="$1" vst3_bundle="$2" presets_dir="${3:-}"
    {
        grep -v '^#' "$here/installed-files.txt"
        files_below "$lv2_bundle" | sed 's|^|lib/lv2/OrvaneReverb.lv2/|'
        files_below "$vst3_bundle" | sed 's|^|lib/vst3/OrvaneReverb.vst3/|'
        if [ -n "$presets_dir" ]; then
            files_below "$presets_dir" "*.vstpreset" | sed "s|^|$vst3_presets/|"
        fi
    } | LC_ALL=C sort
}

# Files in a tar stream, without the leading part that stands for the prefix.
tar_files()
{
    tar -t | grep -v '/$' | sed -E "s|^(\./)?$1||" | LC_ALL=C sort
}

compare()
{
    local what="$1" expected="$2" actual="$3"
    if ! diff -u --label expected --label "$what" "$expected" "$actual"; then
        fail "$what does not hold exactly the installed files (- missing, + unexpected)"
    fi
    echo "$what: $(wc -l <"$actual") files, as expected"
}

contents()
{
    local package_dir="$1"
    shift
    local scratch
    scratch="$(mktemp -d)"
    trap 'rm -rf "$scratch"' RETURN
    expected_files "$@" >"$scratch/expected"

    dpkg-deb --fsys-tarfile "$(only_file "$package_dir" "*.deb")" | tar_files "usr/" >"$scratch/deb"
    compare "the .deb" "$scratch/expected" "$scratch/deb"

    gzip -dc "$(only_file "$package_dir" "*.tar.gz")" | tar_files "[^/]*/" >"$scratch/tgz"
    compare "the .tar.gz" "$scratch/expected" "$scratch/tgz"
}

lint()
{
    local deb
    deb="$(only_file "$1" "*.deb")"
    local report
    report="$(lintian --fail-on error --display-level ">=info" "$deb")" || {
        printf '%s\n' "$report"
        fail "lintian reports an error in $deb"
    }
    printf '%s\n' "$report"
    # Its hardening tags are only informational, but the release flags exist to keep them away.
    if grep -q "hardening-" <<<"$report"; then
        fail "lintian finds a binary built without the release hardening flags in $deb"
    fi
    echo "lintian: no error, no hardening tag"
}

lv2()
{
    local root="$1" output
    output="$(LV2_PATH="$root/usr/lib/lv2" lv2info "$lv2_uri")" || fail "lv2info does not find $lv2_uri in $root"
    printf '%s\n' "$output" | head -n 12
    printf '%s\n' "$output" | grep -q "^[[:space:]]*Name:[[:space:]]*OrvaneReverb$" || fail "lv2info shows no name OrvaneReverb"
    printf '%s\n' "$output" | grep -q "Binary:[[:space:]]*file://$root/usr/lib/lv2/OrvaneReverb.lv2/[^/]*\.so$" ||
        fail "lv2info's binary is not in the unpacked bundle"
}

command="$1"
shift
case "$command" in
    build) build "$@" ;;
    contents) contents "$@" ;;
    lintian) lint "$@" ;;
    lv2info) lv2 "$@" ;;
    *) fail "unknown command $command" ;;
esac
