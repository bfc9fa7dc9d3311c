#include "RenderTestSupport.h"

#if ! JUCE_WINDOWS
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <functional>
#include <limits>
#include <ostream>
#include <thread>

#if ! JUCE_WINDOWS
extern char** environ;
#endif

// Every file orvane-render reads comes from its user and may be damaged: saved states, audio
// files whose headers lie, files that never end. Each is refused or rendered for what it really
// holds, and an interruption stops the tool wherever it is without leaving anything behind.
namespace
{
    using namespace render_testing;

    //==============================================================================
    // Every saved state of the fuzz corpus through the tool: what the plug-in ignores (bad_*) is
    // refused with the reason and nothing written; what it restores (odd_*, valid_*) renders. A
    // finding added to the corpus is covered here too.
    // The names of the files in a corpus folder, sorted, and each as a test's name.
    std::vector<std::string> filesIn (const char* folder)
    {
        std::vector<std::string> names;

        for (const auto& entry : juce::RangedDirectoryIterator (juce::File (folder), false, "*", juce::File::findFiles))
            names.push_back (entry.getFile().getFileName().toStdString());

        std::sort (names.begin(), names.end());
        return names;
    }

    std::string testNameOf (const ::testing::TestParamInfo<std::string>& fileInfo)
    {
        return juce::String (fileInfo.param)
            .retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_")
            .toStdString();
    }

    class StateThroughTool : public RenderToolTest, public ::testing::WithParamInterface<std::string>
    {
    };

    TEST_P (StateThroughTool, RefusesWhatThePluginIgnoresAndRendersWhatItRestores)
    {
        const auto name = juce::String (GetParam());
        const auto state = juce::File (ORVANE_STATE_CORPUS_DIR).getChildFile (name);
        const auto exitCode =
            run ({ "--synth", "impulse", "--state", state.getFullPathName(), "out.wav", "--tail", "0.05" });

        if (name.startsWith ("bad_"))
        {
            EXPECT_EQ (exitCode, render::exitIoError) << err;
            EXPECT_TRUE (err.contains (state.getFullPathName().quoted() + " is not a saved OrvaneReverb state: "))
                << err;
            EXPECT_TRUE (out.isEmpty()) << out;
            EXPECT_TRUE (listing().isEmpty()) << listing().joinIntoString (", ");
        }
        else
        {
            EXPECT_EQ (exitCode, render::exitSuccess) << err;
            EXPECT_EQ (listing(), juce::StringArray ({ "out.wav" }));
        }
    }

    INSTANTIATE_TEST_SUITE_P (FuzzCorpus, StateThroughTool, ::testing::ValuesIn (filesIn (ORVANE_STATE_CORPUS_DIR)),
                              testNameOf);

    //==============================================================================
    // Every past finding of the input fuzzer (and of damaged files tried by hand) through the
    // tool: each ends with its exit code and message, leaves nothing behind, and is named here, so
    // a finding added to tests/fuzz/render-corpus without a row fails until it gets one.
    struct FindingCase
    {
        const char* file;
        int exitCode;
        const char* messagePart;
    };

    const FindingCase kFindings[] = {
        // A frame size the framework's AIFF reader cannot step through: it looped for ever.
        { "aiff_frame_of_63895_bit_samples_found_by_fuzzing.aiff", render::exitIoError,
          "which this tool cannot decode" },
        // Chunks before the audio whose sizes claim gigabytes: the framework's readers set that
        // much memory aside, and took minutes over a cue list of that size.
        { "aiff_inst_chunk_claiming_gigabytes_found_by_fuzzing.aiff", render::exitIoError,
          "its \"INST\" chunk claims more bytes than the file holds" },
        { "aiff_mark_chunk_claiming_gigabytes_found_by_fuzzing.aiff", render::exitIoError,
          "its \"MARK\" chunk claims more bytes than the file holds" },
        { "wav_bext_chunk_claiming_gigabytes_found_by_fuzzing.wav", render::exitIoError,
          "its \"bext\" chunk claims more bytes than the file holds" },
        { "wav_cue_chunk_claiming_gigabytes_found_by_fuzzing.wav", render::exitIoError,
          "its \"cue \" chunk claims more bytes than the file holds" },
        { "wav_smpl_chunk_claiming_gigabytes_found_by_fuzzing.wav", render::exitIoError,
          "its \"smpl\" chunk claims more bytes than the file holds" },
        // A format chunk of many channels, oversized (found by fuzzing) and honest (made by hand):
        // the framework's reader numbered the channels past the values of their type.
        { "wav_oversized_format_chunk_of_many_channels_found_by_fuzzing.wav", render::exitIoError,
          "its \"fmt \" chunk claims more bytes than the file holds" },
        { "wav_300_channels_in_an_extensible_format_chunk.wav", render::exitIoError,
          "has 300 channels; only mono and stereo files can be rendered" },
        // A damaged sample count (12 h 40 min) and damaged frames: the decoder seeks back on every
        // block and makes up silence for ever.
        { "flac_claiming_12_hours_with_damaged_frames.flac", render::exitIoError,
          "cannot be decoded past 0.023 s (sample 512): the decoder stopped making progress" },
        // A damaged stream whose length, as the framework's reader gives it, changes while it is
        // decoded: the render stops at the length the file claimed when it was opened.
        { "flac_length_changing_while_decoding_found_by_fuzzing.flac", render::exitSuccess, "" },
    };

    class FuzzFindingThroughTool : public RenderToolTest, public ::testing::WithParamInterface<std::string>
    {
    };

    TEST_P (FuzzFindingThroughTool, EndsWithItsExitCodeAndMessageAndLeavesNothingBehind)
    {
        const auto name = GetParam();
        const auto* found = std::find_if (std::begin (kFindings), std::end (kFindings),
                                          [&name] (const FindingCase& finding) { return name == finding.file; });
        ASSERT_NE (found, std::end (kFindings)) << name << " has no row in kFindings";

        const auto input = juce::File (ORVANE_RENDER_CORPUS_DIR).getChildFile (name);
        EXPECT_EQ (run ({ input.getFullPathName(), "out.wav", "--tail", "0.05" }), found->exitCode) << err;
        EXPECT_TRUE (err.contains (found->messagePart)) << err;

        if (found->exitCode != render::exitSuccess)
        {
            EXPECT_TRUE (listing().isEmpty()) << listing().joinIntoString (", ");
        }
    }

    INSTANTIATE_TEST_SUITE_P (RenderCorpus, FuzzFindingThroughTool,
                              ::testing::ValuesIn (filesIn (ORVANE_RENDER_CORPUS_DIR)), testNameOf);

    //==============================================================================
    // The bytes of a file, to damage its header.
    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        return data;
    }

    // Where a RIFF chunk's data starts, found by its name.
    size_t chunkData (const juce::MemoryBlock& data, const char* name)
    {
        const auto* bytes = static_cast<const char*> (data.getData());

        for (size_t i = 12; i + 8 <= data.getSize(); ++i)
            if (std::memcmp (bytes + i, name, 4) == 0)
                return i + 8;

        ADD_FAILURE() << "no " << name << " chunk";
        return 0;
    }

    void putLittleEndian32 (juce::MemoryBlock& data, size_t offset, juce::uint32 value)
    {
        for (int i = 0; i < 4; ++i)
            data[offset + (size_t) i] = (char) ((value >> (8 * i)) & 0xff);
    }

    //==============================================================================
    // A WAV file whose header gives another sample rate. Outside the rates the processor runs at,
    // the tool refuses it before rendering and names the rate; at the edges of the range it renders.
    struct RateCase
    {
        const char* name;
        juce::uint32 rateField; // as written in the header, read by the framework as a signed int
        int exitCode;
        const char* messagePart; // nullptr: refused, with a message the framework's version decides
    };

    void PrintTo (const RateCase& rateCase, std::ostream* out)
    {
        *out << rateCase.name;
    }

    class RateThroughTool : public RenderToolTest, public ::testing::WithParamInterface<RateCase>
    {
    };

    TEST_P (RateThroughTool, RefusesRatesTheProcessorDoesNotSupportBeforeRendering)
    {
        const auto& param = GetParam();
        writeWav (file ("in.wav"), makeNoise (1, 2000, 4), 48000.0);
        auto data = bytesOf (file ("in.wav"));
        const auto format = chunkData (data, "fmt ");
        constexpr size_t rateOffset = 4, bytesPerSecondOffset = 8;
        putLittleEndian32 (data, format + rateOffset, param.rateField);
        putLittleEndian32 (data, format + bytesPerSecondOffset, param.rateField * 4);
        file ("in.wav").replaceWithData (data.getData(), data.getSize());

        EXPECT_EQ (run ({ "in.wav", "out.wav", "--tail", "0.01" }), param.exitCode) << err;

        if (param.messagePart != nullptr)
        {
            EXPECT_TRUE (err.contains (param.messagePart)) << err;
        }

        // A refusal names the input and writes nothing.
        if (param.exitCode != render::exitSuccess)
        {
            EXPECT_TRUE (err.contains ("in.wav\"")) << err;
            EXPECT_EQ (listing(), juce::StringArray ({ "in.wav" }));
        }
    }

    INSTANTIATE_TEST_SUITE_P (
        HeaderRates, RateThroughTool,
        // A rate of zero or below is always refused, but by whom depends on the framework's version:
        // its reader, or the tool's own check of the rate. Only the refusal itself is checked.
        ::testing::Values (RateCase { "Zero", 0, 1, nullptr }, RateCase { "OneHz", 1, 1, "sample rate of 1 Hz" },
                           RateCase { "ThirtyHz", 30, 1, "sample rate of 30 Hz" },
                           RateCase { "JustBelowTheRange", 7999, 1, "sample rate of 7999 Hz" },
                           RateCase { "LowestSupported", 8000, 0, "" }, RateCase { "HighestSupported", 768000, 0, "" },
                           RateCase { "JustAboveTheRange", 768001, 1, "sample rate of 768001 Hz" },
                           RateCase { "OneGigahertz", 1000000000, 1, "sample rate of 1000000000 Hz" },
                           RateCase { "NegativeWhenSigned", 0xffffffffu, 1, nullptr }),
        [] (const ::testing::TestParamInfo<RateCase>& rateInfo) { return std::string (rateInfo.param.name); });

    //==============================================================================
    // Headers that claim more audio than the file holds (what a recorder that crashed leaves
    // behind): the tool renders what is there, exactly as it renders the same audio in an honest
    // file, and says so in one warning line.
    class LyingLength : public RenderToolTest
    {
    protected:
        // Renders both files with the same options; returns the lying file's output.
        juce::AudioBuffer<float> renderBoth (const juce::String& lying, const juce::String& honest)
        {
            const juce::StringArray options { "--tail", "0.2", "--force" };
            auto lyingArgs = juce::StringArray { lying, "lying-out.wav" };
            lyingArgs.addArray (options);
            EXPECT_EQ (run (lyingArgs), render::exitSuccess) << err;
            lyingErr = err;

            auto honestArgs = juce::StringArray { honest, "honest-out.wav" };
            honestArgs.addArray (options);
            EXPECT_EQ (run (honestArgs), render::exitSuccess) << err;
            EXPECT_TRUE (err.isEmpty()) << err;

            const auto lyingOutput = readAudio (file ("lying-out.wav")).buffer;
            const auto honestOutput = readAudio (file ("honest-out.wav")).buffer;
            EXPECT_EQ (lyingOutput.getNumSamples(), honestOutput.getNumSamples());
            EXPECT_TRUE (isBitIdentical (lyingOutput, honestOutput, honestOutput.getNumSamples()));
            return lyingOutput;
        }

        juce::String lyingErr;
    };

    TEST_F (LyingLength, WavClaimingHoursRendersTheFifthOfASecondItHolds)
    {
        constexpr int held = 9600; // 0.2 s at 48 kHz
        writeWav (file ("honest.wav"), makeNoise (2, held, 11), 48000.0);

        // The largest data size a WAV header can give: over 3 hours of 32-bit stereo at 48 kHz.
        auto data = bytesOf (file ("honest.wav"));
        putLittleEndian32 (data, chunkData (data, "data") - 4, 0xfffffff0u);
        file ("lying.wav").replaceWithData (data.getData(), data.getSize());

        renderBoth ("lying.wav", "honest.wav");
        EXPECT_TRUE (lyingErr.contains ("warning: ")) << lyingErr;
        EXPECT_TRUE (lyingErr.contains ("claims 3 h 6 min of audio but holds only 0.20 s; rendered what it holds"))
            << lyingErr;
        EXPECT_EQ (lyingErr.trimEnd().indexOfChar ('\n'), -1) << "more than one line: " << lyingErr;
    }

    TEST_F (LyingLength, FlacCutShortRendersTheFramesItHolds)
    {
        constexpr double rate = 44100.0;
        const auto audio = makeNoise (2, 44100, 12);
        juce::FlacAudioFormat flac;

        const auto writeFlac = [&] (const juce::File& target, int numSamples)
        {
            const auto writer = createFileWriter (flac, target, rate, 2, 24);
            ASSERT_NE (writer, nullptr);
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, numSamples));
        };

        writeFlac (file ("whole.flac"), audio.getNumSamples());
        auto data = bytesOf (file ("whole.flac"));
        data.setSize (data.getSize() / 2);
        file ("cut.flac").replaceWithData (data.getData(), data.getSize());

        // What the cut file really holds: its whole frames, as the decoder delivers them.
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file ("cut.flac")));
        ASSERT_NE (reader, nullptr);
        juce::AudioBuffer<float> decoded (2, (int) reader->lengthInSamples);
        reader->read (&decoded, 0, decoded.getNumSamples(), 0, true, true);
        int held = decoded.getNumSamples();

        // Exactly zero: the reader's padding after the last whole frame, not quiet audio.
        const auto isPadding = [&decoded] (int channel, int sample)
        {
            return std::equal_to<float>() (decoded.getSample (channel, sample), 0.0f);
        };

        while (held > 0 && isPadding (0, held - 1) && isPadding (1, held - 1))
            --held;

        ASSERT_GT (held, 0);
        ASSERT_LT (held, audio.getNumSamples());
        writeFlac (file ("honest.flac"), held);

        renderBoth ("cut.flac", "honest.flac");
        EXPECT_TRUE (lyingErr.contains ("claims 1.00 s of audio but holds only")) << lyingErr;
    }

    TEST_F (LyingLength, FlacClaimingAlmostForeverRendersWhatItHolds)
    {
        const auto audio = makeNoise (1, 4800, 13);
        juce::FlacAudioFormat flac;
        {
            const auto writer = createFileWriter (flac, file ("honest.flac"), 48000.0, 1, 16);
            ASSERT_NE (writer, nullptr);
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
        }

        // The stream information block's 36-bit total sample count, set to its largest value.
        auto data = bytesOf (file ("honest.flac"));
        constexpr size_t totalSamplesStart = 8 + 13;
        data[totalSamplesStart] = (char) (data[totalSamplesStart] | 0x0f);

        for (size_t i = totalSamplesStart + 1; i < totalSamplesStart + 5; ++i)
            data[i] = (char) 0xff;

        file ("lying.flac").replaceWithData (data.getData(), data.getSize());
        renderBoth ("lying.flac", "honest.flac");
        EXPECT_TRUE (lyingErr.contains ("holds only 0.10 s; rendered what it holds")) << lyingErr;
    }

#if ! JUCE_WINDOWS
    // (On Windows the executable's interruptions are checked under Wine by the Windows checks.)
    //==============================================================================
    // The executable itself, interrupted in each stage: blocked reading a state or an input (a
    // named pipe that never delivers, like a network share that hangs), or in the middle of a
    // long render. Each time it ends with exit code 130 and leaves no file behind.
    class Interruption : public RenderToolTest
    {
    protected:
        // Long enough for a loaded machine to reach any stage; a run that hangs fails instead of
        // blocking the suite.
        static constexpr auto kPatience = std::chrono::seconds (60);
        static constexpr int kRead = 0, kOpenAt = 257; // x86-64 system call numbers

        void SetUp() override
        {
#if ! defined(__x86_64__)
            GTEST_SKIP() << "waits for x86-64 system call numbers in /proc";
#endif
            RenderToolTest::SetUp();
        }

        void TearDown() override
        {
            if (child > 0)
            {
                ::kill (child, SIGKILL);
                ::waitpid (child, nullptr, 0);
            }

            RenderToolTest::TearDown();
        }

        void start (const juce::StringArray& args)
        {
            std::vector<std::string> strings { ORVANE_RENDER_EXECUTABLE };

            for (const auto& arg : args)
                strings.push_back (arg.toStdString());

            std::vector<char*> argv;

            for (auto& text : strings)
                argv.push_back (text.data());

            argv.push_back (nullptr);
            ASSERT_EQ (posix_spawn (&child, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        }

        bool stillRunning() { return child > 0 && ::waitpid (child, nullptr, WNOHANG) == 0; }

        // Opens the pipe for writing once the tool has opened it for reading: from then on the
        // tool waits in that read for data that never comes.
        int waitUntilPipeIsOpened (const juce::File& pipe)
        {
            const auto deadline = std::chrono::steady_clock::now() + kPatience;

            while (std::chrono::steady_clock::now() < deadline && stillRunning())
            {
                const auto fd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);

                if (fd >= 0)
                    return fd;

                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }

            return -1;
        }

        // Waits until the tool's main thread sits in the given system call (read 0, openat 257 on
        // x86-64), with its interrupt thread running, which is where a pipe without data holds it.
        bool waitForSystemCall (int number)
        {
            const auto procFolder = juce::File ("/proc/" + juce::String (child));
            const auto deadline = std::chrono::steady_clock::now() + kPatience;

            while (std::chrono::steady_clock::now() < deadline && stillRunning())
            {
                const auto call = procFolder.getChildFile ("syscall").loadFileAsString();
                const auto threads =
                    procFolder.getChildFile ("task").getNumberOfChildFiles (juce::File::findDirectories);

                if (threads >= 2 && call.upToFirstOccurrenceOf (" ", false, false).getIntValue() == number
                    && call.containsChar (' '))
                    return true;

                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }

            return false;
        }

        bool waitForHiddenOutput()
        {
            const auto deadline = std::chrono::steady_clock::now() + kPatience;

            while (std::chrono::steady_clock::now() < deadline && stillRunning())
            {
                for (const auto& name : listing())
                    if (name.startsWithChar ('.'))
                        return true;

                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }

            return false;
        }

        // The exit code once it has stopped, or -1 when it did not stop in time or died of the signal.
        int stopWith (int signalNumber)
        {
            ::kill (child, signalNumber);
            const auto deadline = std::chrono::steady_clock::now() + kPatience;
            int status = 0;

            while (std::chrono::steady_clock::now() < deadline)
            {
                if (::waitpid (child, &status, WNOHANG) == child)
                {
                    child = 0;
                    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
                }

                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }

            return -1;
        }

        juce::File makePipe (const juce::String& name)
        {
            const auto pipe = file (name);
            EXPECT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
            return pipe;
        }

        pid_t child = 0;
    };

    TEST_F (Interruption, WhileReadingAStateThatNeverEnds)
    {
        for (const auto signalNumber : { SIGTERM, SIGINT })
        {
            // Opening a pipe waits for a writer, which never comes.
            const auto pipe = makePipe ("state.pipe");
            start ({ "--synth", "impulse", "--state", "state.pipe", "out.wav" });
            ASSERT_TRUE (waitForSystemCall (kOpenAt)) << "the tool never started reading the state";

            EXPECT_EQ (stopWith (signalNumber), render::exitInterrupted);
            EXPECT_EQ (listing(), juce::StringArray ({ "state.pipe" }));
            pipe.deleteFile();
        }
    }

    TEST_F (Interruption, WhileOpeningAnInputThatNeverEnds)
    {
        for (const auto signalNumber : { SIGTERM, SIGINT })
        {
            const auto pipe = makePipe ("in.wav");
            start ({ "in.wav", "out.wav" });
            const auto fd = waitUntilPipeIsOpened (pipe);
            ASSERT_GE (fd, 0) << "the tool never opened the input";
            ASSERT_TRUE (waitForSystemCall (kRead)) << "the tool never started decoding the input";

            EXPECT_EQ (stopWith (signalNumber), render::exitInterrupted);
            ::close (fd);
            EXPECT_EQ (listing(), juce::StringArray ({ "in.wav" }));
            pipe.deleteFile();
        }
    }

    TEST_F (Interruption, WhileRenderingAndWritingTheOutput)
    {
        for (const auto signalNumber : { SIGTERM, SIGINT })
        {
            // An hour of tail: far longer than the test waits.
            start ({ "--synth", "burst", "out.wav", "--tail", "3600", "--plot", "plot.png" });
            ASSERT_TRUE (waitForHiddenOutput()) << "the tool never started writing";

            EXPECT_EQ (stopWith (signalNumber), render::exitInterrupted);
            EXPECT_TRUE (listing().isEmpty()) << listing().joinIntoString (", ");
        }
    }
#endif
} // namespace
