/*
 * Holds the pieces behind the render command and a complete command-line driver built from them.
 * parseArguments turns the arguments into Options, resolveSettings converts preset values and
 * parameter texts into normalised ParameterSettings using the processor's own parameters,
 * loadStateFile checks a saved state, and applySettings applies state then settings. renderStream
 * pulls blocks through a BlockReader, runs them through the processor, pushes them to a
 * BlockWriter and then renders a tail, while two BinAccumulators fill the Analysis that
 * measureDecay reads; renderBuffer and measureRt60 wrap these for in-memory signals, and
 * synthesise makes test inputs. runCommandLine chains all of this, writing the audio and plot
 * through temporary files that replace their targets only when complete.
 */
#include "RenderCore.h"

#include "PluginEditor.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace render
{
    namespace
    {
        // The order here is the order parameters appear in settingsSummary; isParameterId uses the
        // same list to decide which --options are parameters.
        const std::array<const char*, 8> kParameterIds { ParamIds::preDelay, ParamIds::roomSize, ParamIds::damping,
                                                         ParamIds::width,    ParamIds::mix,      ParamIds::freeze,
                                                         ParamIds::active,   ParamIds::mono };

        // Limits that parseArguments enforces for --block, --tail and --rate.
        constexpr int kMaxBlockSize = 65536;
        constexpr double kMaxTailSeconds = 3600.0;
        constexpr double kMinSynthRate = 8000.0;
        constexpr double kMaxSynthRate = 384000.0;

        // Bins of about a millisecond resolve a decay of 0.05 s well and keep an hour of audio small.
        constexpr double kAnalysisBinSeconds = 0.001;

        // The straight part of a decay used for the fit, in dB below the start of the integral.
        constexpr double kFitStartDb = -5.0;
        constexpr double kFitEndDb = -25.0;
        // Two points always fit a line exactly, so fits over fewer than three bins are refused.
        constexpr int kMinFitBins = 3;

        // The energy itself must fall across the fitted range, by at least this much: the integral of
        // a signal that simply stops (a steady tone cut off, a frozen tail) also drops near its end.
        constexpr double kMinEnergyDropDb = 10.0;
        // Each end of the fitted range is judged by the mean energy of up to ten bins, about 10
        // ms, so one odd bin cannot pass or fail the check alone.
        constexpr int kLevelWindowBins = 10;

        // Only renders long enough to keep someone waiting get a progress bar.
        constexpr double kProgressMinSeconds = 5.0;
        constexpr int kProgressBarWidth = 30;

        //==============================================================================
        bool parseNumber (const juce::String& text, double& value)
        {
            // The whole trimmed text must be consumed and the result finite: "0.5" passes, while
            // "0.5s", an empty string and "inf" fail.
            const auto utf8 = text.trim().toStdString();

            if (utf8.empty())
                return false;

            char* end = nullptr;
            value = std::strtod (utf8.c_str(), &end);
            return end == utf8.c_str() + utf8.size() && std::isfinite (value);
        }

        bool parseInteger (const juce::String& text, int& value)
        {
            double number = 0.0;

            // Whole numbers only, at most 1e9 in size so the cast to int cannot overflow: "512"
            // and "512.0" pass, "12.5" fails.
            if (! parseNumber (text, number) || number != std::floor (number) || std::abs (number) > 1.0e9)
                return false;

            value = (int) number;
            return true;
        }

        bool isParameterId (const juce::String& name)
        {
            for (const auto* id : kParameterIds)
                if (name == id)
                    return true;

            return false;
        }

        // Preset names match ignoring case, spaces, dashes and underscores ("dark-ambience").
        juce::String presetKey (const juce::String& name)
        {
            // Keeps only lowercase ASCII letters and digits, so "Dark Ambience", "dark-ambience"
            // and "DARK_AMBIENCE" all become "darkambience".
            return name.toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789");
        }

        const FactoryPreset* findPreset (const juce::String& name)
        {
            // Returns the first preset whose key matches, or null when none does.
            for (const auto& preset : kPresets)
                if (presetKey (preset.name) == presetKey (name))
                    return &preset;

            return nullptr;
        }

        juce::String presetNames()
        {
            juce::StringArray names;

            for (const auto& preset : kPresets)
                names.add (preset.name);

            return names.joinIntoString (", ");
        }

        juce::String formatNumber (double value)
        {
            return juce::String (value);
        }

        juce::String channelName (int numChannels)
        {
            return numChannels == 1 ? "mono" : "stereo";
        }

        juce::String synthName (SynthKind kind)
        {
            switch (kind)
            {
                case SynthKind::impulse: return "impulse";
                case SynthKind::burst: return "burst";
                case SynthKind::pluck: return "pluck";
                case SynthKind::none: break;
            }

            // SynthKind::none falls out of the switch and is named as plain input.
            return "input";
        }

        juce::String decibelText (float gain)
        {
            if (gain <= 0.0f)
                return "-inf dBFS";

            return juce::String (juce::Decibels::gainToDecibels (gain, -1000.0f), 1) + " dBFS";
        }

        //==============================================================================
        // Peak and mean square per bin, over all channels, across block boundaries.
        class BinAccumulator final
        {
        public:
            // Holds references to the caller's vectors, which must outlive the accumulator; bins
            // are only appended, never cleared.
            BinAccumulator (int samplesPerBin, std::vector<float>& peaksToFill, std::vector<float>& energiesToFill)
                : binSize (samplesPerBin), peaks (peaksToFill), energies (energiesToFill)
            {
            }

            // Each sample's square is averaged across channels before joining the bin, so a stereo
            // pair of 0.5 and -0.5 adds 0.25, the same as a mono 0.5; the peak is the largest
            // magnitude on any channel. A bin closes the moment it holds binSize samples, wherever
            // the block boundaries fall.
            void add (const juce::AudioBuffer<float>& block, int numSamples)
            {
                const auto numChannels = block.getNumChannels();

                for (int i = 0; i < numSamples; ++i)
                {
                    double sumOfSquares = 0.0;

                    for (int channel = 0; channel < numChannels; ++channel)
                    {
                        const auto sample = block.getSample (channel, i);
                        peak = juce::jmax (peak, std::abs (sample));
                        sumOfSquares += (double) sample * (double) sample;
                    }

                    energy += sumOfSquares / numChannels;

                    if (++count == binSize)
                        flush();
                }
            }

            // A bin's energy is divided by the samples it actually holds, so a last bin of 10
            // samples is averaged over 10; with nothing pending it does nothing, so a second flush
            // adds no empty bin.
            void flush()
            {
                if (count == 0)
                    return;

                peaks.push_back (peak);
                energies.push_back ((float) (energy / count));
                count = 0;
                peak = 0.0f;
                energy = 0.0;
            }

        private:
            const int binSize;
            std::vector<float>& peaks;
            std::vector<float>& energies;
            int count = 0;
            float peak = 0.0f;
            double energy = 0.0;

            JUCE_DECLARE_NON_COPYABLE (BinAccumulator)
        };

        //==============================================================================
        bool isSameFile (const juce::File& a, const juce::File& b)
        {
            namespace fs = std::filesystem;
            // The error_code overloads report failures through error rather than by throwing.
            std::error_code error;
            const fs::path pathA (a.getFullPathName().toStdString());
            const fs::path pathB (b.getFullPathName().toStdString());

            // Catches hard links and symbolic links as well as two spellings of one path.
            if (fs::exists (pathA, error) && fs::exists (pathB, error))
                return fs::equivalent (pathA, pathB, error);

            // With either path missing, as with an output not yet written, the paths are compared
            // by their canonical spellings, so "dir/../out.wav" and "out.wav" in the same place
            // still match.
            return fs::weakly_canonical (pathA, error) == fs::weakly_canonical (pathB, error);
        }

        // Checks in order for a directory in the way, an existing file without --force, and a
        // missing parent directory, reporting only the first; what names the target in the
        // messages.
        Status checkWritableTarget (const juce::File& file, const juce::String& what, bool force)
        {
            if (file.isDirectory())
                return Status::io ("cannot write " + what + " " + file.getFullPathName().quoted() + ": it is a directory");

            if (file.exists() && ! force)
                return Status::io (file.getFullPathName().quoted() + " already exists; add --force to replace it");

            if (! file.getParentDirectory().isDirectory())
                return Status::io ("cannot write " + what + " " + file.getFullPathName().quoted() + ": the directory "
                                   + file.getParentDirectory().getFullPathName().quoted() + " does not exist");

            return {};
        }

        // Lets an audio writer own a stream while the file itself stays ours, so that its status can
        // still be checked after the writer has finished the file (headers, FLAC metadata).
        class ForwardingStream final : public juce::OutputStream
        {
        public:
            // The destination must outlive the forwarder, which the writer deletes when it
            // finishes.
            explicit ForwardingStream (juce::OutputStream& destination) : target (destination) {}

            void flush() override { target.flush(); }
            bool setPosition (juce::int64 position) override { return target.setPosition (position); }
            juce::int64 getPosition() override { return target.getPosition(); }
            bool write (const void* data, size_t numBytes) override { return target.write (data, numBytes); }

        private:
            juce::OutputStream& target;

            JUCE_DECLARE_NON_COPYABLE (ForwardingStream)
        };

        // The one place that creates an audio writer: the raw-stream overload is deprecated in newer
        // framework versions but is the one available in all of them.
        std::unique_ptr<juce::AudioFormatWriter> createWriter (juce::AudioFormat& format,
                                                               std::unique_ptr<juce::OutputStream>& stream,
                                                               double sampleRate, int numChannels, int bitDepth)
        {
            // The arguments after bitDepth are empty metadata and quality option index 0.
            JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
            std::unique_ptr<juce::AudioFormatWriter> writer (
                format.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bitDepth, {}, 0));
            JUCE_END_IGNORE_WARNINGS_GCC_LIKE

            if (writer != nullptr)
                stream.release(); // now owned by the writer

            // On failure stream still owns what it held and frees it itself; on success the
            // caller's pointer is empty.
            return writer;
        }

        // Builds a comma-separated list for the plot: the preset under its table spelling, then
        // each parameter's host text and unit in kParameterIds order.
        juce::String settingsSummary (AudioPluginAudioProcessor& processor, const juce::String& presetName)
        {
            juce::StringArray parts;

            if (presetName.isNotEmpty())
                parts.add ("preset " + juce::String (findPreset (presetName)->name));

            for (const auto* id : kParameterIds)
            {
                auto* parameter = processor.parameters.getParameter (id);
                const auto isSwitch = dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr;
                // A switch counts as on when its normalised value is at least 0.5.
                const auto isOn = parameter->getValue() >= 0.5f;

                // Switches are mentioned only when they differ from how the plug-in normally runs.
                if (isSwitch && (juce::String (id) == ParamIds::active ? isOn : ! isOn))
                    continue;

                // So active appears only when off and every other switch only when on; continuous
                // parameters are always listed, with their label when they have one.
                parts.add (juce::String (id) + " " + parameter->getCurrentValueAsText()
                           + (parameter->getLabel().isNotEmpty() ? " " + parameter->getLabel() : juce::String()));
            }

            return parts.joinIntoString (", ");
        }
    } // namespace

    //==============================================================================
    juce::String usageText()
    {
        return "usage: orvane-render INPUT OUTPUT [options]\n"
               "       orvane-render --synth impulse|burst|pluck OUTPUT [options]\n"
               "\n"
               "Runs the OrvaneReverb processor over a WAV, AIFF or FLAC file (mono or stereo, any rate)\n"
               "and writes OUTPUT as WAV (.wav) or FLAC (.flac).\n"
               "\n"
               "Parameters (plain values, as a host shows them):\n"
               "  --pre_delay MS      0 to 150          --room_size N   0 to 1\n"
               "  --damping N         0 to 1            --width N       0 to 1\n"
               "  --mix N             0 to 1\n"
               "  --freeze on|off     --active on|off   --mono on|off\n"
               "  --preset NAME       a factory preset (parameter options override its values)\n"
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

    // Column widths match the header: each padding is the heading's length plus two, e.g. 11 for
    // "pre_delay" and 7 for "width".
    juce::String presetListText()
    {
        juce::String text;
        text << juce::String ("preset").paddedRight (' ', 16) << "pre_delay  room_size  damping  width  mix\n";

        for (const auto& preset : kPresets)
        {
            text << juce::String (preset.name).paddedRight (' ', 16)
                 << (juce::String (preset.preDelay, 1) + " ms").paddedRight (' ', 11)
                 << juce::String (preset.roomSize, 2).paddedRight (' ', 11)
                 << juce::String (preset.damping, 2).paddedRight (' ', 9)
                 << juce::String (preset.width, 2).paddedRight (' ', 7) << juce::String (preset.mix, 2) << "\n";
        }

        return text;
    }

    // One pass over the arguments: anything not starting with a dash, a lone "-", and everything
    // after "--" is positional, and options take their value inline as --name=value or from the
    // next argument. Only after the loop is the number of positionals checked against the input
    // mode.
    Status parseArguments (const juce::StringArray& args, Options& options)
    {
        juce::StringArray positional;
        auto onlyPositional = false;

        for (int i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];

            // A lone "-" is kept as a file name rather than read as an option.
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

            auto name = arg;
            juce::String inlineValue;
            // Only long options split at '=': "--mix=0.5" gives name "--mix" and value "0.5",
            // while "-x=1" stays whole and is rejected as unknown.
            const auto hasInlineValue = arg.startsWith ("--") && arg.containsChar ('=');

            if (hasInlineValue)
            {
                name = arg.upToFirstOccurrenceOf ("=", false, false);
                inlineValue = arg.fromFirstOccurrenceOf ("=", false, false);
            }

            // Returns nothing when name is not this flag, a usage error when a value was attached,
            // and success after setting the target.
            auto isFlag = [&] (const char* flag, bool& target) -> std::optional<Status>
            {
                if (name != flag)
                    return std::nullopt;

                if (hasInlineValue)
                    return Status::usage (name + " takes no value");

                target = true;
                return Status {};
            };

            // -h is the only short alias.
            if (name == "-h")
                name = "--help";

            for (auto [flag, target] : { std::pair<const char*, bool*> { "--help", &options.showHelp },
                                         { "--force", &options.force },
                                         { "--list-presets", &options.listPresets } })
                if (auto status = isFlag (flag, *target))
                {
                    if (! status->ok())
                        return *status;

                    // A cleared name marks the argument as handled, so the check below moves on to
                    // the next one.
                    name.clear();
                    break;
                }

            if (name.isEmpty())
                continue;

            if (! name.startsWith ("--"))
                return Status::usage ("unknown option " + name);

            const auto key = name.substring (2);
            // Parameter ids are accepted as options under their own names, alongside the fixed
            // option list.
            const auto knownWithValue = isParameterId (key)
                                        || juce::StringArray { "preset", "state", "block", "tail", "bits", "plot",
                                                               "synth", "rate", "channels" }
                                               .contains (key);

            if (! knownWithValue)
            {
                // A dashed spelling of a parameter gets a suggestion: --room-size points to
                // --room_size.
                const auto spelledWithUnderscores = key.replaceCharacter ('-', '_');

                if (isParameterId (spelledWithUnderscores))
                    return Status::usage ("unknown option " + name + " (did you mean --" + spelledWithUnderscores + "?)");

                return Status::usage ("unknown option " + name);
            }

            // The next argument is taken as the value even if it starts with a dash, so "--tail
            // -1" fails the range check rather than as a missing value.
            if (! hasInlineValue && i + 1 >= args.size())
                return Status::usage (name + " needs a value");

            const auto value = hasInlineValue ? inlineValue : args[++i];

            if (isParameterId (key))
            {
                // Kept as text and in order; resolveSettings checks them against the processor's
                // ranges, and a repeated parameter is applied later, so the last one wins.
                options.parameterTexts.emplace_back (key, value);
            }
            else if (key == "preset")
            {
                // Checked here so the error appears while parsing; resolveSettings looks the
                // preset up again.
                if (findPreset (value) == nullptr)
                    return Status::usage ("unknown preset " + value.quoted() + "; the presets are: " + presetNames());

                options.presetName = value;
            }
            else if (key == "state")
            {
                options.statePath = value;
            }
            else if (key == "plot")
            {
                // Only the extension is checked, ignoring case.
                if (! value.endsWithIgnoreCase (".png"))
                    return Status::usage ("--plot writes a PNG picture; give a file name ending in .png, not "
                                          + value.quoted());

                options.plotPath = value;
            }
            else if (key == "block")
            {
                if (! parseInteger (value, options.blockSize) || options.blockSize < 1
                    || options.blockSize > kMaxBlockSize)
                    return Status::usage ("--block takes a whole number of samples from 1 to "
                                          + juce::String (kMaxBlockSize) + ", not " + value.quoted());
            }
            else if (key == "tail")
            {
                double seconds = 0.0;

                // auto resets the tail to its default; a number sets a fixed length, and 0 renders
                // no tail at all.
                if (value.equalsIgnoreCase ("auto"))
                    options.tail = {};
                else if (parseNumber (value, seconds) && seconds >= 0.0 && seconds <= kMaxTailSeconds)
                    options.tail = { false, seconds };
                else
                    return Status::usage ("--tail takes auto or a number of seconds from 0 to "
                                          + formatNumber (kMaxTailSeconds) + ", not " + value.quoted());
            }
            else if (key == "bits")
            {
                // 16, 24 or 32 are accepted for either format; runCommandLine refuses 32 for FLAC
                // once it knows the extension.
                if (! parseInteger (value, options.bitDepth)
                    || (options.bitDepth != 16 && options.bitDepth != 24 && options.bitDepth != 32))
                    return Status::usage ("--bits takes 16, 24 or 32, not " + value.quoted());
            }
            else if (key == "synth")
            {
                // Kind names are matched ignoring case.
                const auto kind = value.toLowerCase();

                if (kind == "impulse")
                    options.synth = SynthKind::impulse;
                else if (kind == "burst")
                    options.synth = SynthKind::burst;
                else if (kind == "pluck")
                    options.synth = SynthKind::pluck;
                else
                    return Status::usage ("--synth takes impulse, burst or pluck, not " + value.quoted());
            }
            else if (key == "rate")
            {
                // The rate may be fractional; only its range is checked.
                if (! parseNumber (value, options.synthSampleRate) || options.synthSampleRate < kMinSynthRate
                    || options.synthSampleRate > kMaxSynthRate)
                    return Status::usage ("--rate takes a sample rate from " + formatNumber (kMinSynthRate) + " to "
                                          + formatNumber (kMaxSynthRate) + " Hz, not " + value.quoted());
            }
            else if (key == "channels")
            {
                if (! parseInteger (value, options.synthChannels) || options.synthChannels < 1
                    || options.synthChannels > 2)
                    return Status::usage ("--channels takes 1 or 2, not " + value.quoted());
            }
        }

        // Help and preset listing need no files, so the positional count is not checked.
        if (options.showHelp || options.listPresets)
            return {};

        // A file render takes INPUT and OUTPUT, a synthesised one only OUTPUT: "in.wav out.wav"
        // gives input in.wav and output out.wav, "--synth pluck out.wav" gives output out.wav.
        const auto expected = options.synth == SynthKind::none ? 2 : 1;

        if (positional.size() != expected)
        {
            if (options.synth != SynthKind::none)
                return Status::usage ("with --synth give only OUTPUT");

            return Status::usage (positional.isEmpty() ? juce::String ("give INPUT and OUTPUT files")
                                                       : positional.size() == 1 ? "give an OUTPUT file after INPUT"
                                                                                : "too many files: give INPUT and OUTPUT");
        }

        if (options.synth == SynthKind::none)
            options.inputPath = positional[0];

        // expected - 1 picks the last positional in both modes.
        options.outputPath = positional[expected - 1];
        return {};
    }

    //==============================================================================
    Status resolveSettings (AudioPluginAudioProcessor& processor, const Options& options,
                            std::vector<ParameterSetting>& settings)
    {
        // Starts empty; preset values are pushed first and explicit parameter options after them,
        // so when applied in order an explicit --mix overrides the preset's mix.
        settings.clear();

        if (options.presetName.isNotEmpty())
        {
            const auto* preset = findPreset (options.presetName);

            if (preset == nullptr)
                return Status::usage ("unknown preset " + options.presetName.quoted() + "; the presets are: "
                                      + presetNames());

            for (auto [id, value] : { std::pair<const char*, float> { ParamIds::preDelay, preset->preDelay },
                                      { ParamIds::roomSize, preset->roomSize },
                                      { ParamIds::damping, preset->damping },
                                      { ParamIds::width, preset->width },
                                      { ParamIds::mix, preset->mix } })
            {
                auto* parameter = processor.parameters.getParameter (id);
                // Presets hold plain values; the parameter's own range turns them into the
                // normalised 0 to 1 form the settings carry.
                settings.push_back ({ parameter, parameter->convertTo0to1 (value) });
            }
        }

        for (const auto& [id, rawText] : options.parameterTexts)
        {
            auto* parameter = processor.parameters.getParameter (id);

            if (parameter == nullptr)
                return Status::usage ("unknown parameter --" + id);

            const auto text = rawText.trim();

            if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
            {
                // Switch values must be one of a fixed word list, compared in lower case.
                if (! juce::StringArray { "on", "off", "yes", "no", "true", "false", "1", "0" }.contains (
                        text.toLowerCase()))
                    return Status::usage ("--" + id + " takes on or off, not " + rawText.quoted());
            }
            else
            {
                double value = 0.0;

                if (! parseNumber (text, value))
                    return Status::usage ("--" + id + " takes a number, not " + rawText.quoted());

                const auto& range = parameter->getNormalisableRange();

                // Checked in plain units before any conversion: --room_size 1.5 against a range of
                // 0 to 1 is refused with the range and label in the message.
                if (value < range.start || value > range.end)
                {
                    const auto label = parameter->getLabel();
                    return Status::usage ("--" + id + " " + text + " is outside its range " + formatNumber (range.start)
                                          + " to " + formatNumber (range.end)
                                          + (label.isNotEmpty() ? " " + label : juce::String()));
                }
            }

            // The parameter's own conversion, exactly as a host's text entry: snapped to its step.
            settings.push_back ({ parameter, parameter->getValueForText (text) });
        }

        return {};
    }

    // Reads the file into state and accepts it only if it decodes as the framework's binary XML
    // with the tag of the processor's state; nothing is applied here, so a bad file fails before
    // any output is written.
    Status loadStateFile (const AudioPluginAudioProcessor& processor, const juce::File& file,
                          juce::MemoryBlock& state)
    {
        const auto name = file.getFullPathName().quoted();

        if (! file.existsAsFile())
            return Status::io ("cannot read the state file " + name + ": no such file");

        if (! file.loadFileAsData (state))
            return Status::io ("cannot read the state file " + name);

        // Data larger than an int can count is refused as if it were not XML, since the decoder
        // takes an int size.
        const auto xml = state.getSize() <= (size_t) std::numeric_limits<int>::max()
                             ? juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize())
                             : nullptr;

        if (xml == nullptr || ! xml->hasTagName (processor.parameters.state.getType()))
            return Status::io (name + " is not a saved OrvaneReverb state");

        return {};
    }

    // The saved state is restored first and the settings after it, so command-line values override
    // the state; an empty block means no state file.
    void applySettings (AudioPluginAudioProcessor& processor, const juce::MemoryBlock& state,
                        const std::vector<ParameterSetting>& settings)
    {
        if (state.getSize() > 0)
            processor.setStateInformation (state.getData(), (int) state.getSize());

        // Each value goes through the host-notifying setter with its normalised value.
        for (const auto& setting : settings)
            setting.parameter->setValueNotifyingHost (setting.normalisedValue);
    }

    //==============================================================================
    Status renderStream (AudioPluginAudioProcessor& processor, const RenderSetup& setup, const BlockReader& read,
                         const BlockWriter& write, Analysis& analysis, const ProgressCallback& progress,
                         const std::atomic<bool>* cancel)
    {
        const auto numChannels = setup.numChannels;
        const auto blockSize = setup.blockSize;
        const auto sampleRate = setup.sampleRate;

        // Only one or two channels map onto the mono or stereo layout below.
        if (numChannels < 1 || numChannels > 2)
            return Status::io ("only mono and stereo audio can be rendered, not " + juce::String (numChannels)
                               + " channels");

        // The layout a host would choose for a mono or a stereo track.
        const auto channelSet = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (channelSet);
        layout.outputBuses.add (channelSet);

        // A refused layout ends the render before the processor is prepared.
        if (! processor.setBusesLayout (layout))
            return Status::io ("the processor refuses the " + channelName (numChannels) + " layout");

        // Rate and block size are set before prepareToPlay, so the processor prepares for the
        // blocks it will get; no block below is larger than blockSize.
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        // Resets any earlier contents so an Analysis can be reused.
        analysis = {};
        analysis.sampleRate = sampleRate;
        // About a millisecond per bin, rounded: 48000 Hz gives 48 samples, 44100 Hz gives 44, and
        // very low rates still get at least one.
        analysis.binSize = juce::jmax (1, juce::roundToInt (sampleRate * kAnalysisBinSeconds));
        BinAccumulator inputBins (analysis.binSize, analysis.inputPeak, analysis.inputEnergy);
        BinAccumulator outputBins (analysis.binSize, analysis.outputPeak, analysis.outputEnergy);

        const auto silence = juce::Decibels::decibelsToGain (kSilenceThresholdDb);
        // One buffer serves input and tail; views of it give the processor shorter blocks without
        // copying.
        juce::AudioBuffer<float> block (numChannels, blockSize);
        juce::MidiBuffer midi;

        // A sample is loud when any channel exceeds the silence gain.
        auto isLoud = [&] (const juce::AudioBuffer<float>& buffer, int index)
        {
            for (int channel = 0; channel < numChannels; ++channel)
                if (std::abs (buffer.getSample (channel, index)) > silence)
                    return true;

            return false;
        };

        // Output levels come from the processed samples and only from the numToKeep that are
        // written, so bins and peak describe exactly the file.
        auto processAndStore = [&] (juce::AudioBuffer<float>& buffer, int numToKeep)
        {
            outputBins.add (buffer, numToKeep);

            for (int channel = 0; channel < numChannels; ++channel)
                analysis.outputPeakValue =
                    juce::jmax (analysis.outputPeakValue, buffer.getMagnitude (channel, 0, numToKeep));

            return write (buffer, numToKeep);
        };

        // Checked once per block, so cancelling takes effect at the next block boundary.
        const auto interrupted = [cancel] { return cancel != nullptr && cancel->load(); };

        for (;;)
        {
            if (interrupted())
                return { exitInterrupted, "interrupted" };

            // Cleared first so any part the reader leaves unfilled is silence.
            block.clear();
            const auto numRead = read (block, blockSize);

            // A negative count is the reader's failure signal; zero means the input has ended.
            if (numRead < 0)
                return Status::io ("reading the input failed");

            if (numRead == 0)
                break;

            // A view of the first numRead samples, so a short last block is handed over as exactly
            // that many samples, as a host does.
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), numChannels, numRead);
            inputBins.add (view, numRead);

            // Searches backwards for this block's last loud sample; inputEndSample moves only when
            // the block has one, so it keeps an earlier position across quiet blocks: with 1024
            // samples before and the last loud one at index 99, it becomes 1124.
            for (int i = numRead; --i >= 0;)
                if (isLoud (view, i))
                {
                    analysis.inputEndSample = analysis.inputSamples + i + 1;
                    break;
                }

            // Processed in place: from here view holds the output.
            processor.processBlock (view, midi);

            if (! processAndStore (view, numRead))
                return Status::io ("writing the output failed");

            // Counted after the search above, which needs the count of samples before this block.
            analysis.inputSamples += numRead;

            if (progress)
                progress (analysis.inputSamples, 0);
        }

        // Closes the input's last partial bin; the output keeps accumulating through the tail.
        inputBins.flush();

        // An automatic tail is bounded by the processor's reported tail length and may end earlier
        // on silence; a fixed one runs its full length.
        const auto tailSeconds = setup.tail.automatic ? processor.getTailLengthSeconds() : setup.tail.seconds;
        // 10 s at 48000 Hz allows 480000 samples; zero or less means no tail.
        const auto maxTailSamples = (juce::int64) std::llround (tailSeconds * sampleRate);
        // Rounded up so the hold is never shorter than asked.
        const auto holdSamples = (juce::int64) std::ceil (kSilenceHoldSeconds * sampleRate);
        juce::int64 tailSamples = 0;
        juce::int64 quietRun = 0;
        auto tailDone = maxTailSamples <= 0;

        while (! tailDone)
        {
            if (interrupted())
                return { exitInterrupted, "interrupted" };

            // The last block is shortened so the tail never exceeds its maximum: 480000 samples in
            // blocks of 512 end with a block of 256.
            const auto numSamples = (int) juce::jmin ((juce::int64) blockSize, maxTailSamples - tailSamples);
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), numChannels, numSamples);
            // The tail is what the processor produces from silent input.
            view.clear();
            processor.processBlock (view, midi);

            auto numToKeep = numSamples;

            if (setup.tail.automatic)
            {
                for (int i = 0; i < numSamples; ++i)
                {
                    // The quiet run persists across blocks and any loud sample resets it; once it
                    // reaches holdSamples the output is kept up to and including that sample and
                    // the tail stops, so with holdSamples 4800 the tail keeps the last loud sample
                    // and the 4800 quiet ones after it.
                    quietRun = isLoud (view, i) ? 0 : quietRun + 1;

                    if (quietRun >= holdSamples)
                    {
                        numToKeep = i + 1;
                        tailDone = true;
                        break;
                    }
                }
            }

            tailSamples += numToKeep;
            // Either the silence hold or the maximum length ends the tail.
            tailDone = tailDone || tailSamples >= maxTailSamples;

            if (! processAndStore (view, numToKeep))
                return Status::io ("writing the output failed");

            if (progress)
                progress (analysis.inputSamples, tailSamples);
        }

        // Closes the output's last partial bin, after both input and tail have passed through it.
        outputBins.flush();
        // The total counts only kept samples, so it matches what was written.
        analysis.totalSamples = analysis.inputSamples + tailSamples;
        return {};
    }

    // Runs an in-memory buffer through renderStream and returns everything written, input part and
    // tail; the analysis goes to the caller's object when one is given, otherwise to a local one.
    juce::AudioBuffer<float> renderBuffer (AudioPluginAudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                           double sampleRate, int blockSize, TailLength tail, Analysis* analysis)
    {
        const auto numChannels = input.getNumChannels();
        juce::AudioBuffer<float> output (numChannels, 0);
        int readPosition = 0;
        int writePosition = 0;

        const BlockReader read = [&] (juce::AudioBuffer<float>& block, int maxSamples)
        {
            // Once the input is used up this returns 0, which ends renderStream's input loop.
            const auto count = juce::jmin (maxSamples, input.getNumSamples() - readPosition);

            for (int channel = 0; channel < numChannels; ++channel)
                block.copyFrom (channel, 0, input, channel, readPosition, count);

            readPosition += count;
            return count;
        };

        const BlockWriter write = [&] (const juce::AudioBuffer<float>& block, int numSamples)
        {
            // Grows the output to fit each block, keeping what is there and avoiding reallocation
            // where the framework can.
            output.setSize (numChannels, writePosition + numSamples, true, false, true);

            for (int channel = 0; channel < numChannels; ++channel)
                output.copyFrom (channel, writePosition, block, channel, 0, numSamples);

            writePosition += numSamples;
            return true;
        };

        Analysis localAnalysis;
        const auto status =
            renderStream (processor, { sampleRate, numChannels, blockSize, tail }, read, write,
                          analysis != nullptr ? *analysis : localAnalysis);
        // A failed render is only caught by the assertion; the buffer returned holds whatever was
        // written before it.
        jassertquiet (status.ok());
        return output;
    }

    //==============================================================================
    std::optional<DecayFit> measureDecay (const std::vector<float>& energyBins, double binSeconds,
                                          juce::int64 startBin)
    {
        const auto numBins = (juce::int64) energyBins.size();

        // A start outside the bins or a non-positive bin length gives no result.
        if (startBin < 0 || startBin >= numBins || binSeconds <= 0.0)
            return std::nullopt;

        // Schroeder's backward integral: the energy still to come from each bin on.
        std::vector<double> remaining ((size_t) (numBins - startBin));
        double sum = 0.0;

        // Summed from the end backwards, so remaining[k] is the energy from bin startBin + k to
        // the last bin: energies 4, 2, 1, 1 from startBin 0 give 8, 4, 2, 1.
        for (auto bin = numBins; --bin >= startBin;)
        {
            sum += (double) energyBins[(size_t) bin];
            remaining[(size_t) (bin - startBin)] = sum;
        }

        const auto total = remaining.front();

        // Written as a negation so a NaN total is refused as well as silence.
        if (! (total > 0.0))
            return std::nullopt;

        auto levelDb = [&] (size_t index)
        {
            // The level of what remains relative to the whole, in dB: 8, 4, 2, 1 give 0, -3.0,
            // -6.0 and -9.0; an empty remainder reads as -1000 dB.
            return remaining[index] > 0.0 ? 10.0 * std::log10 (remaining[index] / total) : -1000.0;
        };

        std::optional<size_t> first, last;

        // first is the first index at or below -5 dB, last the first at or below -25 dB, where the
        // scan stops; in the example above first is index 2 and last is never found, so there is
        // no fit.
        for (size_t index = 0; index < remaining.size(); ++index)
        {
            const auto level = levelDb (index);

            if (! first && level <= kFitStartDb)
                first = index;

            if (level <= kFitEndDb)
            {
                last = index;
                break;
            }
        }

        // The fit needs both ends and at least kMinFitBins bins between them, both ends included.
        if (! first || ! last || (int) (*last - *first) + 1 < kMinFitBins)
            return std::nullopt;

        // Least-squares line through the level over the fitted range.
        double sumT = 0.0, sumL = 0.0, sumTT = 0.0, sumTL = 0.0;
        const auto count = (double) (*last - *first + 1);

        for (auto index = *first; index <= *last; ++index)
        {
            // Times count from startBin, so the fitted intercept is the level at startBin.
            const auto t = (double) index * binSeconds;
            const auto level = levelDb (index);
            sumT += t;
            sumL += level;
            sumTT += t * t;
            sumTL += t * level;
        }

        // Mean energy over up to kLevelWindowBins bins from the given index, cut short at the end
        // of the data and floored at 1e-30, so silence reads as -300 dB instead of the logarithm
        // of zero.
        auto windowLevelDb = [&] (size_t index)
        {
            const auto windowStart = (size_t) startBin + index;
            const auto end = juce::jmin ((size_t) numBins, windowStart + (size_t) kLevelWindowBins);
            double energy = 0.0;

            for (auto bin = windowStart; bin < end; ++bin)
                energy += (double) energyBins[bin];

            return 10.0 * std::log10 (juce::jmax (1.0e-30, energy / (double) (end - windowStart)));
        };

        // A real decay loses at least kMinEnergyDropDb of energy between the fit's ends; a signal
        // simply cut off keeps its level there although its integral falls.
        if (windowLevelDb (*first) - windowLevelDb (*last) < kMinEnergyDropDb)
            return std::nullopt;

        // Zero only when all times are equal, which three or more distinct bins rule out.
        const auto denominator = count * sumTT - sumT * sumT;

        if (denominator <= 0.0)
            return std::nullopt;

        // Ordinary least-squares slope, in dB per second.
        const auto slope = (count * sumTL - sumT * sumL) / denominator;

        // Negated so a NaN slope is refused along with a flat or rising one.
        if (! (slope < 0.0))
            return std::nullopt;

        DecayFit fit;
        fit.slopeDbPerSecond = slope;
        // The time for 60 dB at this slope: -120 dB/s gives 0.5 s.
        fit.rt60Seconds = -kDecayRangeDb / slope;
        // Mean level minus slope times mean time: the line's value at time zero, that is at
        // startBin.
        fit.interceptDb = (sumL - slope * sumT) / count;
        fit.startBin = startBin;
        fit.fitFirstBin = startBin + (juce::int64) *first;
        fit.fitLastBin = startBin + (juce::int64) *last;
        return fit;
    }

    std::optional<DecayFit> measureDecay (const Analysis& analysis)
    {
        // From the first bin that holds nothing of the input's last audible sample.
        const auto startBin = (analysis.inputEndSample + analysis.binSize - 1) / analysis.binSize;
        // startBin is the bin index rounded up: inputEndSample 1000 with bins of 48 gives (1000 +
        // 47) / 48 = 21, since bin 20 covers samples 960 to 1007 and still holds sample 999. The
        // bin length in seconds comes from the real bin size, 44 / 44100 rather than exactly
        // 0.001.
        return measureDecay (analysis.outputEnergy, (double) analysis.binSize / analysis.sampleRate, startBin);
    }

    // Bins one channel at the analysis resolution and fits the decay from the very first bin,
    // returning only the RT60.
    std::optional<double> measureRt60 (const float* samples, int numSamples, double sampleRate)
    {
        std::vector<float> peaks, energies;
        const auto binSize = juce::jmax (1, juce::roundToInt (sampleRate * kAnalysisBinSeconds));
        BinAccumulator bins (binSize, peaks, energies);
        auto* channels = const_cast<float*> (samples); // the buffer only reads
        const juce::AudioBuffer<float> buffer (&channels, 1, numSamples);
        bins.add (buffer, numSamples);
        bins.flush();

        if (const auto fit = measureDecay (energies, (double) binSize / sampleRate, 0))
            return fit->rt60Seconds;

        return std::nullopt;
    }

    //==============================================================================
    juce::AudioBuffer<float> synthesise (SynthKind kind, double sampleRate, int numChannels)
    {
        // A fixed seed: the same command renders the same file every time.
        constexpr juce::int64 kSeed = 0x0a7e5eed;
        juce::Random random (kSeed);

        if (kind == SynthKind::impulse)
        {
            // The impulse is one sample of 1.0 on every channel.
            juce::AudioBuffer<float> buffer (numChannels, 1);

            for (int channel = 0; channel < numChannels; ++channel)
                buffer.setSample (channel, 0, 1.0f);

            return buffer;
        }

        if (kind == SynthKind::burst)
        {
            constexpr double kBurstSeconds = 0.3;
            constexpr double kFadeSeconds = 0.005;
            constexpr float kBurstGain = 0.5f; // -6 dBFS
            // 0.3 s at 48000 Hz is 14400 samples, with a fade of 240.
            const auto length = (int) std::lround (kBurstSeconds * sampleRate);
            const auto fade = juce::jmax (1, (int) std::lround (kFadeSeconds * sampleRate));
            juce::AudioBuffer<float> buffer (numChannels, length);

            for (int channel = 0; channel < numChannels; ++channel)
                for (int i = 0; i < length; ++i)
                {
                    // The gain rises linearly over the fade at each end: at i = 120 with a fade of
                    // 240 it is 0.5, and the first and last samples are 0.
                    const auto ramp = juce::jmin (1.0f, (float) juce::jmin (i, length - 1 - i) / (float) fade);
                    // Uniform noise up to kBurstGain in either direction at full ramp; channels
                    // are filled one after another from the same generator, so they carry
                    // different noise.
                    buffer.setSample (channel, i, kBurstGain * ramp * (random.nextFloat() * 2.0f - 1.0f));
                }

            return buffer;
        }

        if (kind == SynthKind::pluck)
        {
            // An arpeggiated A major chord of decaying harmonic tones, spread across the stereo field.
            constexpr std::array<double, 4> kNotesHz { 220.0, 277.18, 329.63, 440.0 };
            constexpr double kNoteSpacingSeconds = 0.25;
            constexpr double kLengthSeconds = 1.6;
            constexpr double kDecaySeconds = 0.22;
            constexpr float kNoteGain = 0.18f;
            constexpr int kHarmonics = 6;
            const auto length = (int) std::lround (kLengthSeconds * sampleRate);
            juce::AudioBuffer<float> buffer (numChannels, length);
            // Cleared because the notes overlap and are added into it.
            buffer.clear();

            for (size_t note = 0; note < kNotesHz.size(); ++note)
            {
                // Notes start at 0, 0.25, 0.5 and 0.75 s, and each rings until the buffer ends.
                const auto start = (int) std::lround ((double) note * kNoteSpacingSeconds * sampleRate);
                // Spreads the four notes evenly: 0, 1/3, 2/3 and 1.
                const auto pan = (float) note / (float) (kNotesHz.size() - 1); // 0 left .. 1 right

                for (int i = start; i < length; ++i)
                {
                    const auto t = (double) (i - start) / sampleRate;
                    double sample = 0.0;

                    // Harmonic n has amplitude 1/n and decays n times faster, so higher partials
                    // fade first.
                    for (int harmonic = 1; harmonic <= kHarmonics; ++harmonic)
                        sample += std::sin (juce::MathConstants<double>::twoPi * kNotesHz[note] * harmonic * t)
                                  * std::exp (-t * harmonic / kDecaySeconds) / harmonic;

                    const auto value = kNoteGain * (float) sample;

                    if (numChannels == 1)
                        buffer.addSample (0, i, value);
                    else
                    {
                        // Equal-power pan: the squared gains sum to 1, so pan 1/3 gives about
                        // 0.816 left and 0.577 right.
                        buffer.addSample (0, i, value * std::sqrt (1.0f - pan));
                        buffer.addSample (1, i, value * std::sqrt (pan));
                    }
                }
            }

            return buffer;
        }

        // SynthKind::none gives an empty buffer with the requested channels.
        return juce::AudioBuffer<float> (numChannels, 0);
    }

    //==============================================================================
    int runCommandLine (const juce::StringArray& args, const Console& console)
    {
        // Prefixes the message, adds the --help hint only for usage errors, and returns the
        // status's exit code.
        auto fail = [&] (const Status& status)
        {
            auto message = "orvane-render: " + status.message + "\n";

            if (status.exitCode == exitUsageError)
                message << "run orvane-render --help for the options\n";

            console.err (message);
            return status.exitCode;
        };

        if (args.isEmpty())
        {
            console.err (usageText());
            return exitUsageError;
        }

        Options options;

        if (const auto status = parseArguments (args, options); ! status.ok())
            return fail (status);

        // Help is answered before preset listing when both are given.
        if (options.showHelp)
        {
            console.out (usageText());
            return exitSuccess;
        }

        if (options.listPresets)
        {
            console.out (presetListText());
            return exitSuccess;
        }

        // Created before the settings are resolved, since ranges and conversions come from its
        // parameters.
        AudioPluginAudioProcessor processor;
        std::vector<ParameterSetting> settings;

        if (const auto status = resolveSettings (processor, options, settings); ! status.ok())
            return fail (status);

        // The output's format follows its extension.
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        const auto outputFile = cwd.getChildFile (options.outputPath);
        // The extension is compared in lower case; .wave also counts as WAV, and anything other
        // than .wav, .wave and .flac is refused.
        const auto extension = outputFile.getFileExtension().toLowerCase();
        const auto isFlac = extension == ".flac";

        if (! isFlac && extension != ".wav" && extension != ".wave")
            return fail (Status::usage ("OUTPUT must end in .wav or .flac, not " + options.outputPath.quoted()));

        // A bit depth of 0 means none was given: FLAC then gets 24 and WAV 32-bit float.
        const auto bitDepth = options.bitDepth != 0 ? options.bitDepth : (isFlac ? 24 : 32);

        if (isFlac && bitDepth == 32)
            return fail (Status::usage ("FLAC holds 16 or 24 bits; use --bits 16 or 24, or a .wav OUTPUT for 32-bit float"));

        const auto plotFile = options.plotPath.isNotEmpty() ? cwd.getChildFile (options.plotPath) : juce::File();

        // Input first: nothing is written unless it can be read.
        juce::AudioFormatManager formats;
        // WAV, AIFF and FLAC readers, with WAV registered as the default format.
        formats.registerFormat (new juce::WavAudioFormat(), true);
        formats.registerFormat (new juce::AiffAudioFormat(), false);
        formats.registerFormat (new juce::FlacAudioFormat(), false);

        std::unique_ptr<juce::AudioFormatReader> reader;
        juce::AudioBuffer<float> synthesised;
        double sampleRate = options.synthSampleRate;
        int numChannels = options.synthChannels;
        juce::int64 inputLength = 0;
        juce::String inputName;

        if (options.synth == SynthKind::none)
        {
            const auto inputFile = cwd.getChildFile (options.inputPath);
            inputName = inputFile.getFileName();
            const auto quotedInput = inputFile.getFullPathName().quoted();

            // The input checks run in order: a directory, a missing file, the output or plot being
            // the input itself, then whether a decoder accepts it.
            if (inputFile.isDirectory())
                return fail (Status::io ("cannot read " + quotedInput + ": it is a directory"));

            if (! inputFile.existsAsFile())
                return fail (Status::io ("cannot read " + quotedInput + ": no such file"));

            // Refused before anything is opened for writing, since writing onto the source would
            // destroy what is being read.
            if (isSameFile (inputFile, outputFile))
                return fail (Status::io ("OUTPUT is the input file " + quotedInput + "; refusing to overwrite the input"));

            if (plotFile != juce::File() && isSameFile (inputFile, plotFile))
                return fail (Status::io ("the plot would overwrite the input file " + quotedInput));

            reader.reset (formats.createReaderFor (inputFile));

            if (reader == nullptr)
                return fail (Status::io ("cannot read " + quotedInput + ": not a WAV, AIFF or FLAC file this tool can decode"));

            if (reader->numChannels < 1 || reader->numChannels > 2)
                return fail (Status::io (quotedInput + " has " + juce::String (reader->numChannels)
                                         + " channels; only mono and stereo files can be rendered"));

            // Negated so a NaN rate is refused as well.
            if (! (reader->sampleRate > 0.0))
                return fail (Status::io (quotedInput + " has no valid sample rate"));

            sampleRate = reader->sampleRate;
            numChannels = (int) reader->numChannels;
            inputLength = reader->lengthInSamples;
        }
        else
        {
            synthesised = synthesise (options.synth, sampleRate, numChannels);
            inputLength = synthesised.getNumSamples();
            inputName = "synthesised " + synthName (options.synth);
        }

        // Targets are checked after the input, so an unreadable input is reported first.
        if (const auto status = checkWritableTarget (outputFile, "OUTPUT", options.force); ! status.ok())
            return fail (status);

        if (plotFile != juce::File())
            if (const auto status = checkWritableTarget (plotFile, "the plot", options.force); ! status.ok())
                return fail (status);

        juce::MemoryBlock state;

        if (options.statePath.isNotEmpty())
            if (const auto status = loadStateFile (processor, cwd.getChildFile (options.statePath), state);
                ! status.ok())
                return fail (status);

        applySettings (processor, state, settings);

        // Written beside the target and renamed only once complete, so an interrupted or failed
        // render never leaves a truncated file under the output's name.
        juce::TemporaryFile temporaryOutput (outputFile, juce::TemporaryFile::useHiddenFile);
        const auto quotedOutput = outputFile.getFullPathName().quoted();
        // Opened on the temporary file; the writer reaches it only through the forwarder below.
        juce::FileOutputStream fileStream (temporaryOutput.getFile());

        if (fileStream.failedToOpen())
            return fail (Status::io ("cannot write " + quotedOutput + ": " + fileStream.getStatus().getErrorMessage()));

        // The forwarder is what the writer takes ownership of, so fileStream survives
        // writer.reset() and its status can still be checked.
        std::unique_ptr<juce::OutputStream> stream = std::make_unique<ForwardingStream> (fileStream);

        juce::WavAudioFormat wavFormat;
        juce::FlacAudioFormat flacFormat;
        // The cast gives both branches of the conditional the common AudioFormat type.
        auto writer = createWriter (isFlac ? static_cast<juce::AudioFormat&> (flacFormat) : wavFormat, stream,
                                    sampleRate, numChannels, bitDepth);

        if (writer == nullptr)
            return fail (Status::io ("cannot write " + quotedOutput + " as " + juce::String (bitDepth) + "-bit "
                                     + (isFlac ? "FLAC" : "WAV") + " at " + formatNumber (sampleRate) + " Hz"));

        // Progress only where someone is watching and the render takes a while.
        const auto showProgress = console.errIsTerminal && (double) inputLength / sampleRate > kProgressMinSeconds;
        int lastProgressStep = -1;
        juce::String progressLine;

        const ProgressCallback progress = [&] (juce::int64 inputDone, juce::int64 tailDone)
        {
            if (! showProgress)
                return;

            const auto fraction = inputLength > 0 ? juce::jlimit (0.0, 1.0, (double) inputDone / (double) inputLength) : 1.0;
            // Redraws only when the whole percent or the number of tail tenths of a second
            // changes: 42 % with 16800 tail samples at 48000 Hz is step 3042.
            const auto step = (int) (fraction * 100.0) + (int) ((double) tailDone / (0.1 * sampleRate)) * 1000;

            if (step == lastProgressStep)
                return;

            lastProgressStep = step;
            const auto filled = (int) std::lround (fraction * kProgressBarWidth);
            progressLine = "\r[" + juce::String::repeatedString ("#", filled)
                           + juce::String::repeatedString ("-", kProgressBarWidth - filled) + "] "
                           + juce::String ((int) (fraction * 100.0)).paddedLeft (' ', 3) + "%  "
                           + juce::String ((double) inputDone / sampleRate, 1) + " / "
                           + juce::String ((double) inputLength / sampleRate, 1) + " s";

            if (tailDone > 0)
                progressLine << "  + tail " << juce::String ((double) tailDone / sampleRate, 1) << " s";

            console.err (progressLine);
        };

        juce::int64 readPosition = 0;
        // Serves either the file or the synthesised buffer, tracking the position itself; a failed
        // file read returns -1, which renderStream reports as a read error.
        const BlockReader read = [&] (juce::AudioBuffer<float>& block, int maxSamples) -> int
        {
            // Clamped to what is left of the announced length, so reading stops there and returns
            // 0.
            const auto count = (int) juce::jmin ((juce::int64) maxSamples, inputLength - readPosition);

            if (count <= 0)
                return 0;

            if (reader != nullptr)
            {
                if (! reader->read (&block, 0, count, readPosition, true, true))
                    return -1;
            }
            else
            {
                for (int channel = 0; channel < numChannels; ++channel)
                    block.copyFrom (channel, 0, synthesised, channel, (int) readPosition, count);
            }

            readPosition += count;
            return count;
        };

        // The writer's own result is passed back; false makes renderStream stop with a write
        // error.
        const BlockWriter write = [&] (const juce::AudioBuffer<float>& block, int numSamples)
        { return writer->writeFromAudioSampleBuffer (block, 0, numSamples); };

        Analysis analysis;
        const auto renderStatus = renderStream (processor, { sampleRate, numChannels, options.blockSize, options.tail },
                                                read, write, analysis, progress, console.cancel);

        // The bar's line is blanked before any further message.
        if (progressLine.isNotEmpty())
            console.err ("\r" + juce::String::repeatedString (" ", progressLine.length()) + "\r");

        // On a read or write failure only the temporary file was written, so the message says the
        // target is left untouched.
        if (! renderStatus.ok())
            return fail (renderStatus.exitCode == exitIoError
                             ? Status::io (renderStatus.message + " (" + quotedOutput + " left untouched)")
                             : renderStatus);

        writer.reset(); // completes the file's headers
        // Flushed and checked before the rename, so a failed write such as a full disk stops
        // before the target is replaced.
        fileStream.flush();

        if (fileStream.getStatus().failed())
            return fail (Status::io ("cannot write " + quotedOutput + ": " + fileStream.getStatus().getErrorMessage()));

        // Only now is the target replaced by the finished temporary file.
        if (! temporaryOutput.overwriteTargetFileWithTemporary())
            return fail (Status::io ("cannot replace " + quotedOutput));

        // The decay is measured after the audio is in place, so a plot failure below still leaves
        // the audio written.
        const auto decay = measureDecay (analysis);
        const auto formatName = isFlac ? juce::String (bitDepth) + "-bit FLAC"
                                       : bitDepth == 32 ? juce::String ("32-bit float WAV")
                                                        : juce::String (bitDepth) + "-bit WAV";

        if (plotFile != juce::File())
        {
            const auto image = drawPlot (analysis, decay, "OrvaneReverb: " + inputName,
                                         settingsSummary (processor, options.presetName));
            // The plot uses the same temporary-file scheme as the audio.
            juce::TemporaryFile temporaryPlot (plotFile, juce::TemporaryFile::useHiddenFile);
            auto written = false;

            {
                // The stream lives in its own scope so it is closed before the temporary file
                // replaces the target.
                juce::FileOutputStream plotStream (temporaryPlot.getFile());
                juce::PNGImageFormat png;
                // written stays false if the stream never opened or the encoder fails, and turns
                // false when the flush reports an error.
                written = plotStream.openedOk() && png.writeImageToStream (image, plotStream);
                plotStream.flush();
                written = written && plotStream.getStatus().wasOk();
            }

            if (! written || ! temporaryPlot.overwriteTargetFileWithTemporary())
                return fail (Status::io ("cannot write the plot " + plotFile.getFullPathName().quoted()));
        }

        juce::String summary;
        summary << outputFile.getFileName() << ": " << juce::String ((double) analysis.totalSamples / sampleRate, 2)
                << " s (" << juce::String ((double) analysis.inputSamples / sampleRate, 2) << " s input + "
                << juce::String ((double) (analysis.totalSamples - analysis.inputSamples) / sampleRate, 2)
                << " s tail), " << formatNumber (sampleRate) << " Hz " << channelName (numChannels) << ", "
                << formatName << ", peak " << decibelText (analysis.outputPeakValue);

        // Only integer formats clip; a 32-bit float file keeps samples above 1.0.
        if (bitDepth != 32 && analysis.outputPeakValue > 1.0f)
            summary << " (clipped)";

        if (decay)
            summary << ", RT60 " << juce::String (decay->rt60Seconds, 2) << " s";

        console.out (summary + "\n");
        return exitSuccess;
    }
} // namespace render
