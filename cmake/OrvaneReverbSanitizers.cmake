# ORVANE_SANITIZERS="address,undefined" (or "thread") instruments the plug-in library. The options
# are PUBLIC, so every test, tool and fuzzer that links it is instrumented the same way, and the
# framework's modules compiled into the library are checked along with our own code.
#
# The plug-in formats are shared modules loaded by uninstrumented hosts (and by the framework's
# LV2 metadata helper at build time), so a sanitizer build builds test targets only: see
# scripts/run-sanitizers.sh.

set (ORVANE_SANITIZERS "" CACHE STRING
    "Sanitizers for the plug-in library and everything linking it, as for -fsanitize= (e.g. address,undefined)")

if (ORVANE_SANITIZERS)
    set (orvane_sanitizer_flags "-fsanitize=${ORVANE_SANITIZERS}")

    # Stop at the first report instead of carrying on, and keep frames so the stacks are readable.
    target_compile_options (OrvaneReverb PUBLIC
        ${orvane_sanitizer_flags} -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
    target_link_options (OrvaneReverb PUBLIC ${orvane_sanitizer_flags})
endif()

# The framework's FLAC reader (JUCE 7) scales every decoded sample with a left shift of a signed
# int, negative samples included: undefined in C++17, defined since C++20 as the multiplication it
# is meant to be, and compiled as that by every compiler. Any FLAC file with a negative sample would
# trip the check, so that one check is switched off for that one module of the framework.
function (orvane_allow_signed_shifts_in_audio_formats)
    set_source_files_properties ("${JUCE_MODULES_DIR}/juce_audio_formats/juce_audio_formats.cpp"
        TARGET_DIRECTORY OrvaneReverb PROPERTIES COMPILE_OPTIONS -fno-sanitize=shift-base)
endfunction()

if (ORVANE_SANITIZERS MATCHES "undefined")
    orvane_allow_signed_shifts_in_audio_formats()
endif()
