/*
 * Checks render::AudioFileOutput and the checks that come before writing. Audio written through an
 * output stays away from the target until commit succeeds; an output dropped without commit leaves
 * no file behind and leaves an existing target unchanged. checkWritableTarget and
 * chooseOutputFormat are tested on their own, with tables of targets and file names: an existing
 * file only with force, no directories, no missing folders, and the format and bit depth chosen
 * from the extension.
 */
#include "RenderTestSupport.h"

#include "RenderOutput.h"

// The outputs' promise: each appears under its name only once it is complete, and targets and
// formats are checked before anything is written.
namespace
{
    using namespace render_testing;

    class RenderOutputTest : public RenderToolTest
    {
    protected:
        void SetUp() override
        {
            RenderToolTest::SetUp();
            writeWav (file ("in.wav"), makeNoise (2, 480, 21), 48000.0);
            file ("sub").createDirectory();
        }
    };

    //==============================================================================
    TEST_F (RenderOutputTest, AnOutputAppearsUnderItsNameOnlyWhenComplete)
    {
        const auto block = makeNoise (2, 300, 23);
        // An existing target with known text shows whether anything touched it before commit.
        file ("out.wav").replaceWithText ("old");
        const auto before = listing();

        // The first pass drops its output by leaving the scope without commit; the second commits.
        // The listing check after the loop covers both passes.
        for (const auto commit : { false, true })
        {
            SCOPED_TRACE (commit ? "committed" : "dropped");
            render::AudioFileOutput output (file ("out.wav"));
            ASSERT_TRUE (output.open ({ false, 32 }, 48000.0, 2).ok());
            // Two writes, 300 samples and then the first 100 of the same block, so the file must
            // hold 400 samples in order.
            ASSERT_TRUE (output.write (block, 300));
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
        // The directory lists exactly as before: out.wav existed already, and no temporary file is
        // left.
        const auto written = readAudio (file ("out.wav"));
        ASSERT_EQ (written.buffer.getNumSamples(), 400);
        EXPECT_TRUE (isBitIdentical (written.buffer, block, 300));
        // memcmp compares raw bits, so samples 300 to 399 of channel 1 must equal the block's
        // first 100 samples exactly.
        EXPECT_EQ (std::memcmp (written.buffer.getReadPointer (1, 300), block.getReadPointer (1), 100 * sizeof (float)),
                   0);
    }

    TEST_F (RenderOutputTest, TargetsAndFormatsAreCheckedBeforeAnythingIsWritten)
    {
        struct TargetCase
        {
            const char* name;
            bool force;
            const char* messagePart; // nullptr: writable
        };

        // force allows an existing file but not a directory; a target whose parent folder is
        // missing fails whatever the flag.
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

        // The extension is matched without regard to case (".WAVE"). Requested bits 0 means the
        // default, 32-bit float for WAV and 24-bit for FLAC. 32 bits for FLAC and unknown
        // extensions are usage errors.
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

            if (format.exitCode == render::exitSuccess)
            {
                EXPECT_EQ (chosen.description(), format.description);
            }
        }
    }
} // namespace
