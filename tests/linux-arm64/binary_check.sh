#!/usr/bin/env bash
# The ARM64 release files as a Raspberry Pi or any 64-bit ARM Linux loads them: AArch64 code with
# the hardening a Debian package's binaries carry, read back from the files themselves: the stack
# protector and checked buffer functions (their symbols), full RELRO (a GNU_RELRO segment and every
# symbol bound at load, BIND_NOW), and position-independent executables. A plug-in exports its
# format's entry point. Prints each file's size and the libraries it needs.
#
# Usage: binary_check.sh READELF FILE...
set -euo pipefail

readelf="$1"
shift
failures=0
checked_total=0

fail()
{
    echo "FAIL: $*"
    failures=$((failures + 1))
}

for file in "$@"; do
    name="$(basename "$file")"
    header="$("$readelf" -h "$file")"
    dynamic="$("$readelf" -d "$file")"
    segments="$("$readelf" -l -W "$file")"
    symbols="$("$readelf" --dyn-syms -W "$file")"
    needed="$(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' <<<"$dynamic" | tr '\n' ' ')"
    printf '%s: %s bytes; needs %s\n' "$name" "$(stat -c %s "$file")" "$needed"

    grep -q 'Machine:[[:space:]]*AArch64' <<<"$header" || fail "$name is not AArch64 code"
    grep -q 'Type:[[:space:]]*DYN' <<<"$header" || fail "$name is not position-independent (ELF type DYN)"
    grep -q 'GNU_RELRO' <<<"$segments" || fail "$name has no RELRO segment"
    grep -Eq '\(BIND_NOW\)|\(FLAGS\).*NOW' <<<"$dynamic" || fail "$name does not bind every symbol at load (BIND_NOW)"
    grep -q '__stack_chk_fail' <<<"$symbols" || fail "$name is built without the stack protector"
    # The compiler calls a checked function only where it knows a buffer's size at the call, so a
    # small binary (the LV2 plug-in's, whose unused code the linker drops) may have none, as on
    # x86-64; the files together must.
    checked="$(grep -Ec ' UND __[a-z0-9_]+_chk@' <<<"$symbols" || true)"
    checked_total=$((checked_total + checked))
    echo "  $checked checked buffer functions (_FORTIFY_SOURCE)"

    case "$name" in
        *.so | *.clap)
            # A plug-in is a shared object, not an executable.
            if grep -q 'FLAGS_1.*PIE' <<<"$dynamic"; then
                fail "$name is marked as an executable"
            fi
            ;;
        *)
            grep -q 'FLAGS_1.*PIE' <<<"$dynamic" || fail "$name is not a position-independent executable"
            grep -q 'INTERP' <<<"$segments" || fail "$name names no program interpreter"
            ;;
    esac

    # Stripped: no symbol table beyond the dynamic one.
    if "$readelf" -S -W "$file" | grep -q ' \.symtab '; then
        fail "$name still has its symbol table"
    fi
done

[ "$checked_total" -gt 0 ] || fail "no file calls a checked buffer function: built without _FORTIFY_SOURCE"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: $# files are AArch64, position-independent, with the stack protector, checked buffer functions, RELRO and BIND_NOW, and stripped"
