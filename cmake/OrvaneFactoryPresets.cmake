# orvane-presets writes the editor's factory presets out for hosts that browse presets themselves:
# as VST3 preset files into ORVANE_VST3_PRESETS_DIR, with a table of every preset's values that the
# host checks compare applied presets with. (The LV2 bundle's presets are written with its Turtle
# files: formats/lv2.) It is part of the plug-in's build, whether or not the tools are built.
add_executable (orvane-presets
    tools/presets/GeneratePresets.cpp
    tools/presets/PresetContents.cpp
    tools/presets/Vst3Presets.cpp)
target_link_libraries (orvane-presets PRIVATE OrvaneReverbCore)

# VST3: one .vstpreset per preset, in a folder of their own that the install rules copy to the
# per-user VST3 preset folder. The table of every preset's values, written alongside, is what the
# host checks compare the applied presets with; it also stands for the folder as the command's output.
set (ORVANE_PRESETS_DIR "${CMAKE_BINARY_DIR}/presets" CACHE INTERNAL "Generated factory presets")
set (ORVANE_VST3_PRESETS_DIR "${ORVANE_PRESETS_DIR}/vst3" CACHE INTERNAL "Generated .vstpreset files")
set (ORVANE_PRESET_TABLE "${ORVANE_PRESETS_DIR}/factory-presets.json" CACHE INTERNAL "Factory presets' values")

add_custom_command (OUTPUT "${ORVANE_PRESET_TABLE}"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${ORVANE_VST3_PRESETS_DIR}"
    COMMAND orvane-presets vst3 "${ORVANE_VST3_PRESETS_DIR}"
    COMMAND orvane-presets table "${ORVANE_PRESET_TABLE}"
    DEPENDS orvane-presets
    COMMENT "Writing the factory presets as VST3 preset files"
    VERBATIM)
add_custom_target (OrvaneReverb_VST3_Presets ALL DEPENDS "${ORVANE_PRESET_TABLE}")
