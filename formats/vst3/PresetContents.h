#pragma once

#include "PluginProcessor.h"

#include <juce_core/juce_core.h>

//==============================================================================
// What a factory preset holds once it leaves the editor: the plug-in's saved state with only the
// preset's five values in it.
namespace presets
{
    // The state blob a host hands back to the plug-in to apply the preset. It is the state the
    // processor saves after the preset has been chosen in its editor, less the switches: a restore
    // keeps every parameter the state does not name, so applying the preset leaves them as they are.
    juce::MemoryBlock stateOf (const FactoryPreset& preset);
} // namespace presets
