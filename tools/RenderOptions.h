#pragma once

#include "PluginProcessor.h"
#include "RenderLoop.h"
#include "RenderStatus.h"
#include "TestSignals.h"

#include <array>
#include <utility>
#include <vector>

//==============================================================================
// orvane-render's command line: the options and what they hold, their checks (a bad option is a
// usage error that names it), the usage text and the factory presets as the options name them.
namespace render
{
    // Every parameter has an option of its own (--pre_delay ...), listed in the description's order.
    inline constexpr std::array<const char*, kParameters.size()> kParameterIds = []
    {
        std::array<const char*, kParameters.size()> ids {};

        for (std::size_t index = 0; index < ids.size(); ++index)
            ids[index] = kParameters[index].id;

        return ids;
    }();

    struct Options
    {
        juce::String inputPath, outputPath;
        SynthKind synth = SynthKind::none;
        double synthSampleRate = 48000.0;
        int synthChannels = 2;

        // Parameter options as given, in command-line order: (ID, text).
        std::vector<std::pair<juce::String, juce::String>> parameterTexts;
        juce::String presetName;
        juce::String statePath;
        int blockSize = 512;
        TailLength tail;
        juce::String plotPath;
        int bitDepth = 0; // 0: the output format's default (32-bit float WAV, 24-bit FLAC)
        bool force = false;
        bool listPresets = false;
        bool showHelp = false;
    };

    Status parseArguments (const juce::StringArray& args, Options& options);

    // Both list the parameters and presets of the plug-in's description.
    juce::String usageText();
    juce::String presetListText();

    // A plain number as typed: no unit, nothing after it, finite.
    bool parseNumber (const juce::String& text, double& value);

    // Preset names match ignoring case, spaces, dashes and underscores ("dark-ambience").
    const FactoryPreset* findPreset (const juce::String& name);

    // All preset names, for messages: "Small Room, Hall, ...".
    juce::String presetNames();
} // namespace render
