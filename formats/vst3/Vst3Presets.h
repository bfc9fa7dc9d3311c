#pragma once

#include "PluginProcessor.h"

#include <juce_core/juce_core.h>

//==============================================================================
// The factory presets as VST 3 preset files (.vstpreset), one per preset, named after it. A file
// holds a header with the class ID of the plug-in's audio component, the component state (the
// preset's state blob), an XML meta-information chunk with the names, and the list of chunks.
namespace presets
{
    // The class ID of the plug-in's audio component as the framework's VST3 adapter declares it, in
    // the 32 upper-case hex digits a preset file's header carries.
    juce::String vst3ClassId();

    // The whole preset file, ready to be written.
    juce::MemoryBlock vst3PresetFile (const FactoryPreset& preset);

    // Writes "<name>.vstpreset" for every preset into the folder, creating it if needed.
    juce::Result writeVst3Presets (const juce::File& folder);
} // namespace presets
