#pragma once

#include "RenderOptions.h"

#include <vector>

//==============================================================================
// The processor set up from the command line: a saved state, a factory preset and the parameter
// options, checked against the processor's own parameters and converted the way a host would.
namespace render
{
    // A parameter value to set: the plain value, as a host shows it, already checked and snapped.
    struct ParameterSetting
    {
        juce::String parameterId;
        float plainValue = 0.0f;
    };

    // Checks the preset and the parameter options against the processor's own parameters and
    // converts them with the parameters' own text conversion: preset values first, then each
    // parameter option, so an option given on the command line overrides the preset.
    Status resolveSettings (AudioPluginAudioProcessor& processor, const Options& options,
                            std::vector<ParameterSetting>& settings);

    // A state blob as saved by a host, read by the plug-in's own guarded reader; refused, with the
    // reason, when the plug-in would ignore it.
    Status loadStateFile (AudioPluginAudioProcessor& processor, const juce::File& file, juce::MemoryBlock& state);

    // The saved state first, then the resolved settings.
    void applySettings (AudioPluginAudioProcessor& processor, const juce::MemoryBlock& state,
                        const std::vector<ParameterSetting>& settings);

    // One line for the plot: the preset and each value as the host shows it; the switches only
    // where they differ from how the plug-in normally runs.
    juce::String settingsSummary (AudioPluginAudioProcessor& processor, const juce::String& presetName);
} // namespace render
