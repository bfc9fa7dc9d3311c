/*
 * Turns the render tool's command-line arguments into an Options value, and builds its help text
 * and factory-preset table. parseArguments walks the arguments in order. Plain words, and
 * everything after "--", are collected as files. Flags set booleans in Options. Every other option
 * is matched by findValueParser to a ValueParser (a processor parameter ID or a kValueOptions
 * name), which checks its value and stores it. assignFiles then maps the collected files to input
 * and output paths. The first bad argument returns a usage Status, so nothing after it is looked
 * at. usageText and presetListText lay their lines out in columns through tableRow, from the
 * parameter and preset tables.
 */
#include "RenderOptions.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace render
{
    namespace
    {
        // Limits for --block, --tail and --rate; the error messages print these constants, so
        // changing one also changes what the user is told.
        constexpr int kMaxBlockSize = 65536;
        constexpr double kMaxTailSeconds = 3600.0;
        constexpr double kMinSynthRate = 8000.0;
        constexpr double kMaxSynthRate = 384000.0;

        // Goes through parseNumber so trimming, whole-string and finiteness rules are shared:
        // "24", " 24.0 " and "2.4e1" all give 24, "24.5" and "24x" fail. The 1e9 cap keeps the
        // later cast inside int range. value is only written on success.
        bool parseInteger (const juce::String& text, int& value)
        {
            double number = 0.0;

            // Exactly whole (std::equal_to: no tolerance meant): a written integer parses to a whole
            // double exactly, and any fraction at all, however small, is not an integer.
            if (! parseNumber (text, number) || ! std::equal_to<double>() (number, std::floor (number))
                || std::abs (number) > 1.0e9)
                return false;

            // Exact: number is whole and at most 1e9 in size.
            value = (int) number;
            return true;
        }

        // Exact, case-sensitive comparison with every ID in kParameterIds.
        bool isParameterId (const juce::String& name)
        {
            for (const auto* id : kParameterIds)
                if (name == id)
                    return true;

            return false;
        }

        // Lowercases and keeps only ASCII letters and digits, so "Big Room", "big-room" and
        // "BIGROOM" all give "bigroom"; preset lookups therefore ignore case, spaces and
        // punctuation.
        juce::String presetKey (const juce::String& name)
        {
            return name.toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789");
        }

        //==============================================================================
        // One check and conversion per option that takes a value; the key is the name without "--".
        using ValueParser = Status (*) (const juce::String& key, const juce::String& value, Options& options);

        // The pair is the option name without "--" and the raw text. Pairs are appended in
        // command-line order, so a repeated parameter option is stored twice.
        Status parseParameter (const juce::String& key, const juce::String& value, Options& options)
        {
            // Checked against the processor's own parameters once it exists.
            options.parameterTexts.emplace_back (key, value);
            return {};
        }

        // The name is stored as typed, not as the table spells it. A later --preset replaces an
        // earlier one.
        Status parsePreset (const juce::String&, const juce::String& value, Options& options)
        {
            if (findPreset (value) == nullptr)
                return Status::usage ("unknown preset " + value.quoted() + "; the presets are: " + presetNames());

            options.presetName = value;
            return {};
        }

        Status parseState (const juce::String&, const juce::String& value, Options& options)
        {
            options.statePath = value;
            return {};
        }

        Status parsePlot (const juce::String&, const juce::String& value, Options& options)
        {
            // Only the suffix is checked, ignoring case, so "out.PNG" passes.
            if (! value.endsWithIgnoreCase (".png"))
                return Status::usage ("--plot writes a PNG picture; give a file name ending in .png, not "
                                      + value.quoted());

            options.plotPath = value;
            return {};
        }

        Status parseBlock (const juce::String&, const juce::String& value, Options& options)
        {
            // Whole numbers from 1 to 65536. "256.0" is accepted as 256, while "0" and "-8" fail
            // the range test.
            if (! parseInteger (value, options.blockSize) || options.blockSize < 1 || options.blockSize > kMaxBlockSize)
                return Status::usage ("--block takes a whole number of samples from 1 to "
                                      + juce::String (kMaxBlockSize) + ", not " + value.quoted());

            return {};
        }

        Status parseTail (const juce::String&, const juce::String& value, Options& options)
        {
            double seconds = 0.0;

            // "auto" in any case restores the default TailLength, which is automatic. A number
            // gives a fixed tail, so "2.5" becomes { false, 2.5 }, and 0 means nothing after the
            // input.
            if (value.equalsIgnoreCase ("auto"))
                options.tail = {};
            else if (parseNumber (value, seconds) && seconds >= 0.0 && seconds <= kMaxTailSeconds)
                options.tail = { false, seconds };
            else
                return Status::usage ("--tail takes auto or a number of seconds from 0 to "
                                      + juce::String (kMaxTailSeconds) + ", not " + value.quoted());

            return {};
        }

        Status parseBits (const juce::String&, const juce::String& value, Options& options)
        {
            // Only the three values pass here, whatever the output format.
            if (! parseInteger (value, options.bitDepth)
                || (options.bitDepth != 16 && options.bitDepth != 24 && options.bitDepth != 32))
                return Status::usage ("--bits takes 16, 24 or 32, not " + value.quoted());

            return {};
        }

        Status parseSynth (const juce::String&, const juce::String& value, Options& options)
        {
            // The value is lowercased before it is compared with synthName of each kind.
            // SynthKind::none is not in the list, so it cannot be chosen from the command line.
            for (auto kind : { SynthKind::impulse, SynthKind::burst, SynthKind::pluck })
                if (value.toLowerCase() == synthName (kind))
                {
                    options.synth = kind;
                    return {};
                }

            return Status::usage ("--synth takes impulse, burst or pluck, not " + value.quoted());
        }

        Status parseRate (const juce::String&, const juce::String& value, Options& options)
        {
            // Inclusive range. parseNumber rather than parseInteger, so a fractional rate such as
            // 44100.5 is accepted.
            if (! parseNumber (value, options.synthSampleRate) || options.synthSampleRate < kMinSynthRate
                || options.synthSampleRate > kMaxSynthRate)
                return Status::usage ("--rate takes a sample rate from " + juce::String (kMinSynthRate) + " to "
                                      + juce::String (kMaxSynthRate) + " Hz, not " + value.quoted());

            return {};
        }

        Status parseChannels (const juce::String&, const juce::String& value, Options& options)
        {
            // Only 1 or 2, matching the mono and stereo layouts the render supports.
            if (! parseInteger (value, options.synthChannels) || options.synthChannels < 1 || options.synthChannels > 2)
                return Status::usage ("--channels takes 1 or 2, not " + value.quoted());

            return {};
        }

        // Keys are option names without "--". findValueParser checks parameter IDs first, so a
        // parameter ID equal to one of these keys would take that option over.
        constexpr std::array<std::pair<const char*, ValueParser>, 9> kValueOptions { {
            { "preset", parsePreset },
            { "state", parseState },
            { "block", parseBlock },
            { "tail", parseTail },
            { "bits", parseBits },
            { "plot", parsePlot },
            { "synth", parseSynth },
            { "rate", parseRate },
            { "channels", parseChannels },
        } };

        //==============================================================================
        struct Argument
        {
            // name is the whole argument when it holds no '=' (or is not a "--" option);
            // inlineValue is then empty.
            juce::String name, inlineValue;
            bool hasInlineValue = false;
        };

        // "--name=value" is "--name value" in one argument.
        Argument splitInlineValue (const juce::String& arg)
        {
            // Split at the first '=' only, so "--preset=a=b" gives name "--preset" and value
            // "a=b". "--tail=" gives an empty inline value that still counts as present, and the
            // tail parser then rejects it.
            if (arg.startsWith ("--") && arg.containsChar ('='))
                return { arg.upToFirstOccurrenceOf ("=", false, false), arg.fromFirstOccurrenceOf ("=", false, false),
                         true };

            return { arg, {}, false };
        }

        // The options without a value; nothing when the argument is none of them.
        std::optional<Status> parseFlag (const Argument& argument, Options& options)
        {
            // "-h" is the only short spelling; any other single-dash argument ends up as an
            // unknown option.
            const auto name = argument.name == "-h" ? juce::String ("--help") : argument.name;

            for (auto [flag, target] : { std::pair<const char*, bool*> { "--help", &options.showHelp },
                                         { "--force", &options.force },
                                         { "--list-presets", &options.listPresets } })
            {
                if (name != flag)
                    continue;

                // A flag written with '=', such as "--force=yes", is an error rather than being
                // ignored.
                if (argument.hasInlineValue)
                    return Status::usage (name + " takes no value");

                *target = true;
                // An ok Status means "was a flag, handled"; nullopt means "not a flag", and the
                // caller goes on to look for a value option.
                return Status {};
            }

            return std::nullopt;
        }

        // Lookup order is parameter IDs, then kValueOptions. If neither matches, a name whose
        // dashes turned into underscores is a parameter ID gets a did-you-mean hint. Anything not
        // starting with "--" is unknown.
        Status findValueParser (const juce::String& name, ValueParser& parser)
        {
            if (! name.startsWith ("--"))
                return Status::usage ("unknown option " + name);

            // Both tables are keyed without the leading "--".
            const auto key = name.substring (2);

            if (isParameterId (key))
            {
                parser = parseParameter;
                return {};
            }

            for (const auto& [option, function] : kValueOptions)
                if (key == option)
                {
                    parser = function;
                    return {};
                }

            const auto spelledWithUnderscores = key.replaceCharacter ('-', '_');

            if (isParameterId (spelledWithUnderscores))
                return Status::usage ("unknown option " + name + " (did you mean --" + spelledWithUnderscores + "?)");

            return Status::usage ("unknown option " + name);
        }

        // INPUT and OUTPUT, or only OUTPUT with --synth.
        Status assignFiles (const juce::StringArray& positional, Options& options)
        {
            // Help and the preset list need no files, so the file arguments are neither counted
            // nor stored.
            if (options.showHelp || options.listPresets)
                return {};

            // Two files (INPUT, OUTPUT) normally, only OUTPUT when a synth input replaces INPUT.
            const auto expected = options.synth == SynthKind::none ? 2 : 1;

            if (positional.size() != expected)
            {
                // With --synth, any number of files other than one gets this message.
                if (options.synth != SynthKind::none)
                    return Status::usage ("with --synth give only OUTPUT");

                // Without --synth the message depends on the count: none, one (OUTPUT missing) or
                // three or more.
                return Status::usage (positional.isEmpty()     ? juce::String ("give INPUT and OUTPUT files")
                                      : positional.size() == 1 ? "give an OUTPUT file after INPUT"
                                                               : "too many files: give INPUT and OUTPUT");
            }

            if (options.synth == SynthKind::none)
                options.inputPath = positional[0];

            // OUTPUT is always the last expected file: index 1 normally, index 0 with --synth.
            options.outputPath = positional[expected - 1];
            return {};
        }

        //==============================================================================
        // Texts laid out in columns: each cell but the last padded to its column's width.
        juce::String tableRow (const juce::StringArray& cells, const std::vector<int>& widths)
        {
            // Every cell but the last is padded to its width, so rows carry no trailing spaces.
            // paddedRight never shortens, so a cell wider than its column runs straight into the
            // next one.
            juce::String row;

            for (int index = 0; index < cells.size(); ++index)
                row << (index + 1 < cells.size() ? cells[index].paddedRight (' ', widths[(size_t) index])
                                                 : cells[index]);

            return row + "\n";
        }

        // The usage text's parameter lines: the continuous parameters two to a line, each with its
        // range, then the switches on one line.
        constexpr int kUsageIndent = 2;
        // Cells alternate option and range, two parameters per line. The last width is 0 because
        // the last cell is never padded.
        const std::vector<int> kUsageColumnWidths { 20, 18, 16, 0 };

        // MS for millisecond parameters, N for other continuous ones, on|off for toggles.
        juce::String valuePlaceholder (const ParameterDescription& parameter)
        {
            if (parameter.kind == ParameterKind::toggle)
                return "on|off";

            return parameter.unit == ParameterUnit::milliseconds ? "MS" : "N";
        }

        juce::String parameterOptionsText()
        {
            juce::StringArray continuousCells, switchCells;

            for (const auto& parameter : kParameters)
            {
                // For example "--" + ID + " MS" for a parameter measured in milliseconds.
                const auto option = "--" + juce::String (parameter.id) + " " + valuePlaceholder (parameter);

                if (parameter.kind == ParameterKind::toggle)
                {
                    switchCells.add (option);
                    continue;
                }

                continuousCells.add (option);
                // The range cell is written with juce::String's default float formatting of
                // minimum and maximum.
                continuousCells.add (juce::String (parameter.minimum) + " to " + juce::String (parameter.maximum));
            }

            constexpr int kCellsPerLine = 4;
            const auto indent = juce::String::repeatedString (" ", kUsageIndent);
            juce::String text;

            // Four cells, two parameters, per line. addArray takes only what is left, so an odd
            // number of continuous parameters ends with a one-parameter line.
            for (int first = 0; first < continuousCells.size(); first += kCellsPerLine)
            {
                juce::StringArray line;
                line.addArray (continuousCells, first, kCellsPerLine);
                text << indent << tableRow (line, kUsageColumnWidths);
            }

            // Every toggle goes on one final line after the continuous parameters.
            return text + indent + tableRow (switchCells, kUsageColumnWidths);
        }

        // The preset list: the name, then each continuous parameter under its ID, two spaces apart.
        constexpr int kPresetNameWidth = 16;
        constexpr int kPresetColumnGap = 2;

        // The first column holds the preset name. Each other column is its parameter ID's length
        // plus two, so a header ID is followed by two spaces, and a longer value pushes the
        // columns after it.
        std::vector<int> presetColumnWidths()
        {
            std::vector<int> widths { kPresetNameWidth };

            for (const auto* id : kContinuousParameterIds)
                widths.push_back ((int) std::strlen (id) + kPresetColumnGap);

            return widths;
        }

        // As many decimals as the parameter's step has (0.1: one), then its unit.
        int decimalsOfStep (float step)
        {
            // Multiplies by ten until the step reaches about 1: 0.1 gives 1 decimal, 0.01 gives 2,
            // 1 gives 0. The cap of six also ends the loop for a step of zero.
            constexpr int kMaxDecimals = 6;
            constexpr float kWhole = 0.999f; // a step times a power of ten, as a float, may fall just short of 1
            int decimals = 0;

            for (auto scaled = step; scaled < kWhole && decimals < kMaxDecimals; scaled *= 10.0f)
                ++decimals;

            return decimals;
        }

        juce::String presetValueText (const FactoryPreset& preset, const char* parameterId)
        {
            const auto* value = findPresetValue (preset, parameterId);

            // A preset that does not set this parameter shows "-" in its column.
            if (value == nullptr)
                return "-";

            const auto& parameter = parameterDescriptionOf (parameterId);
            const juce::String unit = unitLabel (parameter.unit);
            // A value of 250 with a step of 1 prints "250"; with a step of 0.1, 2.5 prints "2.5".
            const auto number = juce::String (value->plainValue, decimalsOfStep (parameter.step));
            return unit.isEmpty() ? number : number + " " + unit;
        }
    } // namespace

    //==============================================================================
    bool parseNumber (const juce::String& text, double& value)
    {
        // Trims, then strtod must consume the whole text: "12abc" and "" fail. "inf", "nan" and
        // overflowing input such as "1e999" parse but are rejected by isfinite.
        const auto utf8 = text.trim().toStdString();

        if (utf8.empty())
            return false;

        char* end = nullptr;
        value = std::strtod (utf8.c_str(), &end);
        return end == utf8.c_str() + utf8.size() && std::isfinite (value);
    }

    // Compares keys, not names. The first preset in kPresets order whose key matches wins.
    const FactoryPreset* findPreset (const juce::String& name)
    {
        for (const auto& preset : kPresets)
            if (presetKey (preset.name) == presetKey (name))
                return &preset;

        return nullptr;
    }

    // Table order, comma-separated; used in the unknown-preset message.
    juce::String presetNames()
    {
        juce::StringArray names;

        for (const auto& preset : kPresets)
            names.add (preset.name);

        return names.joinIntoString (", ");
    }

    // Later options overwrite earlier ones, except parameter options, which accumulate in
    // parameterTexts. The files are only checked after every option is read.
    Status parseArguments (const juce::StringArray& args, Options& options)
    {
        juce::StringArray positional;
        auto onlyPositional = false;

        for (int i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];

            // A lone "-" is treated as a file, not an option. After "--", even words starting with
            // a dash are files.
            if (onlyPositional || ! arg.startsWith ("-") || arg == "-")
            {
                positional.add (arg);
                continue;
            }

            if (arg == "--")
            {
                onlyPositional = true;
                continue;
            }

            const auto argument = splitInlineValue (arg);

            if (const auto status = parseFlag (argument, options))
            {
                if (! status->ok())
                    return *status;

                continue;
            }

            ValueParser parser = nullptr;

            if (const auto status = findValueParser (argument.name, parser); ! status.ok())
                return status;

            // A value option as the last argument has nothing left to take as its value.
            if (! argument.hasInlineValue && i + 1 >= args.size())
                return Status::usage (argument.name + " needs a value");

            // The next argument is taken as the value even if it looks like an option, so
            // "--preset --force" asks for a preset named "--force" and fails as an unknown preset.
            const auto value = argument.hasInlineValue ? argument.inlineValue : args[++i];

            // The parser gets the name without "--": "--block=256" calls parseBlock with key
            // "block" and value "256".
            if (const auto status = parser (argument.name.substring (2), value, options); ! status.ok())
                return status;
        }

        // Done last because --synth anywhere on the line changes how many files are expected.
        return assignFiles (positional, options);
    }

    // Fixed text except the product name and the parameter lines, which come from
    // parameterOptionsText and so follow the parameter table.
    juce::String usageText()
    {
        return "usage: orvane-render INPUT OUTPUT [options]\n"
               "       orvane-render --synth impulse|burst|pluck OUTPUT [options]\n"
               "\n"
               "Runs the "
               + juce::String (kProductName)
               + " processor over a WAV, AIFF or FLAC file (mono or stereo, 8 to 768 kHz)\n"
                 "and writes OUTPUT as WAV (.wav) or FLAC (.flac).\n"
                 "\n"
                 "Parameters (plain values, as a host shows them):\n"
               + parameterOptionsText()
               + "  --preset NAME       a factory preset (parameter options override its values)\n"
                 "  --state FILE        start from a saved plug-in state\n"
                 "\n"
                 "Rendering:\n"
                 "  --block N           block size (default 512)\n"
                 "  --tail auto|SECONDS after the input: auto (default) stops once the output stays below\n"
                 "                      -90 dBFS for 100 ms, at most the plug-in's 10 s tail\n"
                 "  --bits 16|24|32     sample format: WAV 16, 24 or 32 (float, default); FLAC 16 or 24 (default)\n"
                 "  --plot FILE.png     draw input and output envelopes and the measured decay time\n"
                 "  --force             replace an existing OUTPUT (or plot)\n"
                 "\n"
                 "Synthesised input (instead of INPUT):\n"
                 "  --synth KIND        impulse, burst (0.3 s of noise) or pluck (a plucked chord)\n"
                 "  --rate HZ           its sample rate (default 48000)\n"
                 "  --channels 1|2      its channels (default 2)\n"
                 "\n"
                 "  --list-presets      print the factory presets\n"
                 "  --help              print this text\n"
                 "\n"
                 "Exit codes: 0 done, 1 file error, 2 usage error, 130 interrupted.\n";
    }

    // A header row, then one row per preset in table order, with the same column widths for every
    // row.
    juce::String presetListText()
    {
        // One column per continuous parameter (what presets set), headed by its ID.
        juce::StringArray header { juce::String ("preset") };

        for (const auto* id : kContinuousParameterIds)
            header.add (id);

        juce::String text = tableRow (header, presetColumnWidths());

        for (const auto& preset : kPresets)
        {
            juce::StringArray row { juce::String (preset.name) };

            for (const auto* id : kContinuousParameterIds)
                row.add (presetValueText (preset, id));

            text << tableRow (row, presetColumnWidths());
        }

        return text;
    }
} // namespace render
