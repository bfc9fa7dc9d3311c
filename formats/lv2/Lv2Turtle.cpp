#include "Lv2Turtle.h"

#include "Lv2Ports.h"
#include "PluginDescription.h"
#include "PluginProcessor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace lv2turtle
{
    namespace
    {
        constexpr auto kPrefixes = "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
                                   "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
                                   "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                                   "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
                                   "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                   "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
                                   "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
                                   "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
                                   "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                   "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                   "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                   "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
                                   "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                                   "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n";

        // The parameter label the processor gives its millisecond parameter.
        constexpr auto kMillisecondsLabel = "ms";

        // The output level ports' range: a peak gain, full scale at 1 (it can go above).
        constexpr float kLevelMaximum = 1.0f;

        // LV2 versions: an even minor version marks a release.
        constexpr int kMinorVersion = 2;
        constexpr int kMicroVersion = 0;

        juce::String quoted (const juce::String& text)
        {
            return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
        }

        juce::String uriRef (const juce::String& uri)
        {
            return "<" + uri + ">";
        }

        juce::String presetUri (const FactoryPreset& preset)
        {
            const auto slug = juce::String (preset.name).toLowerCase().trim().replaceCharacter (' ', '-');
            return juce::String (lv2ports::kPluginUri) + "/presets/" + slug;
        }

        juce::String groupUri (bool isInput)
        {
            return juce::String (lv2ports::kPluginUri) + (isInput ? "#input" : "#output");
        }

        // Channel 1 is the left side of the stereo pair, channel 2 the right.
        juce::String audioPort (uint32_t index, bool isInput, int channel)
        {
            const auto direction = isInput ? "in" : "out";
            juce::String ttl;
            ttl << "\t[\n"
                << "\t\ta lv2:AudioPort , " << (isInput ? "lv2:InputPort" : "lv2:OutputPort") << " ;\n"
                << "\t\tlv2:index " << (int) index << " ;\n"
                << "\t\tlv2:symbol \"audio_" << direction << "_" << channel << "\" ;\n"
                << "\t\tlv2:name \"Audio " << (isInput ? "In " : "Out ") << channel << "\" ;\n"
                << "\t\tpg:group " << uriRef (groupUri (isInput)) << " ;\n"
                << "\t\tlv2:designation " << (channel == 1 ? "pg:left" : "pg:right") << " ;\n"
                << "\t]";
            return ttl;
        }

        juce::String portGroup (bool isInput)
        {
            const auto name = isInput ? "Input" : "Output";
            return uriRef (groupUri (isInput)) + "\n\ta pg:StereoGroup , "
                   + (isInput ? "pg:InputGroup" : "pg:OutputGroup") + " ;\n\tlv2:name " + quoted (name)
                   + " ;\n\tlv2:symbol " + quoted (juce::String (name).toLowerCase()) + " .\n\n";
        }

        juce::String parameterPort (const juce::RangedAudioParameter& parameter, uint32_t index)
        {
            const auto& range = parameter.getNormalisableRange();
            const auto isSwitch = parameter.isBoolean();

            juce::String ttl;
            ttl << "\t[\n"
                << "\t\ta lv2:ControlPort , lv2:InputPort ;\n"
                << "\t\tlv2:index " << (int) index << " ;\n"
                << "\t\tlv2:symbol " << quoted (parameter.paramID) << " ;\n"
                << "\t\tlv2:name " << quoted (parameter.getName (1024)) << " ;\n"
                << "\t\tlv2:default " << decimal (parameter.convertFrom0to1 (parameter.getDefaultValue())) << " ;\n"
                << "\t\tlv2:minimum " << decimal (range.start) << " ;\n"
                << "\t\tlv2:maximum " << decimal (range.end) << " ;\n";

            if (isSwitch)
                ttl << "\t\tlv2:portProperty lv2:toggled ;\n";
            else if (range.interval > 0.0f)
                ttl << "\t\tpprops:rangeSteps " << (int) std::lround ((range.end - range.start) / range.interval) + 1
                    << " ;\n";

            if (parameter.getLabel() == kMillisecondsLabel)
                ttl << "\t\tunits:unit units:ms ;\n";

            return ttl + "\t]";
        }

        juce::String levelPort (uint32_t index, const char* symbol, const char* name)
        {
            juce::String ttl;
            ttl << "\t[\n"
                << "\t\ta lv2:ControlPort , lv2:OutputPort ;\n"
                << "\t\tlv2:index " << (int) index << " ;\n"
                << "\t\tlv2:symbol " << quoted (symbol) << " ;\n"
                << "\t\tlv2:name " << quoted (name) << " ;\n"
                << "\t\tlv2:default 0.0 ;\n"
                << "\t\tlv2:minimum 0.0 ;\n"
                << "\t\tlv2:maximum " << decimal (kLevelMaximum) << " ;\n"
                << "\t]";
            return ttl;
        }

        juce::String ports()
        {
            juce::StringArray entries;

            for (int channel = 0; channel < (int) lv2ports::kNumAudioChannels; ++channel)
                entries.add (audioPort (lv2ports::kAudioIn + (uint32_t) channel, true, channel + 1));

            for (int channel = 0; channel < (int) lv2ports::kNumAudioChannels; ++channel)
                entries.add (audioPort (lv2ports::kAudioOut + (uint32_t) channel, false, channel + 1));

            AudioPluginAudioProcessor processor;
            const auto& parameters = processor.getParameters();
            jassert (parameters.size() == (int) lv2ports::kNumParameters);

            for (int index = 0; index < parameters.size(); ++index)
                entries.add (parameterPort (*dynamic_cast<juce::RangedAudioParameter*> (parameters[index]),
                                            lv2ports::portOfParameter (index)));

            entries.add (levelPort (lv2ports::kLevelLeft, lv2ports::kLevelLeftSymbol, "Output Level Left"));
            entries.add (levelPort (lv2ports::kLevelRight, lv2ports::kLevelRightSymbol, "Output Level Right"));
            return entries.joinIntoString (" , ");
        }

        juce::String levelNotification (const char* symbol)
        {
            return juce::String ("\t[\n\t\tui:plugin ") + uriRef (lv2ports::kPluginUri)
                   + " ;\n"
                     "\t\tlv2:symbol "
                   + quoted (symbol)
                   + " ;\n"
                     "\t\tui:protocol ui:floatProtocol ;\n"
                     "\t]";
        }

        juce::String presetEntry (const FactoryPreset& preset)
        {
            return "\n" + uriRef (presetUri (preset))
                   + "\n"
                     "\ta pset:Preset ;\n"
                     "\tlv2:appliesTo "
                   + uriRef (lv2ports::kPluginUri) + " ;\n";
        }
    } // namespace

    juce::String decimal (float value)
    {
        jassert (std::isfinite (value));
        constexpr int kMaxDecimals = 12;
        char text[64] {};

        for (int decimals = 1; decimals <= kMaxDecimals; ++decimals)
        {
            std::snprintf (text, sizeof (text), "%.*f", decimals, (double) value);

            if (std::strtof (text, nullptr) == value)
                break;
        }

        return text;
    }

    juce::String manifest()
    {
        const auto plugin = uriRef (lv2ports::kPluginUri);
        juce::String ttl;
        ttl << kPrefixes << "\n"
            << plugin << "\n\ta lv2:Plugin ;\n\tlv2:binary <" << kPluginBinary << "> ;\n"
            << "\trdfs:seeAlso <" << kPluginFile << "> .\n\n"
            << uriRef (lv2ports::kUiUri) << "\n\ta ui:X11UI ;\n\tui:binary <" << kUiBinary << "> ;\n"
            << "\trdfs:seeAlso <" << kPluginFile << "> .\n";

        for (const auto& preset : kPresets)
            ttl << presetEntry (preset) << "\trdfs:seeAlso <" << kPresetsFile << "> .\n";

        return ttl;
    }

    juce::String plugin()
    {
        juce::String ttl;
        ttl << kPrefixes << "\n"
            << portGroup (true) << portGroup (false) << uriRef (lv2ports::kPluginUri) << "\n"
            << "\ta lv2:Plugin , lv2:ReverbPlugin , doap:Project ;\n"
            << "\tdoap:name \"OrvaneReverb\" ;\n"
            << "\tdoap:license <http://opensource.org/licenses/GPL-3.0> ;\n"
            << "\tdoap:maintainer [\n\t\tfoaf:name \"Vantorika\" ;\n\t\tfoaf:homepage <https://vantorika.audio> ;\n\t] "
               ";\n"
            << "\trdfs:comment \"Stereo algorithmic reverb\" ;\n"
            << "\tlv2:minorVersion " << kMinorVersion << " ;\n"
            << "\tlv2:microVersion " << kMicroVersion << " ;\n"
            << "\tlv2:optionalFeature lv2:hardRTCapable , bufsz:boundedBlockLength , opts:options , urid:map ;\n"
            << "\topts:supportedOption bufsz:maxBlockLength , bufsz:nominalBlockLength ;\n"
            << "\tlv2:extensionData state:interface ;\n"
            << "\tui:ui " << uriRef (lv2ports::kUiUri) << " ;\n"
            << "\tlv2:port\n"
            << ports() << " .\n\n"
            << uriRef (lv2ports::kUiUri) << "\n"
            << "\ta ui:X11UI ;\n"
            << "\tlv2:requiredFeature ui:idleInterface , ui:parent ;\n"
            << "\tlv2:optionalFeature ui:resize , ui:touch , ui:noUserResize , urid:map ;\n"
            << "\tlv2:extensionData ui:idleInterface ;\n"
            << "\tui:portNotification\n"
            << levelNotification (lv2ports::kLevelLeftSymbol) << " , "
            << levelNotification (lv2ports::kLevelRightSymbol) << " .\n";

        return ttl;
    }

    juce::String presets()
    {
        juce::String ttl;
        ttl << kPrefixes;

        // The five continuous values only: a preset never touches ON, FREEZE or MONO.
        for (const auto& preset : kPresets)
        {
            juce::StringArray values;

            for (const auto& [parameterId, plainValue] : presetParameterValues (preset))
                values.add ("\t\tlv2:symbol " + quoted (parameterId) + " ;\n\t\tpset:value " + decimal (plainValue)
                            + " ;\n");

            ttl << presetEntry (preset) << "\trdfs:label " << quoted (preset.name) << " ;\n"
                << "\tlv2:port [\n"
                << values.joinIntoString ("\t] , [\n") << "\t] .\n";
        }

        return ttl;
    }

    juce::Result writeBundle (const juce::File& bundle)
    {
        if (! bundle.createDirectory())
            return juce::Result::fail ("cannot create " + bundle.getFullPathName());

        const std::pair<const char*, juce::String> files[] { { kManifestFile, manifest() },
                                                             { kPluginFile, plugin() },
                                                             { kPresetsFile, presets() } };

        for (const auto& [name, text] : files)
            if (! bundle.getChildFile (name).replaceWithText (text, false, false, "\n"))
                return juce::Result::fail ("cannot write " + bundle.getChildFile (name).getFullPathName());

        return juce::Result::ok();
    }
} // namespace lv2turtle
