#include "RenderTestSupport.h"

#include "RenderInput.h"

#include <filesystem>
#include <vector>

// The input's promise: whatever path or link names it, the render's own files never overwrite it.
namespace
{
    using namespace render_testing;

    class RenderInputTest : public RenderToolTest
    {
    protected:
        void SetUp() override
        {
            RenderToolTest::SetUp();
            writeWav (file ("in.wav"), makeNoise (2, 480, 21), 48000.0);
            writeWav (file ("other.wav"), makeNoise (1, 480, 22), 44100.0);
            file ("sub").createDirectory();

            namespace fs = std::filesystem;
            const auto path = [this] (const char* name)
            {
                return fs::path (file (name).getFullPathName().toStdString());
            };
            fs::create_hard_link (path ("in.wav"), path ("hard.wav"));

            // Windows grants symbolic links only to administrators and developer mode.
            std::error_code error;
            fs::create_symlink (path ("in.wav"), path ("link.wav"), error);
            haveSymbolicLink = ! error;
        }

        // The spellings of the input file that this system can make.
        std::vector<const char*> namesOfTheInput() const
        {
            std::vector<const char*> names { "in.wav", "sub/../in.wav", "hard.wav" };

            if (haveSymbolicLink)
                names.push_back ("link.wav");

            return names;
        }

        bool haveSymbolicLink = false;
    };

    //==============================================================================
    TEST_F (RenderInputTest, TheInputIsNeverAnOutputByAnyPathOrLink)
    {
        std::unique_ptr<juce::AudioFormatReader> reader;

        for (const auto* name : namesOfTheInput())
        {
            SCOPED_TRACE (name);
            const auto asOutput = render::openInputFile (file ("in.wav"), file (name), {}, reader);
            EXPECT_EQ (asOutput.exitCode, render::exitIoError);
            EXPECT_TRUE (asOutput.message.contains ("refusing to overwrite the input")) << asOutput.message;

            const auto asPlot = render::openInputFile (file ("in.wav"), file ("out.wav"), file (name), reader);
            EXPECT_EQ (asPlot.exitCode, render::exitIoError);
            EXPECT_TRUE (asPlot.message.contains ("plot would overwrite the input")) << asPlot.message;
        }

        // Through a link the input itself opens normally; only writing over it is refused.
        const auto* link = haveSymbolicLink ? "link.wav" : "hard.wav";
        ASSERT_TRUE (render::openInputFile (file (link), file ("other.wav"), file ("plot.png"), reader).ok());
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->lengthInSamples, 480);
    }
} // namespace
