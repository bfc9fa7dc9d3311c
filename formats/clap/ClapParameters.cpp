/*
 * Builds what a CLAP host asks about each parameter, taking the data from kParameters and the
 * processor's parameter objects. infoOf fills in one parameter's host description. textOf and
 * valueOf convert between a plain value and display text. They go through the parameter's
 * normalised value, and they add or strip its unit label.
 */
#include "ClapParameters.h"

#include <cmath>
#include <cstring>

namespace clapparams
{
    namespace
    {
        void copyText (char* destination, std::size_t capacity, const char* text)
        {
            // Copies at most capacity - 1 characters and then writes the terminator into the last
            // slot, so a longer text is cut rather than left unterminated. For example, with
            // capacity 8 only the first 7 characters are kept.
            std::strncpy (destination, text, capacity - 1);
            destination[capacity - 1] = '\0';
        }
    } // namespace

    clap_param_info_t infoOf (std::size_t index)
    {
        const auto& description = kParameters[index];

        clap_param_info_t info {};
        // The same index works in kClapIds because the header's static_assert keeps that table in
        // kParameters' order.
        info.id = kClapIds[index].clapId;
        info.flags = CLAP_PARAM_IS_AUTOMATABLE;

        // Toggles are stepped, so hosts offer them only whole values.
        if (description.kind == ParameterKind::toggle)
            info.flags |= CLAP_PARAM_IS_STEPPED;

        info.cookie = nullptr;
        copyText (info.name, sizeof (info.name), description.name);
        copyText (info.module, sizeof (info.module), "");
        info.min_value = description.minimum;
        info.max_value = description.maximum;
        info.default_value = description.defaultValue;
        return info;
    }

    juce::String textOf (const juce::RangedAudioParameter& parameter, double plainValue)
    {
        // getText takes the normalised value. A maximum length of 0 places no limit on the text.
        const auto normalised = parameter.convertTo0to1 ((float) plainValue);
        const auto text = parameter.getText (normalised, 0);
        const auto unit = parameter.getLabel();
        // For example, text "250" with unit "ms" becomes "250 ms".
        return unit.isEmpty() ? text : text + " " + unit;
    }

    std::optional<double> valueOf (const juce::RangedAudioParameter& parameter, const juce::String& text)
    {
        auto trimmed = text.trim();
        const auto unit = parameter.getLabel();

        // Matches the unit regardless of case, so "250 MS" becomes "250". Text without the unit
        // passes through unchanged.
        if (unit.isNotEmpty() && trimmed.endsWithIgnoreCase (unit))
            trimmed = trimmed.dropLastCharacters (unit.length()).trimEnd();

        // Empty text, or text that was only the unit, reads as no value.
        if (trimmed.isEmpty())
            return std::nullopt;

        // getValueForText gives a normalised value. Converting it back clamps and snaps the result
        // as every other setter does.
        const auto plainValue = parameter.convertFrom0to1 (parameter.getValueForText (trimmed));

        if (! std::isfinite (plainValue))
            return std::nullopt;

        return (double) plainValue;
    }
} // namespace clapparams
