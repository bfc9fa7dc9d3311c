#!/usr/bin/env bash
# The Windows release files as a user's machine loads them: each imports only DLLs that every
# Windows has (the C++ runtime, libgcc and winpthread are linked in: a host never looks for them
# beside a plug-in), is marked for ASLR and DEP, carries its version information, and is stripped.
# Prints each file's size and imports.
#
# Usage: binary_check.sh OBJDUMP FILE...
set -euo pipefail

objdump="$1"
shift

# DLLs that are part of Windows itself.
system_dlls='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comdlg32|comctl32|shlwapi|version|winmm|ws2_32|wsock32|wininet|imm32|rpcrt4|uuid|opengl32|dwrite|d2d1|dxgi|d3d11|dwmapi|setupapi|crypt32|msvcrt|winspool\.drv|api-ms-win-[a-z0-9-]+|usp10|uxtheme|shcore|bcrypt|ksuser|avrt|mfplat|mf|mfuuid|mfreadwrite|msimg32|propsys|secur32|iphlpapi|winhttp|netapi32|userenv|psapi|dbghelp|oleacc|comctl32|mpr|hid|cfgmgr32)\.dll$'
failures=0

fail()
{
    echo "FAIL: $*"
    failures=$((failures + 1))
}

for file in "$@"; do
    name="$(basename "$file")"
    headers="$("$objdump" -p "$file")"
    imports="$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | sort -u)"
    printf '%s: %s bytes; imports %s\n' "$name" "$(stat -c %s "$file")" "$(tr '\n' ' ' <<<"$imports")"

    while read -r dll; do
        [ -n "$dll" ] || continue
        grep -Eq "$system_dlls" <<<"$dll" || fail "$name imports $dll, which Windows does not have"
    done <<<"$imports"

    for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
        grep -q "$flag" <<<"$headers" || fail "$name is not marked $flag"
    done

    # A stripped file has no symbol table left.
    if ! "${objdump%objdump}nm" "$file" 2>&1 | grep -q 'no symbols'; then
        fail "$name still has its symbol table"
    fi

    # The version resource: the product's name and version as Explorer shows them (UTF-16 text).
    if ! strings -e l "$file" | grep -q '^ProductName$' || ! strings -e l "$file" | grep -q '^OrvaneReverb$'; then
        fail "$name carries no version information"
    fi

    # All of it, as every file of ours has it: the maker, the licence and the file's own name.
    for key in CompanyName LegalCopyright OriginalFilename; do
        strings -e l "$file" | grep -qx "$key" || fail "$name's version information has no $key"
    done
    strings -e l "$file" | grep -qxF "$name" || fail "$name's version information does not name the file"

    # A plug-in DLL exports its format's entry point; a CLAP exports clap_entry and nothing else.
    if [ "${name##*.}" = clap ]; then
        exports="$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" | sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p')"
        [ "$exports" = clap_entry ] || fail "$name exports '$(tr '\n' ' ' <<<"$exports")' instead of clap_entry alone"
    fi
done

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: $# files import only system DLLs, are marked DYNAMIC_BASE, HIGH_ENTROPY_VA and NX_COMPAT, are stripped and carry version information"
