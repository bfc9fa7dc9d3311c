#pragma once

#include "DecayAnalysis.h"

#include <juce_graphics/juce_graphics.h>

//==============================================================================
// A picture of a render: input and output levels in dB over time, where the input ends, and the
// fitted decay with its RT60, under a title and a line of settings.
namespace render
{
    juce::Image drawPlot (const Analysis& analysis, const std::optional<DecayFit>& decay, const juce::String& title,
                          const juce::String& settingsLine);
} // namespace render
