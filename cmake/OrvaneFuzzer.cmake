# The fuzzers (the saved state, the render tool's input files) need libFuzzer, which comes with
# Clang. The plug-in's library (our code and the framework's modules) is instrumented for it, so
# the fuzzers see the framework's XML parser, value trees and audio readers as well as our code.

if (NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message (FATAL_ERROR "ORVANE_BUILD_FUZZER needs Clang: configure with "
                         "-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
endif()

target_compile_options (OrvaneReverb PUBLIC -fsanitize=fuzzer-no-link)

# A sanitizer build brings its own flags; on its own the fuzz build adds address and undefined
# behaviour checks, without which most memory faults would pass unnoticed.
if (NOT ORVANE_SANITIZERS)
    set (orvaneFuzzSanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined)
    target_compile_options (OrvaneReverb PUBLIC ${orvaneFuzzSanitizers} -fno-omit-frame-pointer)
    target_link_options (OrvaneReverb PUBLIC ${orvaneFuzzSanitizers})
    orvane_allow_signed_shifts_in_audio_formats()
endif()

enable_testing()
add_subdirectory (tests/fuzz)
