/*
 * Turns each factory preset into data other tools can use: stateOf builds the saved state a fresh
 * processor produces after the preset is applied, then keeps only the entries for parameters the
 * preset sets. writeTable writes every preset's name and plain parameter values as one JSON array.
 */
#include "PresetContents.h"

#include <algorithm>

namespace presets
{
    namespace
    {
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

        // The next sibling is read before any removal, because removeChildElement with true
        // deletes the element and it could not be followed afterwards.
        for (auto* element = xml->getFirstChildElement(); element != nullptr;)
        {
            auto* next = element->getNextElement();

            // Every child whose id is not among the preset's parameters is dropped, so loading
            // this state leaves the other parameters as they are.
            if (! setsParameter (preset, element->getStringAttribute ("id")))
                xml->removeChildElement (element, true);

            element = next;
        }

        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (*xml, state);
        return state;
    }

    bool writeTable (const juce::File& file)
    {
        juce::Array<juce::var> table;

        for (const auto& preset : kPresets)
        {
            auto values = std::make_unique<juce::DynamicObject>();

            for (const auto& [parameterId, plainValue] : presetParameterValues (preset))
                values->setProperty (parameterId, plainValue);

            auto entry = std::make_unique<juce::DynamicObject>();
            entry->setProperty ("name", preset.name);
            entry->setProperty ("values", values.release());
            table.add (entry.release());
        }

        // Returns false when the file cannot be written.
        return file.replaceWithText (juce::JSON::toString (table) + "\n", false, false, "\n");
    }
} // namespace presets
