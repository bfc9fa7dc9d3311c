/*
 * Turns the parameter and preset tables into working objects and text. makeParameter builds each
 * host parameter from a table row, and the JSON helpers turn rows and presets into var trees for
 * describePluginAsJson. Both of the setters share one conversion from plain to normalised values,
 * so presets go through the same path as any single value.
 */
#include "PluginDescription.h"

namespace
{
    // Every parameter stays at version 1: hosts key automation on the ID and this version together.
    constexpr int kParameterVersion = 1;

    std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterDescription& description)
    {
        // The ID and version together make the key that hosts store.
        const juce::ParameterID id { description.id, kParameterVersion };

        // Switches become bool parameters; the plain default is compared with kSwitchThreshold, so
        // Active's 1.0 starts on and Freeze's 0.0 starts off.
        if (description.kind == ParameterKind::toggle)
            return std::make_unique<juce::AudioParameterBool> (id, description.name,
                                                               description.defaultValue > kSwitchThreshold);

        juce::AudioParameterFloatAttributes attributes;

        // A unitless parameter gets no label at all, rather than an empty one.
        if (description.unit != ParameterUnit::none)
            attributes = attributes.withLabel (unitLabel (description.unit));

        return std::make_unique<juce::AudioParameterFloat> (
            id, description.name,
            juce::NormalisableRange<float> (description.minimum, description.maximum, description.step,
                                            description.skew),
            description.defaultValue, attributes);
    }

    juce::var parameterAsJson (const ParameterDescription& description)
    {
        auto entry = std::make_unique<juce::DynamicObject>();
        entry->setProperty ("id", description.id);
        entry->setProperty ("name", description.name);
        // The JSON gets its kind as text, and its unit as text that is empty when there is none,
        // so every entry has the same keys.
        entry->setProperty ("kind", description.kind == ParameterKind::toggle ? "toggle" : "continuous");
        entry->setProperty ("minimum", description.minimum);
        entry->setProperty ("maximum", description.maximum);
        entry->setProperty ("step", description.step);
        entry->setProperty ("skew", description.skew);
        entry->setProperty ("default", description.defaultValue);
        entry->setProperty ("unit", unitLabel (description.unit));
        entry->setProperty ("lv2_symbol", description.lv2Symbol);
        // The var takes a reference to the released object and keeps it alive.
        return entry.release();
    }

    juce::var presetAsJson (const FactoryPreset& preset)
    {
        auto values = std::make_unique<juce::DynamicObject>();

        // Only the values the preset sets, in its order; the unused slots after its last value are
        // left out.
        for (const auto& [parameterId, plainValue] : presetParameterValues (preset))
            values->setProperty (parameterId, plainValue);

        auto entry = std::make_unique<juce::DynamicObject>();
        entry->setProperty ("name", preset.name);
        entry->setProperty ("values", values.release());
        return entry.release();
    }
} // namespace

void setPlainValueNotifyingHost (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterId,
                                 float plainValue)
{
    auto* parameter = parameters.getParameter (parameterId);
    jassert (parameter != nullptr);
    // The ID must be registered; the range converts plain to normalised, so with the pre-delay's
    // skew 26.5 ms becomes (26.5 / 150)^0.4, about 0.5, while a linear 0.3 stays 0.3.
    parameter->setValueNotifyingHost (parameters.getParameterRange (parameterId).convertTo0to1 (plainValue));
}

void applyFactoryPreset (juce::AudioProcessorValueTreeState& parameters, const FactoryPreset& preset)
{
    for (const auto& [parameterId, plainValue] : presetParameterValues (preset))
        setPlainValueNotifyingHost (parameters, parameterId, plainValue);
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayoutFromDescription()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Table order becomes the parameter indices that hosts see.
    for (const auto& description : kParameters)
        layout.add (makeParameter (description));

    return layout;
}

juce::String describePluginAsJson()
{
    juce::Array<juce::var> parameters;
    for (const auto& description : kParameters)
        parameters.add (parameterAsJson (description));

    juce::Array<juce::var> presets;
    for (const auto& preset : kPresets)
        presets.add (presetAsJson (preset));

    auto description = std::make_unique<juce::DynamicObject>();
    description->setProperty ("parameters", parameters);
    description->setProperty ("presets", presets);
    // The JSON text ends with a newline.
    return juce::JSON::toString (juce::var (description.release())) + "\n";
}
