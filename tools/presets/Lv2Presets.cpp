#include "Lv2Presets.h"

#include "PresetContents.h"

namespace presets
{
    namespace
    {
        // The framework's LV2 adapter keys these on the plug-in's URI. It stores the state blob
        // under StateString as a string of the framework's base-64 text, and restores from it any
        // state that does not name one of its programs.
        const juce::String kPluginUri = JucePlugin_LV2URI;
        const juce::String kStateStringKey = kPluginUri + ":StateString";

        constexpr auto kPresetsFileName = "presets.ttl";

        // Everything from this line on in the manifest was added by us, and is replaced on every run.
        constexpr auto kManifestMarker = "# Factory presets of the plug-in, listed after the framework's entries.";

        juce::String turtleString (const juce::String& text)
        {
            return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
        }

        constexpr auto kPrefixes = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                   "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                   "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                                   "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                   "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n";

        // A preset's subject and the statements that make it one of the plug-in's presets; the
        // caller adds the rest and the closing full stop.
        juce::String presetStatements (const FactoryPreset& preset)
        {
            return "\n<" + lv2PresetUri (preset) + ">\n"
                   "\ta pset:Preset ;\n"
                   "\tlv2:appliesTo <" + kPluginUri + "> ;\n";
        }

        juce::String presetsTurtle()
        {
            juce::String ttl;
            ttl << kPrefixes << "\n"
                // Described here so that validators know the key the presets' states use.
                << "<" << kStateStringKey << ">\n"
                << "\ta rdf:Property ;\n"
                << "\trdfs:label \"plug-in state\" ;\n"
                << "\trdfs:comment \"The plug-in's saved state, in the framework's base-64 text.\" .\n";

            for (const auto& preset : kPresets)
                ttl << presetStatements (preset)
                    << "\trdfs:label " << turtleString (preset.name) << " ;\n"
                    << "\tstate:state [\n"
                    << "\t\t<" << kStateStringKey << "> " << turtleString (stateOf (preset).toBase64Encoding()) << "\n"
                    << "\t] .\n";

            return ttl;
        }

        juce::String manifestEntries()
        {
            juce::String ttl;
            ttl << kManifestMarker << "\n" << kPrefixes;

            for (const auto& preset : kPresets)
                ttl << presetStatements (preset) << "\trdfs:seeAlso <" << kPresetsFileName << "> .\n";

            return ttl;
        }
    } // namespace

    juce::String lv2PresetUri (const FactoryPreset& preset)
    {
        const auto slug = juce::String (preset.name).toLowerCase().trim().replaceCharacter (' ', '-');
        return kPluginUri + "/presets/" + slug;
    }

    juce::Result writeLv2Presets (const juce::File& bundle)
    {
        const auto manifestFile = bundle.getChildFile ("manifest.ttl");

        if (! manifestFile.existsAsFile())
            return juce::Result::fail ("no manifest.ttl in " + bundle.getFullPathName());

        auto manifest = manifestFile.loadFileAsString();
        const auto marker = manifest.indexOf (kManifestMarker);

        if (marker >= 0)
            manifest = manifest.substring (0, marker);

        manifest = manifest.trimEnd() + "\n\n" + manifestEntries();

        if (! bundle.getChildFile (kPresetsFileName).replaceWithText (presetsTurtle(), false, false, "\n")
            || ! manifestFile.replaceWithText (manifest, false, false, "\n"))
            return juce::Result::fail ("cannot write the presets into " + bundle.getFullPathName());

        return juce::Result::ok();
    }
} // namespace presets
