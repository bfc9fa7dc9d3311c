#pragma once

#include "PluginEditor.h"

#include <juce_core/juce_core.h>

//==============================================================================
// The factory presets as LV2 presets inside the plug-in's bundle. The framework writes the bundle's
// manifest.ttl when the LV2 target is linked; afterwards this adds presets.ttl (one pset:Preset per
// preset: its label, and its state under the key from which the framework's LV2 adapter restores a
// saved state) and lists each preset in the manifest, where hosts look for them.
namespace presets
{
    // The preset's URI: the plug-in's URI, "/presets/" and the name in lower case with dashes
    // ("Dark Ambience" becomes .../presets/dark-ambience). Hosts store it in their sessions.
    juce::String lv2PresetUri (const FactoryPreset& preset);

    // Writes presets.ttl into the bundle and adds the presets to its manifest.ttl, replacing what an
    // earlier run added. Returns an error if the bundle has no manifest or a file cannot be written.
    juce::Result writeLv2Presets (const juce::File& bundle);
} // namespace presets
