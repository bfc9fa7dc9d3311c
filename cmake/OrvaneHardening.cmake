# The hardening a Debian package's binaries carry: checked buffer functions (_FORTIFY_SOURCE),
# the stack protector, and full RELRO with every symbol bound at load (BIND_NOW). The options are
# PUBLIC on the plug-in's library, so every format, tool, test and benchmark built from it has
# them, and the tests and benchmarks run the code exactly as it ships.
#
# Sanitizer and fuzzer builds leave them out: the checked functions would bypass the sanitizers'
# own interceptors. The checked functions need optimisation, so builds without it go without them.

option (ORVANE_HARDENING "Build with _FORTIFY_SOURCE, the stack protector and full RELRO (Linux)" ON)

# Windows gets the same checked functions and stack protector (whose runtime, libssp, is linked
# in statically). PE files have no RELRO; the linker marks them for ASLR (DYNAMIC_BASE,
# HIGH_ENTROPY_VA) and DEP (NX_COMPAT) by default, and the Windows checks read those flags back.
if (ORVANE_HARDENING AND (WIN32 OR (CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT ORVANE_SANITIZERS
                                     AND NOT ORVANE_BUILD_FUZZER)))
    target_compile_options (OrvaneReverb PUBLIC
        -fstack-protector-strong
        "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
    if (WIN32)
        target_link_options (OrvaneReverb PUBLIC -fstack-protector-strong)
    else()
        target_link_options (OrvaneReverb PUBLIC "LINKER:-z,relro,-z,now")
    endif()
endif()
