/*
 * Tests for the command-line renderer check its output against the same processor driven block by
 * block in-process, and check its failures against exit codes, message fragments and the unchanged
 * contents of a scratch directory. Helpers make seeded noise, write and read audio files, and
 * compare buffers bit for bit. RenderToolTest gives each test a fresh temporary working directory
 * and captures the tool's console text into strings; run() relies on SetUp having moved into that
 * directory, because every path passed is relative. Parameterised suites cover layouts, rates and
 * block sizes, usage and file errors, and RT60 measurement on synthetic exponential decays, while
 * plain tests cover tail length, formats, settings precedence and synthesised input.
 */
#include "RenderCore.h"

#include "PluginEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace
{
    //==============================================================================
    juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, juce::int64 seed, float gain = 0.5f)
    {
        // Seeding with the caller's value makes the noise repeatable, so the tool's run and
        // driveDirectly see the same samples; each sample is uniform in [-gain, gain) because
        // nextFloat lies in [0, 1).
        juce::Random random (seed);
        juce::AudioBuffer<float> buffer (numChannels, numSamples);

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (channel, i, gain * (random.nextFloat() * 2.0f - 1.0f));

        return buffer;
    }

    void writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
    {
        // JUCE's FileOutputStream writes after any existing content, so the file is removed first
        // to make the new WAV start at byte zero.
        file.deleteFile();
        juce::WavAudioFormat wav;
        // Written at 32 bits per sample, the same depth the equivalence test expects to read back
        // from the rendered file.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, (unsigned int) buffer.getNumChannels(),
                                 32, {}, 0));
        // ASSERT_* in a void helper only returns from this helper; the calling test keeps running
        // after a failure here, and its later checks then fail on the missing file.
        ASSERT_NE (writer, nullptr);
        // The writer finishes the file when it goes out of scope at the end of this function.
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
    }

    // An empty buffer with rate and bit depth of zero is what an unreadable file yields, so checks
    // on those fields fail instead of crashing.
    struct ReadResult
    {
        juce::AudioBuffer<float> buffer;
        double sampleRate = 0.0;
        unsigned int bitsPerSample = 0;
    };

    ReadResult readAudio (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        // The reader is chosen from the file among the registered basic formats, not from the name
        // alone, so .wav, .aiff and .flac inputs all go through here.
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        ReadResult result;

        if (reader == nullptr)
            return result;

        // lengthInSamples is 64-bit; the casts assume test files fit an int, which every file here
        // does.
        result.buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        // Reads the whole file from sample 0 into sample 0 of the buffer, taking both the left and
        // right channels.
        reader->read (&result.buffer, 0, (int) reader->lengthInSamples, 0, true, true);
        result.sampleRate = reader->sampleRate;
        result.bitsPerSample = reader->bitsPerSample;
        return result;
    }

    // A parameter ID with a value in that parameter's own units (milliseconds, 0 to 1, or 1 for
    // on), normalised only when it is applied.
    struct Setting
    {
        const char* id;
        float plainValue;
    };

    // The processor driven the way a host would: input in blocks (the last one short), then silence.
    juce::AudioBuffer<float> driveDirectly (const std::vector<Setting>& settings, const juce::AudioBuffer<float>& input,
                                            double sampleRate, int blockSize, int tailSamples)
    {
        AudioPluginAudioProcessor processor;

        for (const auto& setting : settings)
        {
            // The ID must exist, since the result is dereferenced without a check; every ID passed
            // in comes from ParamIds or from the processor's own parameters.
            auto* parameter = processor.parameters.getParameter (setting.id);
            // convertTo0to1 maps the plain value through the parameter's range and snapping, the
            // way a host sets it.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (setting.plainValue));
        }

        const auto numChannels = input.getNumChannels();
        // Input and output buses take the file's channel count: mono for one channel, stereo for
        // anything else.
        const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        EXPECT_TRUE (processor.setBusesLayout (layout));
        // The rate and block size are set before prepareToPlay as well as passed to it, so the
        // processor reports them the way it would under a host.
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        const auto inputLength = input.getNumSamples();
        juce::AudioBuffer<float> output (numChannels, inputLength + tailSamples);
        // Zeroed so the tail span starts as silence; the processor then overwrites both spans in
        // place.
        output.clear();
        juce::MidiBuffer midi;

        // Processes output[start, start + length) in place, blockSize samples at a time with a
        // short last block; e.g. the mono case's 8837 samples at 333 give 26 full blocks and one
        // of 179.
        auto runSpan = [&] (int start, int length)
        {
            for (int offset = 0; offset < length; offset += blockSize)
            {
                const auto count = juce::jmin (blockSize, length - offset);
                // A fresh buffer per block hands processBlock exactly count samples, as a host
                // does with a short final block.
                juce::AudioBuffer<float> block (numChannels, count);

                for (int channel = 0; channel < numChannels; ++channel)
                    block.copyFrom (channel, 0, output, channel, start + offset, count);

                processor.processBlock (block, midi);

                for (int channel = 0; channel < numChannels; ++channel)
                    output.copyFrom (channel, start + offset, block, channel, 0, count);
            }
        };

        // The input is copied in first, then both spans run back to back on the same processor, so
        // the tail continues the reverb state the input left behind rather than starting fresh.
        for (int channel = 0; channel < numChannels; ++channel)
            output.copyFrom (channel, 0, input, channel, 0, inputLength);

        runSpan (0, inputLength);
        // A tailSamples of zero runs no blocks and the output is just the processed input.
        runSpan (inputLength, tailSamples);
        return output;
    }

    // Bit-for-bit comparison of the first numSamples of every channel; differing channel counts or
    // a buffer shorter than numSamples count as different, and memcmp also tells -0.0 from 0.0.
    bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int numSamples)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() < numSamples || b.getNumSamples() < numSamples)
            return false;

        for (int channel = 0; channel < a.getNumChannels(); ++channel)
            if (std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel), sizeof (float) * (size_t) numSamples)
                != 0)
                return false;

        return true;
    }

    //==============================================================================
    // A scratch directory per test; everything in it is compared before and after a failing run.
    class RenderToolTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // createTempFile only yields an unused name; the directory itself is made on the next
            // line.
            directory = juce::File::createTempFile ("orvane-render-test");
            ASSERT_TRUE (directory.createDirectory());
            // The tool is given relative paths, so the working directory moves into the scratch
            // directory here and is restored in TearDown before the directory is deleted.
            previousDirectory = juce::File::getCurrentWorkingDirectory();
            directory.setAsCurrentWorkingDirectory();
        }

        void TearDown() override
        {
            previousDirectory.setAsCurrentWorkingDirectory();
            directory.deleteRecursively();
        }

        // Clears the captured text first, so out and err hold only this run's output; cancel, when
        // given, is handed to the tool through the console, and the tool's exit code is returned.
        int run (const juce::StringArray& args, const std::atomic<bool>* cancel = nullptr)
        {
            out.clear();
            err.clear();
            render::Console console;
            console.out = [this] (const juce::String& text) { out << text; };
            console.err = [this] (const juce::String& text) { err << text; };
            console.cancel = cancel;
            return render::runCommandLine (args, console);
        }

        // Every file and directory below the scratch directory, as relative paths, so comparing
        // two listings shows anything created or removed at any depth.
        juce::StringArray listing() const
        {
            juce::StringArray names;

            for (const auto& entry : juce::RangedDirectoryIterator (directory, true, "*",
                                                                    juce::File::findFilesAndDirectories))
                names.add (entry.getFile().getRelativePathFrom (directory));

            // Sorting, case-sensitively, makes the result independent of the order in which the
            // iterator returns entries.
            names.sort (false);
            return names;
        }

        juce::File file (const juce::String& name) const { return directory.getChildFile (name); }

        juce::File directory, previousDirectory;
        juce::String out, err;
    };

    //==============================================================================
    struct EquivalenceCase
    {
        int numChannels;
        double sampleRate;
        int blockSize;
        // Extra command-line arguments; the settings below must give the same plain values for the
        // direct run to match the tool's.
        juce::StringArray options;
        std::vector<Setting> settings; // what the options mean, for driving the processor directly
    };

    // gtest calls this to describe a case in test output instead of dumping the struct's raw
    // bytes.
    void PrintTo (const EquivalenceCase& testCase, std::ostream* stream)
    {
        *stream << (testCase.numChannels == 1 ? "mono" : "stereo") << " " << testCase.sampleRate << " Hz, block "
                << testCase.blockSize << " " << testCase.options.joinIntoString (" ");
    }

    class RenderEquivalence : public RenderToolTest, public ::testing::WithParamInterface<EquivalenceCase>
    {
    };

    TEST_P (RenderEquivalence, RenderedFileEqualsTheProcessorDrivenBlockByBlock)
    {
        const auto& param = GetParam();
        constexpr double kTailSeconds = 0.3;
        // 0.2 s plus 17 samples keeps the length off a multiple of the block sizes used, so the
        // last input block is short; e.g. 48000 Hz gives 9617 samples, 18 blocks of 512 and one of
        // 401.
        const auto input = makeNoise (param.numChannels, (int) (0.2 * param.sampleRate) + 17, 42);
        writeWav (file ("in.wav"), input, param.sampleRate);

        auto args = juce::StringArray { "in.wav", "out.wav", "--block", juce::String (param.blockSize), "--tail",
                                        juce::String (kTailSeconds) };
        args.addArray (param.options);
        ASSERT_EQ (run (args), render::exitSuccess) << err;

        const auto rendered = readAudio (file ("out.wav"));
        // The tail the test expects from --tail 0.3, rounded to the nearest sample: 14400 at 48000
        // Hz, 13230 at 44100 and 6615 at 22050.
        const auto tailSamples = (int) std::llround (kTailSeconds * param.sampleRate);
        const auto expected = driveDirectly (param.settings, input, param.sampleRate, param.blockSize, tailSamples);

        EXPECT_EQ (rendered.sampleRate, param.sampleRate);
        EXPECT_EQ (rendered.bitsPerSample, 32u);
        ASSERT_EQ (rendered.buffer.getNumSamples(), expected.getNumSamples());
        // Exact equality, not a tolerance: any difference in block boundaries, parameter values,
        // layout or tail length shows up here.
        EXPECT_TRUE (identical (rendered.buffer, expected, expected.getNumSamples()));
    }

    // The cases cover a default stereo render, a mono file, a preset plus an override, the
    // --name=value form and single-sample blocks; each settings list gives the plain values the
    // test expects those options to produce.
    INSTANTIATE_TEST_SUITE_P (
        LayoutsRatesAndBlocks, RenderEquivalence,
        ::testing::Values (
            EquivalenceCase { 2, 48000.0, 512, {}, {} },
            EquivalenceCase { 1, 44100.0, 333, { "--pre_delay", "12.5" }, { { ParamIds::preDelay, 12.5f } } },
            EquivalenceCase { 2, 96000.0, 64,
                              { "--preset", "Hall", "--mix", "0.6" },
                              { { ParamIds::preDelay, 25.0f }, { ParamIds::roomSize, 0.72f },
                                { ParamIds::damping, 0.35f }, { ParamIds::width, 0.9f }, { ParamIds::mix, 0.6f } } },
            EquivalenceCase { 2, 44100.0, 2048, { "--mono", "on", "--room_size=0.9" },
                              { { ParamIds::mono, 1.0f }, { ParamIds::roomSize, 0.9f } } },
            EquivalenceCase { 2, 22050.0, 1, { "--freeze", "on" }, { { ParamIds::freeze, 1.0f } } }),
        [] (const ::testing::TestParamInfo<EquivalenceCase>& testCase)
        {
            // gtest needs unique names of letters, digits and underscores; channel layout, rate
            // and block size together set the five cases apart.
            return std::string (testCase.param.numChannels == 1 ? "mono" : "stereo") + "_"
                   + std::to_string ((int) testCase.param.sampleRate) + "_block" + std::to_string (testCase.param.blockSize);
        });

    //==============================================================================
    TEST (RenderTail, AutomaticTailStopsAfterAHundredMillisecondsBelowMinus90dB)
    {
        constexpr double sampleRate = 48000.0;
        constexpr int blockSize = 256;
        // 4800 samples, 0.1 s of noise at 48000 Hz.
        const auto input = makeNoise (2, 4800, 7);

        for (const auto* preset : { "Small Room", "Cathedral" })
        {
            SCOPED_TRACE (preset);
            // A fresh processor per preset, so reverb state from one preset cannot leak into the
            // next.
            AudioPluginAudioProcessor processor;
            render::Options options;
            options.presetName = preset;
            std::vector<render::ParameterSetting> settings;
            ASSERT_TRUE (render::resolveSettings (processor, options, settings).ok());
            // No saved state is passed, so the processor gets only the resolved preset settings.
            render::applySettings (processor, {}, settings);

            // The last argument is left empty, and the checks below test the tail length that
            // renderBuffer chooses on its own.
            const auto output = render::renderBuffer (processor, input, sampleRate, blockSize, {});
            // Rounded up, so a hold that falls between samples still covers a whole last sample.
            const auto hold = (int) std::ceil (render::kSilenceHoldSeconds * sampleRate);
            const auto tailLength = output.getNumSamples() - input.getNumSamples();
            const auto silence = juce::Decibels::decibelsToGain (render::kSilenceThresholdDb);

            // The tail must last at least the quiet hold and no longer than the processor's
            // declared tail length.
            ASSERT_GE (tailLength, hold);
            ASSERT_LE (tailLength, (int) (processor.getTailLengthSeconds() * sampleRate));

            // getMagnitude gives the peak absolute sample over the last hold samples of a channel,
            // so every one of them must be at or below the threshold gain.
            for (int channel = 0; channel < 2; ++channel)
                EXPECT_LE (output.getMagnitude (channel, output.getNumSamples() - hold, hold), silence);

            // The sample just before the quiet stretch was still audible: the tail is no longer than needed.
            auto loudBefore = false;

            // One channel over the threshold is enough to show the quiet stretch began just there.
            for (int channel = 0; channel < 2; ++channel)
                loudBefore = loudBefore || std::abs (output.getSample (channel, output.getNumSamples() - hold - 1)) > silence;

            EXPECT_TRUE (loudBefore);

            // The resolved settings are turned back into plain values so driveDirectly can replay
            // them; rendering the same input with the measured tail length must then match bit for
            // bit.
            std::vector<Setting> direct;

            for (const auto& setting : settings)
                direct.push_back ({ setting.parameter->getParameterID().toRawUTF8(),
                                    setting.parameter->convertFrom0to1 (setting.normalisedValue) });

            const auto expected = driveDirectly (direct, input, sampleRate, blockSize, tailLength);
            EXPECT_TRUE (identical (output, expected, output.getNumSamples()));
        }
    }

    TEST (RenderTail, FrozenTailEndsAtThePluginsTailLength)
    {
        // At 8000 Hz the plugin's full tail length comes to few samples, keeping the frozen render
        // short.
        constexpr double sampleRate = 8000.0;
        AudioPluginAudioProcessor processor;
        // A normalised 1.0 puts mix at the top of its range.
        processor.parameters.getParameter (ParamIds::mix)->setValueNotifyingHost (1.0f);
        const auto input = makeNoise (1, 800, 3);
        // Shared by the callbacks below: how far the reader has got, and how many samples the
        // writer has been handed.
        int readPosition = 0;
        juce::int64 written = 0;

        // Copies up to maxSamples into channel 0 and returns how many; 800 samples in 128-sample
        // reads give six full reads, one of 32, then 0 once the input is used up.
        const render::BlockReader read = [&] (juce::AudioBuffer<float>& block, int maxSamples)
        {
            const auto count = juce::jmin (maxSamples, input.getNumSamples() - readPosition);
            block.copyFrom (0, 0, input, 0, readPosition, count);
            readPosition += count;
            return count;
        };

        const render::BlockWriter write = [&] (const juce::AudioBuffer<float>&, int numSamples)
        {
            // Only the count is kept; returning true reports each write as successful.
            written += numSamples;
            return true;
        };

        // Freezing once the input has filled the reverb: the tail then never decays.
        const render::ProgressCallback freezeAtTheEnd = [&] (juce::int64 inputDone, juce::int64 tailDone)
        {
            // Turns freeze on at the first report where all 800 input samples are done and no tail
            // has been rendered yet, so freeze takes effect where the input ends and the tail
            // begins.
            if (tailDone == 0 && inputDone == input.getNumSamples())
                processor.parameters.getParameter (ParamIds::freeze)->setValueNotifyingHost (1.0f);
        };

        render::Analysis analysis;
        // renderStream is driven only through the read and write callbacks here, so no file is
        // opened.
        ASSERT_TRUE (render::renderStream (processor, { sampleRate, 1, 128, {} }, read, write, analysis, freezeAtTheEnd)
                         .ok());

        // A frozen tail never falls below the silence threshold, so the render must run the whole
        // declared tail length, rounded to the nearest sample.
        EXPECT_EQ (written - input.getNumSamples(), (juce::int64) std::llround (processor.getTailLengthSeconds() * sampleRate));
        EXPECT_EQ (analysis.totalSamples, written);
        // A tail that never decays must give measureDecay nothing to report.
        EXPECT_FALSE (render::measureDecay (analysis).has_value());
    }

    //==============================================================================
    struct ErrorCase
    {
        const char* description;
        juce::StringArray args;
        int exitCode;
        // Substrings that must all appear on standard error; the wording around them may vary.
        juce::StringArray messageParts;
    };

    void PrintTo (const ErrorCase& testCase, std::ostream* stream)
    {
        *stream << testCase.args.joinIntoString (" ");
    }

    class RenderErrors : public RenderToolTest, public ::testing::WithParamInterface<ErrorCase>
    {
    protected:
        void SetUp() override
        {
            // The base SetUp runs first, so the fixture files below land in the scratch directory.
            RenderToolTest::SetUp();
            writeWav (file ("in.wav"), makeNoise (2, 4800, 1), 48000.0);
            writeWav (file ("surround.wav"), makeNoise (3, 480, 2), 48000.0);
            // Fixture files the error cases name: text posing as audio and as saved state, and
            // files that must survive untouched.
            file ("notes.wav").replaceWithText ("not audio at all");
            file ("existing.wav").replaceWithText ("keep me");
            file ("garbage.state").replaceWithText ("VC2! but not really");
            file ("existing.png").replaceWithText ("keep me too");
            // A real WAV under a .png name lets one file serve as both a valid input and a plot
            // path.
            writeWav (file ("wave.png"), makeNoise (1, 480, 3), 48000.0);
            file ("sub").createDirectory();
            // A directory named like an output file, so only its kind and not its name can reject
            // it.
            file ("sub.wav").createDirectory();
        }
    };

    TEST_P (RenderErrors, FailsWithItsExitCodeAndMessageAndLeavesNothingBehind)
    {
        const auto& param = GetParam();
        // Taken after SetUp, so the listing includes every fixture file.
        const auto before = listing();

        EXPECT_EQ (run (param.args), param.exitCode) << err;

        for (const auto& part : param.messageParts)
            EXPECT_TRUE (err.contains (part)) << "missing " << part << " in: " << err;

        // A failing run must print nothing to standard output and change no file or directory, and
        // existing.wav must keep its text even in cases that pass --force.
        EXPECT_TRUE (out.isEmpty()) << out;
        EXPECT_EQ (listing(), before) << "files changed";
        EXPECT_EQ (file ("existing.wav").loadFileAsString(), "keep me");
    }

    // Cases with exit code 2 are argument errors and those with 1 are file problems, the values of
    // exitUsageError and exitIoError; outputIsInputSpelledOtherwise reaches in.wav through sub and
    // back up, so the paths must be compared after resolving, not as text.
    INSTANTIATE_TEST_SUITE_P (
        UsageAndFiles, RenderErrors,
        ::testing::Values (
            ErrorCase { "unknownOption", { "in.wav", "out.wav", "--loud" }, 2, { "unknown option --loud" } },
            ErrorCase { "dashedParameterId", { "in.wav", "out.wav", "--pre-delay", "5" }, 2, { "--pre_delay?" } },
            ErrorCase { "notANumber", { "in.wav", "out.wav", "--mix", "lots" }, 2, { "--mix takes a number", "lots" } },
            ErrorCase { "numberWithUnit", { "in.wav", "out.wav", "--pre_delay", "20ms" }, 2, { "takes a number" } },
            ErrorCase { "aboveRange", { "in.wav", "out.wav", "--pre_delay", "200" }, 2, { "range 0 to 150 ms" } },
            ErrorCase { "belowRange", { "in.wav", "out.wav", "--room_size=-0.1" }, 2, { "range 0 to 1" } },
            ErrorCase { "badSwitch", { "in.wav", "out.wav", "--freeze", "maybe" }, 2, { "--freeze takes on or off" } },
            ErrorCase { "missingValue", { "in.wav", "out.wav", "--mix" }, 2, { "--mix needs a value" } },
            ErrorCase { "unknownPreset", { "in.wav", "out.wav", "--preset", "Garage" }, 2,
                        { "unknown preset", "Small Room", "Dark Ambience" } },
            ErrorCase { "badBlock", { "in.wav", "out.wav", "--block", "0" }, 2, { "--block" } },
            ErrorCase { "badTail", { "in.wav", "out.wav", "--tail", "forever" }, 2, { "--tail takes auto" } },
            ErrorCase { "badBits", { "in.wav", "out.wav", "--bits", "20" }, 2, { "--bits takes 16, 24 or 32" } },
            ErrorCase { "flacFloat", { "in.wav", "out.flac", "--bits", "32" }, 2, { "FLAC holds 16 or 24 bits" } },
            ErrorCase { "unknownOutputType", { "in.wav", "out.mp3" }, 2, { ".wav or .flac" } },
            ErrorCase { "plotNotPng", { "in.wav", "out.wav", "--plot", "plot.jpg" }, 2, { ".png" } },
            ErrorCase { "noOutput", { "in.wav" }, 2, { "OUTPUT" } },
            ErrorCase { "tooManyFiles", { "in.wav", "a.wav", "b.wav" }, 2, { "too many files" } },
            ErrorCase { "badSynth", { "--synth", "sweep", "out.wav" }, 2, { "--synth takes" } },
            ErrorCase { "inputMissing", { "nothing.wav", "out.wav" }, 1, { "nothing.wav", "no such file" } },
            ErrorCase { "inputNotAudio", { "notes.wav", "out.wav" }, 1, { "notes.wav", "not a WAV, AIFF or FLAC" } },
            ErrorCase { "inputIsDirectory", { "sub", "out.wav" }, 1, { "directory" } },
            ErrorCase { "threeChannels", { "surround.wav", "out.wav" }, 1, { "3 channels", "mono and stereo" } },
            ErrorCase { "outputIsInput", { "in.wav", "in.wav", "--force" }, 1, { "refusing to overwrite the input" } },
            ErrorCase { "outputIsInputSpelledOtherwise", { "in.wav", "sub/../in.wav", "--force" }, 1,
                        { "refusing to overwrite the input" } },
            ErrorCase { "plotIsInput", { "wave.png", "out.wav", "--plot", "wave.png", "--force" }, 1,
                        { "plot would overwrite the input" } },
            ErrorCase { "outputExists", { "in.wav", "existing.wav" }, 1, { "already exists", "--force" } },
            ErrorCase { "plotExists", { "in.wav", "out.wav", "--plot", "existing.png" }, 1, { "already exists" } },
            ErrorCase { "outputDirectoryMissing", { "in.wav", "missing/out.wav" }, 1, { "does not exist" } },
            ErrorCase { "outputIsDirectory", { "in.wav", "sub.wav", "--force" }, 1, { "it is a directory" } },
            ErrorCase { "stateMissing", { "in.wav", "out.wav", "--state", "none.state" }, 1, { "no such file" } },
            ErrorCase { "stateNotOurs", { "in.wav", "out.wav", "--state", "garbage.state" }, 1,
                        { "not a saved OrvaneReverb state" } }),
        [] (const ::testing::TestParamInfo<ErrorCase>& testCase) { return std::string (testCase.param.description); });

    //==============================================================================
    TEST_F (RenderToolTest, ReplacesAnExistingOutputOnlyWithForce)
    {
        // 480 mono samples and a 0.1 s tail at 44100 Hz give 4410 tail samples, so 4890 in the
        // output.
        writeWav (file ("in.wav"), makeNoise (1, 480, 5), 44100.0);
        file ("out.wav").replaceWithText ("old");

        // With --force the text file is replaced by audio, and the final listing holds only the
        // two files, so no temporary file is left behind.
        EXPECT_EQ (run ({ "in.wav", "out.wav", "--tail", "0.1", "--force" }), render::exitSuccess) << err;
        EXPECT_EQ (readAudio (file ("out.wav")).buffer.getNumSamples(), 480 + 4410);
        EXPECT_EQ (listing(), juce::StringArray ({ "in.wav", "out.wav" }));
    }

    TEST_F (RenderToolTest, InterruptedRenderLeavesNoOutput)
    {
        writeWav (file ("in.wav"), makeNoise (2, 4800, 5), 48000.0);
        // The flag is set before the run starts, so the tool must stop with exitInterrupted and
        // remove whatever output it began.
        std::atomic<bool> cancel { true };

        EXPECT_EQ (run ({ "in.wav", "out.wav" }, &cancel), render::exitInterrupted);
        EXPECT_EQ (listing(), juce::StringArray ({ "in.wav" }));
    }

    TEST_F (RenderToolTest, WritesTheRequestedFormats)
    {
        // Output name, extra options and the bits per sample the file must be read back with.
        struct FormatCase
        {
            const char* output;
            juce::StringArray options;
            unsigned int bits;
        };

        writeWav (file ("in.wav"), makeNoise (2, 2400, 6, 0.25f), 48000.0);

        // A WAV defaults to 32 bits and a FLAC to 24, and --bits 16 or 24 overrides either.
        for (const auto& format : { FormatCase { "float.wav", {}, 32 },
                                    FormatCase { "16.wav", { "--bits", "16" }, 16 },
                                    FormatCase { "24.wav", { "--bits", "24" }, 24 },
                                    FormatCase { "default.flac", {}, 24 },
                                    FormatCase { "16.flac", { "--bits", "16" }, 16 } })
        {
            SCOPED_TRACE (format.output);
            auto args = juce::StringArray { "in.wav", format.output, "--tail", "0.05" };
            args.addArray (format.options);
            ASSERT_EQ (run (args), render::exitSuccess) << err;

            const auto result = readAudio (file (format.output));
            EXPECT_EQ (result.bitsPerSample, format.bits);
            // 2400 samples at 48000 Hz is 0.05 s, and the 0.05 s tail adds another 2400.
            EXPECT_EQ (result.buffer.getNumSamples(), 2400 + 2400);
            EXPECT_EQ (result.buffer.getNumChannels(), 2);
        }
    }

    TEST_F (RenderToolTest, ReadsAiffAndFlacInput)
    {
        const auto input = makeNoise (2, 3000, 8, 0.25f);

        // The same 24-bit noise at 44100 Hz is written as AIFF and as FLAC; each must render to a
        // WAV with the input's rate and 3000 + 4410 samples for a 0.1 s tail.
        for (auto [name, isFlac] : { std::pair<const char*, bool> { "in.aiff", false }, { "in.flac", true } })
        {
            SCOPED_TRACE (name);
            std::unique_ptr<juce::AudioFormat> format;

            if (isFlac)
                format = std::make_unique<juce::FlacAudioFormat>();
            else
                format = std::make_unique<juce::AiffAudioFormat>();

            {
                // The inner scope destroys the writer before the tool runs, so the input file is
                // complete on disk.
                std::unique_ptr<juce::AudioFormatWriter> writer (
                    format->createWriterFor (new juce::FileOutputStream (file (name)), 44100.0, 2, 24, {}, 0));
                ASSERT_NE (writer, nullptr);
                ASSERT_TRUE (writer->writeFromAudioSampleBuffer (input, 0, input.getNumSamples()));
            }

            ASSERT_EQ (run ({ name, juce::String (name) + ".wav", "--tail", "0.1" }), render::exitSuccess) << err;
            const auto result = readAudio (file (juce::String (name) + ".wav"));
            EXPECT_EQ (result.sampleRate, 44100.0);
            EXPECT_EQ (result.buffer.getNumSamples(), 3000 + 4410);
        }
    }

    TEST_F (RenderToolTest, SynthesisedInputWithPlotReportsTheDecay)
    {
        // --synth needs no input file, and the lower-case "hall" must still select a preset.
        ASSERT_EQ (run ({ "--synth", "burst", "--preset", "hall", "demo.wav", "--plot", "demo.png" }),
                   render::exitSuccess)
            << err;

        // The decay report goes to standard output, and a burst renders as 48000 Hz stereo.
        EXPECT_TRUE (out.contains ("RT60")) << out;
        EXPECT_TRUE (out.contains ("48000 Hz stereo")) << out;

        const auto image = juce::ImageFileFormat::loadFrom (file ("demo.png"));
        EXPECT_TRUE (image.isValid());
        EXPECT_GT (image.getWidth(), 0);
        // Only the two requested files exist afterwards, with nothing left over from writing them.
        EXPECT_EQ (listing(), juce::StringArray ({ "demo.png", "demo.wav" }));
    }

    TEST_F (RenderToolTest, HelpAndPresetListGoToStandardOutput)
    {
        // Help and the preset list succeed and print to standard output, while no arguments at all
        // is a usage error with the usage text on standard error.
        EXPECT_EQ (run ({ "--help" }), render::exitSuccess);
        EXPECT_TRUE (out.contains ("usage: orvane-render"));

        EXPECT_EQ (run ({ "--list-presets" }), render::exitSuccess);

        for (const auto& preset : kPresets)
            EXPECT_TRUE (out.contains (preset.name)) << preset.name;

        EXPECT_EQ (run ({}), render::exitUsageError);
        EXPECT_TRUE (err.contains ("usage"));
    }

    //==============================================================================
    TEST (RenderSettings, OptionsOverrideThePresetWhichOverridesTheState)
    {
        AudioPluginAudioProcessor saved;
        // Mix and mono are set in a saved state, so the expectations below show which of them
        // survive the preset and the options.
        saved.parameters.getParameter (ParamIds::mix)->setValueNotifyingHost (0.9f);
        saved.parameters.getParameter (ParamIds::mono)->setValueNotifyingHost (1.0f);
        juce::MemoryBlock state;
        saved.getStateInformation (state);

        AudioPluginAudioProcessor processor;
        render::Options options;
        // "YES" checks that switch values are accepted in upper case, and --pre_delay 0.05 lies
        // below the parameter's step.
        ASSERT_TRUE (render::parseArguments (
                         { "--synth", "impulse", "x.wav", "--preset", "Dark Ambience", "--damping", "0.333",
                           "--pre_delay", "0.05", "--freeze", "YES" },
                         options)
                         .ok());

        std::vector<render::ParameterSetting> settings;
        ASSERT_TRUE (render::resolveSettings (processor, options, settings).ok());
        // The saved state is applied, then the resolved settings, so the state decides only what
        // neither the preset nor the options set; e.g. --damping 0.333 is expected back as 0.33
        // and --pre_delay 0.05 as 0.1.
        render::applySettings (processor, state, settings);

        struct Expected
        {
            const char* id;
            float value;
        };

        // mono comes from the state, room size and mix from the preset, the rest from the options,
        // converted, clamped and snapped as a host's text entry would be.
        for (const auto& expected : { Expected { ParamIds::mono, 1.0f }, Expected { ParamIds::roomSize, 0.8f },
                                      Expected { ParamIds::mix, 0.45f }, Expected { ParamIds::damping, 0.33f },
                                      Expected { ParamIds::preDelay, 0.1f }, Expected { ParamIds::freeze, 1.0f } })
            EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (expected.id)->load(), expected.value)
                << expected.id;
    }

    //==============================================================================
    struct DecayCase
    {
        double rt60Seconds;
        double sampleRate;
        bool noise;
    };

    void PrintTo (const DecayCase& testCase, std::ostream* stream)
    {
        *stream << "RT60 " << testCase.rt60Seconds << " s at " << testCase.sampleRate << " Hz"
                << (testCase.noise ? ", noise" : ", smooth");
    }

    class DecayMeasurement : public ::testing::TestWithParam<DecayCase>
    {
    };

    TEST_P (DecayMeasurement, FindsTheRt60OfAnExponentialDecay)
    {
        const auto& param = GetParam();
        // -60 dB after one RT60 means -90 dB after 1.5; e.g. 0.25 s at 44100 Hz gives 16537
        // samples.
        const auto length = (int) (1.5 * param.rt60Seconds * param.sampleRate); // down 90 dB at the end
        std::vector<float> samples ((size_t) length);
        // A fixed seed so the noise carrier is the same on every run.
        juce::Random random (99);

        for (int i = 0; i < length; ++i)
        {
            // -60 dB after rt60Seconds.
            const auto envelope = std::pow (10.0, -3.0 * (i / param.sampleRate) / param.rt60Seconds);
            // A noise carrier varies the level from sample to sample, so its estimate gets a 4%
            // tolerance against 1% for the steady carrier.
            const auto carrier = param.noise ? random.nextFloat() * 2.0f - 1.0f : 1.0f;
            samples[(size_t) i] = (float) envelope * carrier;
        }

        const auto measured = render::measureRt60 (samples.data(), length, param.sampleRate);
        ASSERT_TRUE (measured.has_value());
        EXPECT_NEAR (*measured, param.rt60Seconds, param.rt60Seconds * (param.noise ? 0.04 : 0.01));
    }

    INSTANTIATE_TEST_SUITE_P (Slopes, DecayMeasurement,
                              ::testing::Values (DecayCase { 0.25, 44100.0, false }, DecayCase { 1.2, 48000.0, false },
                                                 DecayCase { 4.0, 96000.0, false }, DecayCase { 0.4, 44100.0, true },
                                                 DecayCase { 2.5, 48000.0, true }),
                              [] (const ::testing::TestParamInfo<DecayCase>& testCase)
                              {
                                  // Names like rt60_250ms_44100_smooth; the millisecond part is
                                  // truncated, not rounded.
                                  return "rt60_" + std::to_string ((int) (testCase.param.rt60Seconds * 1000.0)) + "ms_"
                                         + std::to_string ((int) testCase.param.sampleRate)
                                         + (testCase.param.noise ? "_noise" : "_smooth");
                              });

    TEST (DecayMeasurementLimits, SteadyOrSilentSignalsHaveNoDecayTime)
    {
        // A second of steady noise and a second of zeros: neither decays, so neither may yield an
        // RT60.
        const auto steady = makeNoise (1, 48000, 4);
        EXPECT_FALSE (render::measureRt60 (steady.getReadPointer (0), steady.getNumSamples(), 48000.0).has_value());

        const std::vector<float> silence (48000, 0.0f);
        EXPECT_FALSE (render::measureRt60 (silence.data(), (int) silence.size(), 48000.0).has_value());
    }

    TEST (DecayMeasurementLimits, StartsWhereTheInputEnds)
    {
        // A loud steady second, then a decay of 0.8 s: only the part after the start counts.
        constexpr double binSeconds = 0.001;
        constexpr double rt60 = 0.8;
        // A thousand 1 ms bins of steady energy, the loud first second.
        std::vector<float> energy (1000, 1.0f);

        for (int bin = 0; bin < 1500; ++bin)
            energy.push_back ((float) std::pow (10.0, -6.0 * bin * binSeconds / rt60));

        // 1000 is the bin where the steady part stops, matching the thousand ones above.
        const auto fit = render::measureDecay (energy, binSeconds, 1000);
        ASSERT_TRUE (fit.has_value());
        EXPECT_NEAR (fit->rt60Seconds, rt60, rt60 * 0.01);
    }
} // namespace
