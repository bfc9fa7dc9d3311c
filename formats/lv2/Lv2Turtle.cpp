/*
 * Builds the bundle's three Turtle documents as strings and writes them into a folder. manifest()
 * names the plug-in, its UI and each factory preset, and points to the file that describes each
 * one. plugin() describes the two stereo port groups, then the plug-in with its features, options,
 * extensions and every port in lv2ports::kPorts, then the X11 UI with its level notifications.
 * presets() gives each preset's port values. Each document begins with the same prefix block, so
 * the prefixed names the helpers write resolve in every file. Every number goes through decimal(),
 * so hosts read exactly the floats the code holds.
 */
#include "Lv2Turtle.h"

#include "Lv2Features.h"
#include "Lv2Ports.h"
#include "PluginDescription.h"

#include <array>
#include <charconv>
#include <cmath>

namespace lv2turtle
{
    namespace
    {
        // All three documents start with this block. Every prefixed term the helpers write,
        // including the names in the lv2features term lists, needs its prefix declared here, or
        // the Turtle does not parse.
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

        // The project's version, as LV2 writes it. LV2 has no major version (a new one is a new
        // URI), and it reads an odd minor or micro version, or minor version 0, as a development
        // snapshot that hosts may warn about. Our 0.1.0 is a release, so each part is doubled (major
        // and minor together as one minor version): 0.1.0 is 2.0, 0.2.1 would be 4.2, 1.0.0 200.0.
        // The order of releases is kept, and every release reads as one.
        constexpr int kMinorVersion = 2 * (100 * kVersionMajor + kVersionMinor);
        constexpr int kMicroVersion = 2 * kVersionPatch;

        // Backslashes are escaped before quotes; in the other order, the backslash added before a
        // quote would be doubled too. For example, a"b\c becomes "a\"b\\c".
        juce::String quoted (const juce::String& text)
        {
            return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
        }

        // Angle brackets make an absolute IRI reference, so the argument must be a full URI and
        // not a prefixed name.
        juce::String uriRef (const juce::String& uri)
        {
            return "<" + uri + ">";
        }

        // The preset's name is lowercased and trimmed, and each space becomes a hyphen, under the
        // plug-in URI: "Large Hall" gives <plugin URI>/presets/large-hall. manifest() and
        // presets() both build the URI here, so the two files name each preset the same way.
        juce::String presetUri (const FactoryPreset& preset)
        {
            const auto slug = juce::String (preset.name).toLowerCase().trim().replaceCharacter (' ', '-');
            return juce::String (lv2ports::kPluginUri) + "/presets/" + slug;
        }

        // A fragment of the plug-in URI. audioProperties builds its reference through this
        // function too, so a port's pg:group names exactly the node that portGroup declares.
        juce::String groupUri (const lv2ports::PortGroup& group)
        {
            return juce::String (lv2ports::kPluginUri) + "#" + group.symbol;
        }

        // One property of a subject with a list of features or extensions as its value.
        template <size_t numTerms>
        juce::String termList (const char* predicate, const std::array<lv2features::Term, numTerms>& terms)
        {
            juce::StringArray names;

            for (const auto& term : terms)
                names.add (term.prefixedName);

            // Ends with " ;" so the subject's statement continues. For example, terms named x:a
            // and x:b give a tab, the predicate, then "x:a , x:b ;".
            return "\t" + juce::String (predicate) + " " + names.joinIntoString (" , ") + " ;\n";
        }

        juce::String portGroup (const lv2ports::PortGroup& group)
        {
            // A complete statement: it ends with " ." and a blank line. plugin() writes both
            // groups before the plug-in that refers to them.
            return uriRef (groupUri (group)) + "\n\ta pg:StereoGroup , "
                   + (group.isInput ? "pg:InputGroup" : "pg:OutputGroup") + " ;\n\tlv2:name " + quoted (group.name)
                   + " ;\n\tlv2:symbol " + quoted (group.symbol) + " .\n\n";
        }

        const char* unitTerm (ParameterUnit unit)
        {
            // Returns null for ParameterUnit::none, and controlProperties then writes no
            // units:unit line.
            switch (unit)
            {
                case ParameterUnit::milliseconds: return "units:ms";
                case ParameterUnit::none: break;
            }

            return nullptr;
        }

        juce::String audioProperties (const lv2ports::PortDescription& port)
        {
            // Every audio port must belong to a group and have a side. The pg:left or pg:right
            // designation places it in the stereo group.
            jassert (port.group != nullptr && port.side != lv2ports::Side::none);
            return "\t\tpg:group " + uriRef (groupUri (*port.group)) + " ;\n\t\tlv2:designation "
                   + (port.side == lv2ports::Side::left ? "pg:left" : "pg:right") + " ;\n";
        }

        juce::String controlProperties (const lv2ports::PortDescription& port)
        {
            juce::String ttl;
            // Control outputs come through here too, so the level ports also get a default and a
            // range.
            ttl << "\t\tlv2:default " << decimal (port.defaultValue) << " ;\n"
                << "\t\tlv2:minimum " << decimal (port.minimum) << " ;\n"
                << "\t\tlv2:maximum " << decimal (port.maximum) << " ;\n";

            // Toggled takes precedence: a toggled port never gets a step count. A rangeSteps of 0
            // writes nothing, which leaves the port continuous.
            if (port.toggled)
                ttl << "\t\tlv2:portProperty lv2:toggled ;\n";
            else if (port.rangeSteps > 0)
                ttl << "\t\tpprops:rangeSteps " << port.rangeSteps << " ;\n";

            if (const auto* unit = unitTerm (port.unit))
                ttl << "\t\tunits:unit " << unit << " ;\n";

            return ttl;
        }

        juce::String port (const lv2ports::PortDescription& port)
        {
            using lv2ports::PortKind;
            // The kind decides both classes, audio or control and input or output. Audio ports
            // then get group and side, and all control ports get the value properties.
            const auto isAudio = port.kind == PortKind::audioInput || port.kind == PortKind::audioOutput;
            const auto isInput = port.kind == PortKind::audioInput || port.kind == PortKind::controlInput;

            juce::String ttl;
            ttl << "\t[\n"
                << "\t\ta " << (isAudio ? "lv2:AudioPort" : "lv2:ControlPort") << " , "
                << (isInput ? "lv2:InputPort" : "lv2:OutputPort") << " ;\n"
                << "\t\tlv2:index " << (int) port.index << " ;\n"
                << "\t\tlv2:symbol " << quoted (port.symbol) << " ;\n"
                << "\t\tlv2:name " << quoted (port.name) << " ;\n"
                << (isAudio ? audioProperties (port) : controlProperties (port)) << "\t]";
            return ttl;
        }

        juce::String ports()
        {
            juce::StringArray entries;

            for (const auto& description : lv2ports::kPorts)
                entries.add (port (description));

            // Joined with " , " so pluginEntry writes one lv2:port predicate that has every port
            // as an object, in table order.
            return entries.joinIntoString (" , ");
        }

        // The UI hears of every output level the plug-in writes.
        juce::String levelNotifications()
        {
            juce::StringArray entries;

            // Only control outputs are listed. ui:floatProtocol has the host send each new float
            // value, which Lv2UiInstance::portEvent accepts as format 0.
            for (const auto& description : lv2ports::kPorts)
                if (description.kind == lv2ports::PortKind::controlOutput)
                    entries.add ("\t[\n\t\tui:plugin " + uriRef (lv2ports::kPluginUri) + " ;\n\t\tlv2:symbol "
                                 + quoted (description.symbol) + " ;\n\t\tui:protocol ui:floatProtocol ;\n\t]");

            return entries.joinIntoString (" , ");
        }

        // What the host loads from which binary; the rest is in the plug-in's file. The UI's binary
        // is given by lv2:binary too, as for the plug-in: ui:binary is deprecated for it.
        juce::String binaryEntry (const char* uri, const char* type, const char* binary)
        {
            // Both the plug-in entry and the UI entry point to the plug-in file through
            // rdfs:seeAlso, since plugin() writes both full descriptions into that one file.
            return uriRef (uri) + "\n\ta " + type + " ;\n\tlv2:binary <" + binary + "> ;\n\trdfs:seeAlso <"
                   + kPluginFile + "> .\n";
        }

        juce::String presetEntry (const FactoryPreset& preset)
        {
            // The leading newline separates entries. The statement is left open with ";":
            // manifest() adds rdfs:seeAlso and presets() adds the label and ports, and each then
            // closes it with ".".
            return "\n" + uriRef (presetUri (preset))
                   + "\n"
                     "\ta pset:Preset ;\n"
                     "\tlv2:appliesTo "
                   + uriRef (lv2ports::kPluginUri) + " ;\n";
        }

        juce::String pluginEntry()
        {
            juce::String ttl;
            ttl << uriRef (lv2ports::kPluginUri) << "\n"
                << "\ta lv2:Plugin , lv2:ReverbPlugin , doap:Project ;\n"
                << "\tdoap:name " << quoted (kProductName) << " ;\n"
                << "\tdoap:license <http://opensource.org/licenses/GPL-3.0> ;\n"
                << "\tdoap:maintainer [\n"
                << "\t\tfoaf:name " << quoted (kMakerName) << " ;\n"
                << "\t\tfoaf:homepage " << uriRef (kMakerWebsite) << " ;\n"
                << "\t] ;\n"
                << "\trdfs:comment " << quoted (kProductSummary) << " ;\n"
                << "\tlv2:minorVersion " << kMinorVersion << " ;\n"
                << "\tlv2:microVersion " << kMicroVersion << " ;\n";

            // These names come from the same lv2features lists the binary uses at run time, so
            // what is declared matches what is looked up.
            ttl << termList ("lv2:optionalFeature", lv2features::kPluginOptionalFeatures)
                << termList ("opts:supportedOption", lv2features::kPluginOptions)
                << termList ("lv2:extensionData", lv2features::kPluginExtensions);

            // Everything before this ends with ";". The port list then closes the statement with "
            // .". ui:ui refers to the node that uiEntry writes later in the same file.
            ttl << "\tui:ui " << uriRef (lv2ports::kUiUri) << " ;\n"
                << "\tlv2:port\n"
                << ports() << " .\n";
            return ttl;
        }

        juce::String uiEntry()
        {
            juce::String ttl;
            ttl << uriRef (lv2ports::kUiUri) << "\n"
                << "\ta ui:X11UI ;\n";

            ttl << termList ("lv2:requiredFeature", lv2features::kUiRequiredFeatures)
                << termList ("lv2:optionalFeature", lv2features::kUiOptionalFeatures)
                << termList ("opts:supportedOption", lv2features::kUiOptions)
                << termList ("lv2:extensionData", lv2features::kUiExtensions);

            // The notification list closes the UI's statement.
            ttl << "\tui:portNotification\n" << levelNotifications() << " .\n";
            return ttl;
        }

        const char* portSymbolOf (const char* parameterId)
        {
            // An unknown ID gives a negative index, which the assertion catches in debug builds.
            // The port comes from the parameter's index through portOfParameter, so the symbol is
            // the one written in plugin().
            const auto parameterIndex = parameterIndexOf (parameterId);
            jassert (parameterIndex >= 0);
            return lv2ports::kPorts[lv2ports::portOfParameter (parameterIndex)].symbol;
        }
    } // namespace

    // std::to_chars gives the fewest digits that read back as the same float, with no float
    // comparison needed; fixed notation, with ".0" added to a whole number.
    juce::String decimal (float value)
    {
        // Fixed notation of any finite float fits the buffer: the largest, about 3.4e38, takes 39
        // digits plus a sign. 150.0f gives "150", which has no point, so ".0" is appended.
        jassert (std::isfinite (value));
        std::array<char, 64> text {};
        const auto written = std::to_chars (text.data(), text.data() + text.size(), value, std::chars_format::fixed);
        jassert (written.ec == std::errc());

        // The length comes from written.ptr, since to_chars writes no terminator.
        const juce::String digits (text.data(), (size_t) (written.ptr - text.data()));
        return digits.containsChar ('.') ? digits : digits + ".0";
    }

    juce::String manifest()
    {
        juce::String ttl;
        ttl << kPrefixes << "\n"
            << binaryEntry (lv2ports::kPluginUri, "lv2:Plugin", kPluginBinary) << "\n"
            << binaryEntry (lv2ports::kUiUri, "ui:X11UI", kUiBinary);

        // Each preset gets its URI, type and lv2:appliesTo from presetEntry, and then a seeAlso to
        // the presets file that closes the statement.
        for (const auto& preset : kPresets)
            ttl << presetEntry (preset) << "\trdfs:seeAlso <" << kPresetsFile << "> .\n";

        return ttl;
    }

    juce::String plugin()
    {
        juce::String ttl;
        ttl << kPrefixes << "\n"
            << portGroup (lv2ports::kInputGroup) << portGroup (lv2ports::kOutputGroup) << pluginEntry() << "\n"
            << uiEntry();
        return ttl;
    }

    juce::String presets()
    {
        juce::String ttl;
        ttl << kPrefixes;

        // The values each preset names (continuous parameters only: a preset never touches a switch).
        for (const auto& preset : kPresets)
        {
            juce::StringArray values;

            // One blank node per value, naming the port by its symbol. The join below puts "] , ["
            // between nodes, so two values give [ v1 ] , [ v2 ].
            for (const auto& [parameterId, plainValue] : presetParameterValues (preset))
                values.add ("\t\tlv2:symbol " + quoted (portSymbolOf (parameterId)) + " ;\n\t\tpset:value "
                            + decimal (plainValue) + " ;\n");

            // The label keeps the preset's name as written, while the URI uses the lowercased,
            // hyphenated form.
            ttl << presetEntry (preset) << "\trdfs:label " << quoted (preset.name) << " ;\n"
                << "\tlv2:port [\n"
                << values.joinIntoString ("\t] , [\n") << "\t] .\n";
        }

        return ttl;
    }

    juce::Result writeBundle (const juce::File& bundle)
    {
        // JUCE counts a folder that already exists as success, so an existing bundle is
        // overwritten file by file.
        if (! bundle.createDirectory())
            return juce::Result::fail ("cannot create " + bundle.getFullPathName());

        // All three texts are built before anything is written.
        const std::pair<const char*, juce::String> files[] { { kManifestFile, manifest() },
                                                             { kPluginFile, plugin() },
                                                             { kPresetsFile, presets() } };

        // Writes stop at the first failure, and files already written stay. The explicit "\n"
        // gives LF line endings, since JUCE's default is CRLF; the two false arguments write plain
        // bytes with no Unicode header.
        for (const auto& [name, text] : files)
            if (! bundle.getChildFile (name).replaceWithText (text, false, false, "\n"))
                return juce::Result::fail ("cannot write " + bundle.getChildFile (name).getFullPathName());

        return juce::Result::ok();
    }
} // namespace lv2turtle
