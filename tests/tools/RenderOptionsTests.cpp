/*
 * Checks how parseArguments fills render::Options from a command line, and that the help and
 * preset texts are generated from kParameters and kPresets. Parsing is checked for both
 * "--name=value" and "--name value" forms, for positional files after "--", and for synth mode,
 * where the only positional argument is the output. The text tests fix the exact column layout of
 * the usage's parameter block and of the preset table, while also requiring every parameter and
 * every preset to appear.
 */
#include "RenderOptions.h"

#include <gtest/gtest.h>

namespace
{
    TEST (RenderOptions, FilesAndValuesLandWhereTheyBelong)
    {
        render::Options options;
        // Everything after "--" is positional even when it starts with dashes, so the first
        // becomes the input and the second the output. A parameter option such as --mix is kept as
        // unconverted text in parameterTexts. Preset and plot names are kept exactly as typed.
        ASSERT_TRUE (
            render::parseArguments ({ "--tail=2.5", "--block", "64", "--bits=16", "--force", "--mix", "0.3", "--preset",
                                      "small-room", "--plot", "p.PNG", "--", "-in.wav", "--out.wav" },
                                    options)
                .ok());

        EXPECT_EQ (options.inputPath, "-in.wav");
        EXPECT_EQ (options.outputPath, "--out.wav");
        EXPECT_FALSE (options.tail.automatic);
        EXPECT_EQ (options.tail.seconds, 2.5);
        EXPECT_EQ (options.blockSize, 64);
        EXPECT_EQ (options.bitDepth, 16);
        EXPECT_TRUE (options.force);
        EXPECT_EQ (options.presetName, "small-room");
        EXPECT_EQ (options.plotPath, "p.PNG");
        ASSERT_EQ (options.parameterTexts.size(), 1u);
        EXPECT_EQ (options.parameterTexts[0].first, "mix");
        EXPECT_EQ (options.parameterTexts[0].second, "0.3");

        render::Options synth;
        // The synth name is matched without regard to case. In synth mode the one positional
        // argument is the output and the input stays empty.
        ASSERT_TRUE (
            render::parseArguments ({ "--synth", "PLUCK", "--rate", "44100", "--channels", "1", "out.wav" }, synth)
                .ok());
        EXPECT_EQ (synth.synth, render::SynthKind::pluck);
        EXPECT_EQ (synth.synthSampleRate, 44100.0);
        EXPECT_EQ (synth.synthChannels, 1);
        EXPECT_EQ (synth.outputPath, "out.wav");
        EXPECT_TRUE (synth.inputPath.isEmpty());
    }

    TEST (RenderOptions, HelpAndPresetListNeedNoFilesAndFlagsTakeNoValue)
    {
        render::Options help;
        EXPECT_TRUE (render::parseArguments ({ "-h" }, help).ok());
        EXPECT_TRUE (help.showHelp);

        render::Options list;
        EXPECT_TRUE (render::parseArguments ({ "--list-presets" }, list).ok());
        EXPECT_TRUE (list.listPresets);

        render::Options flagWithValue;
        // A flag written with "=value" is a usage error, even though both files are given.
        const auto status = render::parseArguments ({ "in.wav", "out.wav", "--force=yes" }, flagWithValue);
        EXPECT_EQ (status.exitCode, render::exitUsageError);
        EXPECT_EQ (status.message, "--force takes no value");
    }

    // Both texts are written from the plug-in's description: every parameter has its option (with
    // its range), every preset its row with each value it sets, in the columns they always had.
    TEST (RenderOptions, UsageAndPresetListFollowTheDescription)
    {
        const auto usage = render::usageText();

        // For continuous parameters the range is printed with juce::String of the bounds, so a
        // range of 0 to 150 reads "0 to 150".
        for (const auto& parameter : kParameters)
        {
            SCOPED_TRACE (parameter.id);
            EXPECT_TRUE (usage.contains ("  --" + juce::String (parameter.id) + " "));

            if (parameter.kind == ParameterKind::continuous)
            {
                EXPECT_TRUE (
                    usage.contains (juce::String (parameter.minimum) + " to " + juce::String (parameter.maximum)));
            }
        }

        // Matches whole lines, so any change of column widths or order fails here.
        EXPECT_TRUE (usage.contains ("Parameters (plain values, as a host shows them):\n"
                                     "  --pre_delay MS      0 to 150          --room_size N   0 to 1\n"
                                     "  --damping N         0 to 1            --width N       0 to 1\n"
                                     "  --mix N             0 to 1\n"
                                     "  --freeze on|off     --active on|off   --mono on|off\n"
                                     "  --preset NAME "))
            << usage;

        // trimEnd drops the final newline so fromLines yields no empty last row: one header row
        // plus one row per preset.
        const auto rows = juce::StringArray::fromLines (render::presetListText().trimEnd());
        ASSERT_EQ (rows.size(), (int) kPresets.size() + 1);
        EXPECT_EQ (rows[0], "preset          pre_delay  room_size  damping  width  mix");

        for (size_t index = 0; index < kPresets.size(); ++index)
            EXPECT_TRUE (rows[(int) index + 1].startsWith (kPresets[index].name)) << rows[(int) index + 1];

        // Pre-delay is shown with one decimal and " ms", the other values with two decimals.
        EXPECT_EQ (rows[4], "Hall            25.0 ms    0.72       0.35     0.90   0.38");
        EXPECT_EQ (rows[7], "Spring          0.0 ms     0.35       0.82     0.45   0.38");
    }
} // namespace
