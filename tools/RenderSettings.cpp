/*
 * Turns the command line's settings into parameter values and a state blob for the processor, and
 * reads the result back as one line of text. resolveSettings collects the preset's values, then
 * each parameter option, checking each option's text against that parameter's type and range.
 * loadStateFile reads a state file and refuses one the plug-in's reader rejects. applySettings
 * restores the state and then sets the values in order, so a later setting overrides an earlier
 * one. settingsSummary reports the values the processor then holds.
 */
#include "RenderSettings.h"

#include "SavedStateReader.h"

#include <limits>

namespace render
{
    namespace
    {
        // The text must be what the parameter takes: on/off for a switch, a number within its range.
        Status checkParameterText (juce::RangedAudioParameter& parameter, const juce::String& id,
                                   const juce::String& rawText)
        {
            // Checks use the trimmed text; messages quote the text exactly as typed.
            const auto text = rawText.trim();

            if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
            {
                // Matched ignoring case after trimming: " Yes " and "ON" pass, "enabled" does not.
                if (! juce::StringArray { "on", "off", "yes", "no", "true", "false", "1", "0" }.contains (
                        text.toLowerCase()))
                    return Status::usage ("--" + id + " takes on or off, not " + rawText.quoted());

                return {};
            }

            double value = 0.0;

            if (! parseNumber (text, value))
                return Status::usage ("--" + id + " takes a number, not " + rawText.quoted());

            const auto& range = parameter.getNormalisableRange();

            // The plain value is checked against the range with both ends included. For a range of
            // 0 to 100, "150" is refused with a message naming the range and the parameter's
            // label.
            if (value < range.start || value > range.end)
            {
                const auto label = parameter.getLabel();
                return Status::usage ("--" + id + " " + text + " is outside its range " + juce::String (range.start)
                                      + " to " + juce::String (range.end)
                                      + (label.isNotEmpty() ? " " + label : juce::String()));
            }

            return {};
        }
    } // namespace

    Status resolveSettings (AudioPluginAudioProcessor& processor, const Options& options,
                            std::vector<ParameterSetting>& settings)
    {
        // On a usage error the vector keeps whatever was added before the failing preset or
        // option.
        settings.clear();

        if (options.presetName.isNotEmpty())
        {
            const auto* preset = findPreset (options.presetName);

            if (preset == nullptr)
                return Status::usage ("unknown preset " + options.presetName.quoted()
                                      + "; the presets are: " + presetNames());

            // Preset values are taken as the preset table gives them, without the text checks
            // applied to options.
            for (const auto& [id, value] : presetParameterValues (*preset))
                settings.push_back ({ id, value });
        }

        for (const auto& [id, rawText] : options.parameterTexts)
        {
            auto* parameter = processor.parameters.getParameter (id);

            // The message uses the option's spelling, so a mistyped option name is shown as typed.
            if (parameter == nullptr)
                return Status::usage ("unknown parameter --" + id);

            if (const auto status = checkParameterText (*parameter, id, rawText); ! status.ok())
                return status;

            // The parameter's own conversion, exactly as a host's text entry: snapped to its step.
            settings.push_back ({ id, parameter->convertFrom0to1 (parameter->getValueForText (rawText.trim())) });
        }

        return {};
    }

    Status loadStateFile (AudioPluginAudioProcessor& processor, const juce::File& file, juce::MemoryBlock& state)
    {
        const auto name = file.getFullPathName().quoted();

        if (! file.existsAsFile())
            return Status::io ("cannot read the state file " + name + ": no such file");

        // A host hands the plug-in at most an int's worth of bytes, so a larger file is no state.
        if (file.getSize() > (juce::int64) std::numeric_limits<int>::max())
            return Status::io (name + " is not a saved " + juce::String (kProductName) + " state: far too large");

        if (! file.loadFileAsData (state))
            return Status::io ("cannot read the state file " + name);

        // The same guarded reader as the plug-in's own restore, so the tool refuses exactly what
        // the plug-in would ignore, before anything is rendered.
        juce::String whyRefused;

        // The size check above keeps the blob's size within int for this call.
        if (! readSavedState (state.getData(), (int) state.getSize(), processor.parameters, &whyRefused).isValid())
            return Status::io (name + " is not a saved " + kProductName + " state: " + whyRefused);

        return {};
    }

    void applySettings (AudioPluginAudioProcessor& processor, const juce::MemoryBlock& state,
                        const std::vector<ParameterSetting>& settings)
    {
        // An empty block means no state file was given, so nothing is restored and only the
        // settings change the processor.
        if (state.getSize() > 0)
            processor.setStateInformation (state.getData(), (int) state.getSize());

        for (const auto& setting : settings)
            setPlainValueNotifyingHost (processor.parameters, setting.parameterId, setting.plainValue);
    }

    juce::String settingsSummary (AudioPluginAudioProcessor& processor, const juce::String& presetName)
    {
        juce::StringArray parts;

        // The preset is named as the table spells it, not as it was typed.
        if (const auto* preset = findPreset (presetName); presetName.isNotEmpty() && preset != nullptr)
            parts.add ("preset " + juce::String (preset->name));

        for (const auto& description : kParameters)
        {
            const auto* id = description.id;
            auto* parameter = processor.parameters.getParameter (id);

            // A switch is named only when it is not as a fresh instance has it.
            if (isSwitch (description)
                && (parameter->getValue() >= kSwitchThreshold) == (description.defaultValue > kSwitchThreshold))
                continue;

            // Each entry is the ID, the value as the parameter shows it and its label if it has
            // one.
            parts.add (juce::String (id) + " " + parameter->getCurrentValueAsText()
                       + (parameter->getLabel().isNotEmpty() ? " " + parameter->getLabel() : juce::String()));
        }

        return parts.joinIntoString (", ");
    }
} // namespace render
