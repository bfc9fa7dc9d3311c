#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
// The bundle's Turtle files, written at build time from the port table and the feature lists the
// binaries themselves use (Lv2Ports.h, Lv2Features.h) and from the factory presets, so the
// description a host reads can never drift from the code it describes. The files are also kept
// in formats/lv2/golden, reviewed: a test holds what is written here to them.
namespace lv2turtle
{
    inline constexpr auto kPluginBinary = "OrvaneReverb.so";
    inline constexpr auto kUiBinary = "OrvaneReverb_ui.so";
    inline constexpr auto kManifestFile = "manifest.ttl";
    inline constexpr auto kPluginFile = "OrvaneReverb.ttl";
    inline constexpr auto kPresetsFile = "presets.ttl";

    juce::String manifest();
    juce::String plugin();
    juce::String presets();

    // The shortest decimal that reads back as the same 32-bit float, in plain notation with a
    // decimal point (0.8f is written 0.8, not 0.800000012; 150 as 150.0), so hosts read exactly the
    // values the code has.
    juce::String decimal (float value);

    // Writes manifest.ttl, OrvaneReverb.ttl and presets.ttl into the bundle folder.
    juce::Result writeBundle (const juce::File& bundle);
} // namespace lv2turtle
