/*
 * Runs the render command-line tool through the RenderToolTest fixture, which supplies run, its
 * out and err text, file and listing, and checks what the tool writes. The equivalence cases
 * render noise with given options and require the output file to match, bit for bit, the processor
 * driven block by block with the same settings. The error cases prepare a directory of good and
 * broken files. Each bad command must then exit with its code, name the problem on err, print
 * nothing on out and leave every file as it was. The remaining tests cover forced overwrite,
 * interruption, output formats, AIFF and FLAC input, synthesis with a plot, and help.
 */
#include "RenderTestSupport.h"

#include "PluginProcessor.h"

#include <limits>
#include <ostream>

namespace
{
    using namespace render_testing;

    //==============================================================================
    struct EquivalenceCase
    {
        int numChannels;
        double sampleRate;
        int blockSize;
        juce::StringArray options;
        // Kept in step with options by hand: the Hall case lists the preset's values plus the mix,
        // so changing a preset means changing that list too.
        std::vector<Setting> settings; // what the options mean, for driving the processor directly
    };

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
        // The 17 extra samples leave a part block at the end even where 0.2 s divides evenly: at
        // 96 kHz, 19200 is exactly 300 blocks of 64, but 19217 is not.
        const auto input = makeNoise (param.numChannels, (int) (0.2 * param.sampleRate) + 17, 42);
        writeWav (file ("in.wav"), input, param.sampleRate);

        auto args = juce::StringArray { "in.wav",  "out.wav",
                                        "--block", juce::String (param.blockSize),
                                        "--tail",  juce::String (kTailSeconds) };
        args.addArray (param.options);
        // err is streamed so that a failed run shows the tool's own message.
        ASSERT_EQ (run (args), render::exitSuccess) << err;

        const auto rendered = readAudio (file ("out.wav"));
        // The output is the input plus this many tail samples, rounded; 0.3 s at 22.05 kHz gives
        // 6615.
        const auto tailSamples = (int) std::llround (kTailSeconds * param.sampleRate);
        const auto expected = driveDirectly (param.settings, input, param.sampleRate, param.blockSize, tailSamples);

        EXPECT_EQ (rendered.sampleRate, param.sampleRate);
        // WAV output defaults to 32-bit float, which is what lets the comparison be bit for bit;
        // 16 or 24 bits would quantise the result.
        EXPECT_EQ (rendered.bitsPerSample, 32u);
        // Lengths are asserted first, so the sample-by-sample comparison covers the same count in
        // both buffers.
        ASSERT_EQ (rendered.buffer.getNumSamples(), expected.getNumSamples());
        EXPECT_TRUE (isBitIdentical (rendered.buffer, expected, expected.getNumSamples()));
    }

    // The cases span mono and stereo, 22.05 to 96 kHz, and blocks from 1 sample to 2048. They also
    // use both the spaced and the equals form of an option (--room_size=0.9).
    INSTANTIATE_TEST_SUITE_P (
        LayoutsRatesAndBlocks, RenderEquivalence,
        ::testing::Values (EquivalenceCase { 2, 48000.0, 512, {}, {} },
                           EquivalenceCase {
                               1, 44100.0, 333, { "--pre_delay", "12.5" }, { { ParamIds::preDelay, 12.5f } } },
                           EquivalenceCase { 2,
                                             96000.0,
                                             64,
                                             { "--preset", "Hall", "--mix", "0.6" },
                                             { { ParamIds::preDelay, 25.0f },
                                               { ParamIds::roomSize, 0.72f },
                                               { ParamIds::damping, 0.35f },
                                               { ParamIds::width, 0.9f },
                                               { ParamIds::mix, 0.6f } } },
                           EquivalenceCase { 2,
                                             44100.0,
                                             2048,
                                             { "--mono", "on", "--room_size=0.9" },
                                             { { ParamIds::mono, 1.0f }, { ParamIds::roomSize, 0.9f } } },
                           EquivalenceCase { 2, 22050.0, 1, { "--freeze", "on" }, { { ParamIds::freeze, 1.0f } } }),
        [] (const ::testing::TestParamInfo<EquivalenceCase>& testCase)
    {
        // Each case differs in layout, rate or block, so these names stay unique; the first case
        // becomes stereo_48000_block512.
        return std::string (testCase.param.numChannels == 1 ? "mono" : "stereo") + "_"
               + std::to_string ((int) testCase.param.sampleRate) + "_block"
               + std::to_string (testCase.param.blockSize);
    });

    //==============================================================================
    struct ErrorCase
    {
        const char* description;
        juce::StringArray args;
        // The code is 2 for a malformed command line and 1 for a problem with a file or its
        // contents, as the cases below show.
        int exitCode;
        juce::StringArray messageParts;
    };

    void PrintTo (const ErrorCase& testCase, std::ostream* stream)
    {
        *stream << testCase.args.joinIntoString (" ");
    }

    class RenderErrors : public RenderToolTest, public ::testing::WithParamInterface<ErrorCase>
    {
    protected:
        // Every case starts with the same set of files, each serving the case named after it
        // below, so the listing taken before the run has something to protect.
        void SetUp() override
        {
            RenderToolTest::SetUp();
            writeWav (file ("in.wav"), makeNoise (2, 4800, 1), 48000.0);
            writeWav (file ("surround.wav"), makeNoise (3, 480, 2), 48000.0);
            file ("notes.wav").replaceWithText ("not audio at all");
            file ("existing.wav").replaceWithText ("keep me");
            // Plain text under a state file's name, for the case where --state is given a file
            // that is not a saved state.
            file ("garbage.state").replaceWithText ("VC2! but not really");
            file ("existing.png").replaceWithText ("keep me too");
            writeWav (file ("wave.png"), makeNoise (1, 480, 3), 48000.0);
            // sub serves as an input directory and as the middle of sub/../in.wav; sub.wav is a
            // directory with an output's name.
            file ("sub").createDirectory();
            file ("sub.wav").createDirectory();

            // Float files holding what no render may pass on: NaN and an infinity.
            auto withNaN = makeNoise (2, 4800, 1);
            // Channel index 1 and sample 1200 at 48 kHz must be reported as channel 2 at 0.025 s,
            // since the message counts channels from 1.
            withNaN.setSample (1, 1200, std::numeric_limits<float>::quiet_NaN());
            writeWav (file ("nan.wav"), withNaN, 48000.0);
            auto withInfinity = makeNoise (1, 480, 4);
            // This is the last of 480 samples: 479 / 48000 is 0.00998 s, printed as 0.010 s in
            // channel 1.
            withInfinity.setSample (0, 479, -std::numeric_limits<float>::infinity());
            writeWav (file ("inf.wav"), withInfinity, 48000.0);
        }
    };

    TEST_P (RenderErrors, FailsWithItsExitCodeAndMessageAndLeavesNothingBehind)
    {
        const auto& param = GetParam();
        const auto before = listing();

        EXPECT_EQ (run (param.args), param.exitCode) << err;

        for (const auto& part : param.messageParts)
            EXPECT_TRUE (err.contains (part)) << "missing " << part << " in: " << err;

        // Failures write only to err; out stays empty.
        EXPECT_TRUE (out.isEmpty()) << out;
        EXPECT_EQ (listing(), before) << "files changed";
        // The listing compares names only, so the content of existing.wav is checked as well, to
        // catch an overwrite in place.
        EXPECT_EQ (file ("existing.wav").loadFileAsString(), "keep me");
    }

    // Each case gives its arguments, its exit code and the fragments its message must contain, not
    // the whole text. sub/../in.wav must be recognised as in.wav itself, and --force does not
    // override that refusal.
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
            ErrorCase { "unknownPreset",
                        { "in.wav", "out.wav", "--preset", "Garage" },
                        2,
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
            ErrorCase { "outputIsInputSpelledOtherwise",
                        { "in.wav", "sub/../in.wav", "--force" },
                        1,
                        { "refusing to overwrite the input" } },
            ErrorCase { "plotIsInput",
                        { "wave.png", "out.wav", "--plot", "wave.png", "--force" },
                        1,
                        { "plot would overwrite the input" } },
            ErrorCase { "outputExists", { "in.wav", "existing.wav" }, 1, { "already exists", "--force" } },
            ErrorCase { "plotExists", { "in.wav", "out.wav", "--plot", "existing.png" }, 1, { "already exists" } },
            ErrorCase { "outputDirectoryMissing", { "in.wav", "missing/out.wav" }, 1, { "does not exist" } },
            ErrorCase { "outputIsDirectory", { "in.wav", "sub.wav", "--force" }, 1, { "it is a directory" } },
            ErrorCase { "stateMissing", { "in.wav", "out.wav", "--state", "none.state" }, 1, { "no such file" } },
            ErrorCase { "stateNotOurs",
                        { "in.wav", "out.wav", "--state", "garbage.state" },
                        1,
                        { "not a saved OrvaneReverb state" } },
            ErrorCase {
                "inputHoldsNaN",
                { "nan.wav", "out.wav" },
                1,
                { "nan.wav", "non-finite sample (NaN) at 0.025 s (sample 1200) in channel 2", "left untouched" } },
            ErrorCase { "inputHoldsInfinity",
                        { "inf.wav", "out.flac" },
                        1,
                        { "inf.wav", "non-finite sample (-Inf) at 0.010 s (sample 479) in channel 1" } }),
        [] (const ::testing::TestParamInfo<ErrorCase>& testCase) { return std::string (testCase.param.description); });

    //==============================================================================
    TEST_F (RenderToolTest, ReplacesAnExistingOutputOnlyWithForce)
    {
        writeWav (file ("in.wav"), makeNoise (1, 480, 5), 44100.0);
        file ("out.wav").replaceWithText ("old");

        // A 0.1 s tail at 44.1 kHz is 4410 samples, so the forced render holds 480 + 4410 and the
        // old text is gone; the listing shows nothing was left beside it.
        EXPECT_EQ (run ({ "in.wav", "out.wav", "--tail", "0.1", "--force" }), render::exitSuccess) << err;
        EXPECT_EQ (readAudio (file ("out.wav")).buffer.getNumSamples(), 480 + 4410);
        EXPECT_EQ (listing(), juce::StringArray ({ "in.wav", "out.wav" }));
    }

    TEST_F (RenderToolTest, InterruptedRenderLeavesNoOutput)
    {
        writeWav (file ("in.wav"), makeNoise (2, 4800, 5), 48000.0);
        // Cancellation is requested before the run starts, so the tool must return exitInterrupted
        // and leave no out.wav behind.
        std::atomic<bool> cancel { true };

        EXPECT_EQ (run ({ "in.wav", "out.wav" }, &cancel), render::exitInterrupted);
        EXPECT_EQ (listing(), juce::StringArray ({ "in.wav" }));
    }

    TEST_F (RenderToolTest, WritesTheRequestedFormats)
    {
        struct FormatCase
        {
            const char* output;
            juce::StringArray options;
            unsigned int bits;
        };

        // 2400 samples at 48 kHz plus a 0.05 s tail of 2400 give the 4800 checked below.
        writeWav (file ("in.wav"), makeNoise (2, 2400, 6, 0.25f), 48000.0);

        // With no --bits, WAV comes out as 32-bit float and FLAC as 24-bit; the flacFloat error
        // case shows that FLAC holds only 16 or 24 bits.
        for (const auto& format :
             { FormatCase { "float.wav", {}, 32 }, FormatCase { "16.wav", { "--bits", "16" }, 16 },
               FormatCase { "24.wav", { "--bits", "24" }, 24 }, FormatCase { "default.flac", {}, 24 },
               FormatCase { "16.flac", { "--bits", "16" }, 16 } })
        {
            SCOPED_TRACE (format.output);
            auto args = juce::StringArray { "in.wav", format.output, "--tail", "0.05" };
            args.addArray (format.options);
            ASSERT_EQ (run (args), render::exitSuccess) << err;

            const auto result = readAudio (file (format.output));
            EXPECT_EQ (result.bitsPerSample, format.bits);
            EXPECT_EQ (result.buffer.getNumSamples(), 2400 + 2400);
            EXPECT_EQ (result.buffer.getNumChannels(), 2);
        }
    }

    TEST_F (RenderToolTest, ReadsAiffAndFlacInput)
    {
        const auto input = makeNoise (2, 3000, 8, 0.25f);

        for (auto [name, isFlac] : { std::pair<const char*, bool> { "in.aiff", false }, { "in.flac", true } })
        {
            SCOPED_TRACE (name);
            std::unique_ptr<juce::AudioFormat> format;

            if (isFlac)
                format = std::make_unique<juce::FlacAudioFormat>();
            else
                format = std::make_unique<juce::AiffAudioFormat>();

            {
                // The writer lives in its own scope, so it is destroyed and the file finished
                // before the tool opens it.
                const auto writer = createFileWriter (*format, file (name), 44100.0, 2, 24);
                ASSERT_NE (writer, nullptr);
                ASSERT_TRUE (writer->writeFromAudioSampleBuffer (input, 0, input.getNumSamples()));
            }

            ASSERT_EQ (run ({ name, juce::String (name) + ".wav", "--tail", "0.1" }), render::exitSuccess) << err;
            const auto result = readAudio (file (juce::String (name) + ".wav"));
            // The output keeps the input's rate, 44.1 kHz, and adds 4410 tail samples to its 3000.
            EXPECT_EQ (result.sampleRate, 44100.0);
            EXPECT_EQ (result.buffer.getNumSamples(), 3000 + 4410);
        }
    }

    TEST_F (RenderToolTest, SynthesisedInputWithPlotReportsTheDecay)
    {
        // The preset is given as lower-case hall and must still be accepted; synthesised input
        // comes out at 48 kHz stereo, as the report line checked below shows.
        ASSERT_EQ (run ({ "--synth", "burst", "--preset", "hall", "demo.wav", "--plot", "demo.png" }),
                   render::exitSuccess)
            << err;

        EXPECT_TRUE (out.contains ("RT60")) << out;
        EXPECT_TRUE (out.contains ("48000 Hz stereo")) << out;

        const auto image = juce::ImageFileFormat::loadFrom (file ("demo.png"));
        EXPECT_TRUE (image.isValid());
        EXPECT_GT (image.getWidth(), 0);
        EXPECT_EQ (listing(), juce::StringArray ({ "demo.png", "demo.wav" }));
    }

    TEST_F (RenderToolTest, HelpAndPresetListGoToStandardOutput)
    {
        // Help and the preset list go to out with success; an empty command line is a usage error,
        // reported on err.
        EXPECT_EQ (run ({ "--help" }), render::exitSuccess);
        EXPECT_TRUE (out.contains ("usage: orvane-render"));

        EXPECT_EQ (run ({ "--list-presets" }), render::exitSuccess);

        for (const auto& preset : kPresets)
            EXPECT_TRUE (out.contains (preset.name)) << preset.name;

        EXPECT_EQ (run ({}), render::exitUsageError);
        EXPECT_TRUE (err.contains ("usage"));
    }
} // namespace
