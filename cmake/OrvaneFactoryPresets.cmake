# orvane-presets writes the factory presets out for hosts that browse presets themselves, as VST3
# preset files into ORVANE_VST3_PRESETS_DIR, and the plug-in's description (parameters and presets)
# as JSON for the host checks, which compare what hosts show and apply with it. (The LV2 bundle's
# presets are written with its Turtle files: formats/lv2.) It is part of the plug-in's build,
# whether or not the tools are built.
add_executable (orvane-presets
    tools/presets/GeneratePresets.cpp
    tools/presets/PresetContents.cpp
    tools/presets/Vst3Presets.cpp)
target_link_libraries (orvane-presets PRIVATE OrvaneReverbAudio)

# VST3: one .vstpreset per preset, in a folder of their own that the install rules copy to the
# per-user VST3 preset folder. The description, written alongside, also stands for the folder as
# the command's output.
set (ORVANE_PRESETS_DIR "${CMAKE_BINARY_DIR}/presets" CACHE INTERNAL "Generated factory presets")
set (ORVANE_VST3_PRESETS_DIR "${ORVANE_PRESETS_DIR}/vst3" CACHE INTERNAL "Generated .vstpreset files")
set (ORVANE_DESCRIPTION_JSON "${CMAKE_BINARY_DIR}/OrvaneReverb-description.json" CACHE INTERNAL
    "The plug-in's parameters and factory presets, for the host checks")

add_custom_command (OUTPUT "${ORVANE_DESCRIPTION_JSON}"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${ORVANE_VST3_PRESETS_DIR}"
    COMMAND orvane-presets vst3 "${ORVANE_VST3_PRESETS_DIR}"
    COMMAND orvane-presets description "${ORVANE_DESCRIPTION_JSON}"
    DEPENDS orvane-presets
    COMMENT "Writing the factory presets as VST3 preset files"
    VERBATIM)
add_custom_target (OrvaneReverb_VST3_Presets ALL DEPENDS "${ORVANE_DESCRIPTION_JSON}")
