# Two libraries: the sound and the screen.
#
# - OrvaneReverb, the audio library: the plug-in's description, the processor and its saved-state
#   reader, with the framework's modules compiled once for everything that links it; also the
#   product's typeface, which the editor and the render tool's plots share. It is the target
#   juce_add_plugin makes; the framework's format wrappers link it.
# - OrvaneReverbEditor, the editor library on top of it: the editor, the look-and-feel and the
#   tail display. The VST3, the Standalone and the LV2 UI link it; it also supplies the
#   processor's createEditor.
#
# Executables pick one of them: what shows a window links OrvaneReverbEditor, what only makes
# sound (the LV2 plug-in binary, the render tool, the preset writer) links OrvaneReverbAudio, which
# adds the processor's "no editor" (formats/sound-only, outside source/: every file of source/
# builds in a project that is not ours, tests/bare-project) to the audio library. Libraries of our own in between (the LV2
# adapter, the render tool's core) link OrvaneReverbCore, the audio library's usage, and leave the
# choice to the executable. The LV2 is our own adapter (formats/lv2), not the framework's client.

set (ORVANE_FORMATS VST3 Standalone)
if (APPLE)
    list (APPEND ORVANE_FORMATS AU)
endif()

# These identify saved projects and automation for good: never change them.
set (ORVANE_MANUFACTURER_CODE Vntk)
set (ORVANE_PLUGIN_CODE Orvr)

juce_add_plugin (OrvaneReverb
    PRODUCT_NAME "${ORVANE_PRODUCT_NAME}"
    COMPANY_NAME "${ORVANE_MAKER_NAME}"
    COMPANY_WEBSITE "${ORVANE_MAKER_WEBSITE}"
    BUNDLE_ID "audio.vantorika.orvanereverb"
    DESCRIPTION "${ORVANE_PRODUCT_SUMMARY}"
    VERSION "${PROJECT_VERSION}"
    PLUGIN_MANUFACTURER_CODE ${ORVANE_MANUFACTURER_CODE}
    PLUGIN_CODE ${ORVANE_PLUGIN_CODE}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE
    VST3_CATEGORIES Fx Reverb
    AU_MAIN_TYPE kAudioUnitType_Effect
    AU_EXPORT_PREFIX OrvaneReverbAU
    ICON_BIG "${CMAKE_CURRENT_SOURCE_DIR}/packaging/audio.vantorika.orvanereverb.svg"
    FORMATS ${ORVANE_FORMATS})

target_sources (OrvaneReverb PRIVATE
    source/PluginDescription.cpp
    source/PluginProcessor.cpp
    source/SavedStateReader.cpp
    source/StereoReverb.cpp
    source/ReverbEngine.cpp
    source/ReverbEngineAvx.cpp
    source/OrvaneFont.cpp
    source/OrvaneFontData.cpp)

target_include_directories (OrvaneReverb PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/source")

# JUCE_MODAL_LOOPS_PERMITTED is for the tests alone: MessageManager::runDispatchLoopUntil, the only
# way to run the message loop for a while and come back (timers, async updates), exists only when
# juce_events is compiled with it, and juce_events is compiled once, into this library that the
# tests share with the formats. The plug-in itself runs no modal loop; the flag only adds the
# modal functions, unused.
target_compile_definitions (OrvaneReverb PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=1)

# JUCE 7 shows its splash screen unless told not to (which its GPL terms allow); JUCE 8 has none,
# and says so in a message for every unit that still passes the flag.
if (JUCE_VERSION VERSION_LESS 8)
    target_compile_definitions (OrvaneReverb PUBLIC JUCE_DISPLAY_SPLASH_SCREEN=0)
endif()

target_link_libraries (OrvaneReverb
    PRIVATE
        juce::juce_audio_utils
        juce::juce_dsp
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# GCC 12 misreads the framework's listener-list iterator as a dangling pointer in every unit that
# includes it; the warning says nothing about our code.
if (CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
    target_compile_options (OrvaneReverb PUBLIC -Wno-dangling-pointer)
endif()

# One sound on every processor, to the last bit: a multiply followed by an add is rounded twice, as
# written, never fused into one multiply-add (which ARM64 compilers do by default). x86-64 compilers
# fuse nothing without -mfma, which we never pass, so there the flag would change no instruction:
# it is left out, which keeps every object already compiled for x86-64 valid in the compiler cache.
# PUBLIC, so that every format, tool and test computes as the plug-in does.
if (NOT MSVC AND NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86)$")
    target_compile_options (OrvaneReverb PUBLIC -ffp-contract=off)
endif()

# The framework's vector operations (juce::FloatVectorOperations) take their NEON code on ARM only
# when __ARM_NEON__ is defined, which 64-bit ARM compilers do not define (they define __ARM_NEON),
# so they would run their plain loops there. NEON on 64-bit ARM rounds each element as the plain
# code does (the same IEEE operations, under the same FPCR flush-to-zero), so the sound stays the
# same to the bit. PUBLIC: the header's inline functions must see the same choice everywhere.
if (CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
    target_compile_definitions (OrvaneReverb PUBLIC JUCE_USE_ARM_NEON=1)
endif()

# On Linux the Standalone app offers JACK next to ALSA. The framework loads libjack when the app
# starts, so a machine without JACK still runs it; only the build needs the JACK headers.
if (CMAKE_SYSTEM_NAME STREQUAL "Linux")
    find_path (ORVANE_JACK_INCLUDE_DIR jack/jack.h REQUIRED)
    target_include_directories (OrvaneReverb PRIVATE "${ORVANE_JACK_INCLUDE_DIR}")
    target_compile_definitions (OrvaneReverb PUBLIC JUCE_JACK=1)
endif()

# Debian's JUCE leaves out its bundled codecs and image libraries; link the system ones. For
# Windows they are the static libraries that scripts/windows-deps.sh builds (pkg-config looks only
# there, see the toolchain file); Ogg Vorbis, which nothing of ours reads or writes, is left out.
if (ORVANE_USES_SYSTEM_JUCE)
    find_package (PkgConfig REQUIRED)
    if (WIN32)
        pkg_check_modules (ORVANE_SYSTEM_LIBS REQUIRED IMPORTED_TARGET flac libpng libjpeg zlib)
        # With the libraries, so that everything compiling the framework's modules against them
        # (the framework host check too) agrees: static FLAC, no Ogg Vorbis.
        set_property (TARGET PkgConfig::ORVANE_SYSTEM_LIBS APPEND PROPERTY
            INTERFACE_COMPILE_DEFINITIONS JUCE_USE_OGGVORBIS=0 FLAC__NO_DLL)
        # libFLAC builds with the stack protector by default; its runtime is GCC's libssp.
        set_property (TARGET PkgConfig::ORVANE_SYSTEM_LIBS APPEND PROPERTY INTERFACE_LINK_LIBRARIES ssp)
    else()
        pkg_check_modules (ORVANE_SYSTEM_LIBS REQUIRED IMPORTED_TARGET
            flac vorbis vorbisfile vorbisenc ogg libpng libjpeg zlib)
    endif()
    target_link_libraries (OrvaneReverb PUBLIC PkgConfig::ORVANE_SYSTEM_LIBS)
endif()


# In the framework's JUCE 7 the processor module needs the GUI modules (an AudioProcessor can own
# an editor), so their code is in the audio library too. Each function in its own section lets a
# binary that never shows a window (the LV2 plug-in binary) drop all of it when it links.
if (NOT MSVC)
    target_compile_options (OrvaneReverb PRIVATE -ffunction-sections -fdata-sections)
endif()

# The audio library's usage: its include folders and the framework configuration it was compiled
# with, so that everything linking it is compiled against the same framework headers and settings.
add_library (OrvaneReverbCore INTERFACE)
target_link_libraries (OrvaneReverbCore INTERFACE OrvaneReverb)
target_include_directories (OrvaneReverbCore INTERFACE
    $<TARGET_PROPERTY:OrvaneReverb,INCLUDE_DIRECTORIES>)
target_compile_definitions (OrvaneReverbCore INTERFACE
    $<TARGET_PROPERTY:OrvaneReverb,COMPILE_DEFINITIONS>)

# The sound alone: binaries linking this have a processor without an editor. Both this and the
# editor library are object libraries: the processor in the audio library's archive needs their
# createEditor, and an archive member is only taken when something before it in the link asks for
# it, so their objects go into each executable directly, whatever the link order.
add_library (OrvaneReverbAudio OBJECT formats/sound-only/PluginProcessorWithoutEditor.cpp)
target_link_libraries (OrvaneReverbAudio PUBLIC OrvaneReverbCore)

add_library (OrvaneReverbEditor OBJECT
    source/PluginEditor.cpp
    source/OwnedEditor.cpp
    source/LevelMeter.cpp
    source/EditorScale.cpp
    source/DesktopScale.cpp
    source/OrvaneLookAndFeel.cpp
    source/ReverbTailVisualizer.cpp)
target_link_libraries (OrvaneReverbEditor PUBLIC OrvaneReverbCore)
set_target_properties (OrvaneReverbAudio OrvaneReverbEditor PROPERTIES POSITION_INDEPENDENT_CODE ON)

# Objects only, not the usage: the framework's wrappers are compiled with their own plug-in
# definitions (which format they build), which the audio library's usage would contradict.
foreach (format IN LISTS ORVANE_FORMATS)
    target_sources (OrvaneReverb_${format} PRIVATE $<TARGET_OBJECTS:OrvaneReverbEditor>)
endforeach()

# orvane_add_windows_version (<target> <description> <file name> <VFT_APP|VFT_DLL>): gives a Windows
# file its version information and the product's icon.
function (orvane_add_windows_version target description file_name file_type)
    if (NOT WIN32)
        return()
    endif()
    set (ORVANE_WINDOWS_ICON "${PROJECT_BINARY_DIR}/OrvaneReverb_artefacts/JuceLibraryCode/icon.ico")
    set (ORVANE_RC_DESCRIPTION "${description}")
    set (ORVANE_RC_NAME "${target}")
    set (ORVANE_RC_FILENAME "${file_name}")
    set (ORVANE_RC_FILETYPE "${file_type}")
    configure_file ("${PROJECT_SOURCE_DIR}/packaging/windows/version.rc.in" "${target}-version.rc" @ONLY)
    target_sources (${target} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc")
endfunction()

orvane_add_windows_version (OrvaneReverb_VST3 "OrvaneReverb VST3 plug-in" OrvaneReverb.vst3 VFT_DLL)

# The Standalone's version information is ours too: the framework's own lacks the copyright and
# the original file name that the other two Windows files carry, so it is left out for this one.
if (WIN32)
    get_target_property (orvane_standalone_sources OrvaneReverb_Standalone SOURCES)
    list (FILTER orvane_standalone_sources EXCLUDE REGEX "/resources\\.rc$")
    set_property (TARGET OrvaneReverb_Standalone PROPERTY SOURCES ${orvane_standalone_sources})
    orvane_add_windows_version (OrvaneReverb_Standalone "OrvaneReverb" OrvaneReverb.exe VFT_APP)
endif()
