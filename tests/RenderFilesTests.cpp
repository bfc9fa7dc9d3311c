/*
 * Tests the render tool's file handling in the fixture's directory, which SetUp fills with a
 * stereo input, a mono file at another rate, a subdirectory, a hard link to the input and, where
 * the system allows, a symbolic link to it. The checks cover three things: no spelling of the
 * input is accepted as the output or plot target, an output replaces its target only when
 * committed and otherwise leaves nothing behind, and targets and formats are validated before
 * anything is written.
 */
#include "RenderTestSupport.h"

#include "RenderFiles.h"

#include <filesystem>
#include <vector>

namespace
{
    using namespace render_testing;

    class RenderFilesTest : public RenderToolTest
    {
    protected:
        void SetUp() override
        {
            RenderToolTest::SetUp();
            // in.wav has 2 channels and 480 frames at 48 kHz, which the link test checks below;
            // other.wav differs in channel count and rate.
            writeWav (file ("in.wav"), makeNoise (2, 480, 21), 48000.0);
            writeWav (file ("other.wav"), makeNoise (1, 480, 22), 44100.0);
            file ("sub").createDirectory();

            namespace fs = std::filesystem;
            const auto path = [this] (const char* name)
            {
                return fs::path (file (name).getFullPathName().toStdString());
            };
            // Without an error_code this throws if hard links cannot be made, failing the setup,
            // unlike the symbolic link below.
            fs::create_hard_link (path ("in.wav"), path ("hard.wav"));

            // Windows grants symbolic links only to administrators and developer mode.
            std::error_code error;
            fs::create_symlink (path ("in.wav"), path ("link.wav"), error);
            haveSymbolicLink = ! error;
        }

        // The spellings of the input file that this system can make.
        std::vector<const char*> namesOfTheInput() const
        {
            // sub/../in.wav reaches the input through the directory made in SetUp, so names alone
            // cannot tell it apart; hard.wav shares the file without being a link.
            std::vector<const char*> names { "in.wav", "sub/../in.wav", "hard.wav" };

            if (haveSymbolicLink)
                names.push_back ("link.wav");

            return names;
        }

        bool haveSymbolicLink = false;
    };

    //==============================================================================
    TEST_F (RenderFilesTest, TheInputIsNeverAnOutputByAnyPathOrLink)
    {
        std::unique_ptr<juce::AudioFormatReader> reader;

        for (const auto* name : namesOfTheInput())
        {
            SCOPED_TRACE (name);
            // The arguments are the input, the output and the plot; here no plot file is given.
            const auto asOutput = render::openInputFile (file ("in.wav"), file (name), {}, reader);
            EXPECT_EQ (asOutput.exitCode, render::exitIoError);
            EXPECT_TRUE (asOutput.message.contains ("refusing to overwrite the input")) << asOutput.message;

            // The same spellings as the plot target, with out.wav as a distinct output.
            const auto asPlot = render::openInputFile (file ("in.wav"), file ("out.wav"), file (name), reader);
            EXPECT_EQ (asPlot.exitCode, render::exitIoError);
            EXPECT_TRUE (asPlot.message.contains ("plot would overwrite the input")) << asPlot.message;
        }

        // Through a link the input itself opens normally; only writing over it is refused.
        const auto* link = haveSymbolicLink ? "link.wav" : "hard.wav";
        // The reader then describes in.wav itself: 2 channels and 480 frames.
        ASSERT_TRUE (render::openInputFile (file (link), file ("other.wav"), file ("plot.png"), reader).ok());
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->lengthInSamples, 480);
    }

    TEST_F (RenderFilesTest, AnOutputAppearsUnderItsNameOnlyWhenComplete)
    {
        const auto block = makeNoise (2, 300, 23);
        file ("out.wav").replaceWithText ("old");
        // Compared after both rounds, so that any file left behind by either round shows up.
        const auto before = listing();

        for (const auto commit : { false, true })
        {
            SCOPED_TRACE (commit ? "committed" : "dropped");
            // Scoped to one round, so the dropped round's output goes out of scope without a
            // commit.
            render::AudioFileOutput output (file ("out.wav"));
            ASSERT_TRUE (output.open ({ false, 32 }, 48000.0, 2).ok());
            ASSERT_TRUE (output.write (block, 300));
            // Two writes from the same block, 300 frames and then 100, make a 400-frame file.
            ASSERT_TRUE (output.write (block, 100));

            // Meanwhile the target is what it was.
            EXPECT_EQ (file ("out.wav").loadFileAsString(), "old");

            if (commit)
            {
                ASSERT_TRUE (output.commit().ok());
            }
        }

        // Dropped: nothing was left behind. Committed: the target holds all of it, and nothing else remains.
        EXPECT_EQ (listing(), before);
        const auto written = readAudio (file ("out.wav"));
        ASSERT_EQ (written.buffer.getNumSamples(), 400);
        // Frames 0 to 299 match the first write; frames 300 to 399, checked on channel 1 only,
        // match the first 100 frames of the block.
        EXPECT_TRUE (isBitIdentical (written.buffer, block, 300));
        EXPECT_EQ (std::memcmp (written.buffer.getReadPointer (1, 300), block.getReadPointer (1), 100 * sizeof (float)),
                   0);
    }

    TEST_F (RenderFilesTest, TargetsAndFormatsAreCheckedBeforeAnythingIsWritten)
    {
        struct TargetCase
        {
            const char* name;
            bool force;
            const char* messagePart; // nullptr: writable
        };

        // An existing file is accepted only with force; a directory is refused even with force,
        // and so is a file in a directory that does not exist.
        for (const auto& target : { TargetCase { "new.wav", false, nullptr }, TargetCase { "in.wav", true, nullptr },
                                    TargetCase { "in.wav", false, "already exists; add --force" },
                                    TargetCase { "sub", true, "it is a directory" },
                                    TargetCase { "missing/new.wav", false, "does not exist" } })
        {
            SCOPED_TRACE (target.name);
            const auto status = render::checkWritableTarget (file (target.name), "OUTPUT", target.force);
            EXPECT_EQ (status.ok(), target.messagePart == nullptr);

            if (target.messagePart != nullptr)
            {
                EXPECT_TRUE (status.message.contains (target.messagePart)) << status.message;
            }
        }

        struct FormatCase
        {
            const char* name;
            int requestedBits;
            int exitCode;
            const char* description;
        };

        // a.WAVE shows that both the case and the longer spelling of the extension are accepted. A
        // request of 0 bits gives the default: 32-bit float for WAV and 24-bit for FLAC. 32-bit
        // FLAC and MP3 are usage errors.
        for (const auto& format : { FormatCase { "a.wav", 0, render::exitSuccess, "32-bit float WAV" },
                                    FormatCase { "a.WAVE", 16, render::exitSuccess, "16-bit WAV" },
                                    FormatCase { "a.flac", 0, render::exitSuccess, "24-bit FLAC" },
                                    FormatCase { "a.flac", 32, render::exitUsageError, "" },
                                    FormatCase { "a.mp3", 0, render::exitUsageError, "" } })
        {
            SCOPED_TRACE (format.name);
            render::OutputFormat chosen;
            EXPECT_EQ (
                render::chooseOutputFormat (file (format.name), format.name, format.requestedBits, chosen).exitCode,
                format.exitCode);

            // Failing cases carry an empty description that is never compared.
            if (format.exitCode == render::exitSuccess)
            {
                EXPECT_EQ (chosen.description(), format.description);
            }
        }
    }
} // namespace
