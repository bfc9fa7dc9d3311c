#!/usr/bin/env bash
# The reverb's ARM64 objects round every multiply and every add on its own, as the x86-64 build
# does: not one fused multiply-add instruction (fmadd, fmsub, fnmadd, fnmsub, or the vector fmla
# and fmls), each of which rounds once where the code rounds twice. Also checks that its four-lane
# code is there, as NEON multiplies on four floats.
#
# Usage: unfused_check.sh OBJDUMP OBJECT...   (an argument may also be a CMake list: OBJECT;OBJECT)
set -euo pipefail

objdump="$1"
shift
objects=()
for argument in "$@"; do
    IFS=';' read -r -a listed <<<"$argument"
    objects+=("${listed[@]}")
done

fused_total=0
vector_total=0

for object in "${objects[@]}"; do
    code="$("$objdump" -d --no-show-raw-insn "$object")"
    fused="$(grep -Ec '[[:space:]](fn?madd|fn?msub|fn?mla|fn?mls)[[:space:]]' <<<"$code" || true)"
    vector="$(grep -Ec '[[:space:]]fmul[[:space:]]+v[0-9]+\.4s' <<<"$code" || true)"
    printf '%s: %s fused multiply-adds, %s four-lane multiplies\n' "$(basename "$object")" "$fused" "$vector"
    grep -E '[[:space:]](fn?madd|fn?msub|fn?mla|fn?mls)[[:space:]]' <<<"$code" | head -n 5 || true
    fused_total=$((fused_total + fused))
    vector_total=$((vector_total + vector))
done

if [ "$fused_total" -ne 0 ]; then
    echo "FAIL: the reverb's code fuses $fused_total multiply-adds: its output would differ from the x86-64 build's"
    exit 1
fi

if [ "$vector_total" -eq 0 ]; then
    echo "FAIL: no four-lane multiplies: the reverb's vector code was not built"
    exit 1
fi

echo "PASS: ${#objects[@]} objects, no fused multiply-add, $vector_total four-lane multiplies"
