#include "RenderOptions.h"

#include <gtest/gtest.h>

namespace
{
    TEST (RenderOptions, FilesAndValuesLandWhereTheyBelong)
    {
        render::Options options;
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
        const auto status = render::parseArguments ({ "in.wav", "out.wav", "--force=yes" }, flagWithValue);
        EXPECT_EQ (status.exitCode, render::exitUsageError);
        EXPECT_EQ (status.message, "--force takes no value");
    }
} // namespace
