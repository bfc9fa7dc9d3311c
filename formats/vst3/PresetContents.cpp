/*
 * Turns a factory preset into the state blob a host restores. A fresh processor takes the preset
 * and saves its whole state, every child element whose id the preset does not set is dropped, and
 * the rest is packed back into binary.
 */
#include "PresetContents.h"

#include <algorithm>

namespace presets
{
    namespace
    {
        // Rebuilds the preset's value list on every call, so checking each child element costs a
        // full scan.
        bool setsParameter (const FactoryPreset& preset, const juce::String& parameterId)
        {
            const auto values = presetParameterValues (preset);
            return std::any_of (values.begin(), values.end(),
                                [&parameterId] (const auto& value) { return parameterId == value.parameterId; });
        }
    } // namespace

    juce::MemoryBlock stateOf (const FactoryPreset& preset)
    {
        AudioPluginAudioProcessor processor;
        applyFactoryPreset (processor.parameters, preset);

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        jassert (xml != nullptr);

        for (auto* element = xml->getFirstChildElement(); element != nullptr;)
        {
            // The next sibling is read before a possible removal, because removing with true
            // deletes the element and its link along with it.
            auto* next = element->getNextElement();

            if (! setsParameter (preset, element->getStringAttribute ("id")))
                xml->removeChildElement (element, true);

            element = next;
        }

        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (*xml, state);
        return state;
    }
} // namespace presets
