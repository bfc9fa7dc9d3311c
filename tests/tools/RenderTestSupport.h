/*
 * Helpers shared by the render tool's test suites. makeNoise gives test audio that repeats for a
 * seed. writeWav and readAudio write files the way the tool does and read them back through JUCE's
 * basic formats. driveDirectly is the reference that render output is compared against bit for
 * bit: the processor set up and fed in blocks as a host would, input first and then silence.
 * RenderToolTest gives each test a scratch directory as the working directory, runs the command
 * line with its output captured, and lists what the directory holds.
 */
#pragma once

#include "AudioWriter.h"
#include "ProcessorTestHelpers.h"
#include "RenderCommand.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

// What the render tool's suites share: noise, files written and read back, the processor driven
// the way a host would as the reference, and a scratch directory for runs of the command line.
namespace render_testing
{
    using testing_helpers::isBitIdentical;

    //==============================================================================
    inline juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, juce::int64 seed, float gain = 0.5f)
    {
        // Seeded, so the same arguments always give the same samples. nextFloat lies in [0, 1), so
        // each sample lies in [-gain, gain), which is [-0.5, 0.5) by default.
        juce::Random random (seed);
        juce::AudioBuffer<float> buffer (numChannels, numSamples);

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (channel, i, gain * (random.nextFloat() * 2.0f - 1.0f));

        return buffer;
    }

    // A writer onto a new file, made as the tool makes its own.
    inline std::unique_ptr<juce::AudioFormatWriter> createFileWriter (juce::AudioFormat& format, const juce::File& file,
                                                                      double sampleRate, int numChannels, int bitDepth)
    {
        // JUCE's FileOutputStream writes after any existing content, so the old file is deleted
        // first.
        file.deleteFile();
        std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (file);
        return render::createAudioWriter (format, stream, sampleRate, numChannels, bitDepth);
    }

    inline void writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
    {
        juce::WavAudioFormat wav;
        const auto writer = createFileWriter (wav, file, sampleRate, buffer.getNumChannels(), 32);
        // A failed ASSERT here leaves only writeWav; the calling test carries on with the failure
        // recorded.
        ASSERT_NE (writer, nullptr);
        // The writer is destroyed when the function returns, and only that finishes the file on
        // disk.
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
    }

    struct ReadResult
    {
        juce::AudioBuffer<float> buffer;
        double sampleRate = 0.0;
        unsigned int bitsPerSample = 0;
    };

    inline ReadResult readAudio (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        ReadResult result;

        // An unreadable file gives an empty buffer with rate and bits of zero, so the callers'
        // comparisons fail instead of crashing.
        if (reader == nullptr)
            return result;

        result.buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&result.buffer, 0, (int) reader->lengthInSamples, 0, true, true);
        result.sampleRate = reader->sampleRate;
        result.bitsPerSample = reader->bitsPerSample;
        return result;
    }

    // A parameter id paired with a plain value as a host shows it, not a normalized one.
    struct Setting
    {
        const char* id;
        float plainValue;
    };

    // The processor driven the way a host would: input in blocks (the last one short), then silence.
    inline juce::AudioBuffer<float> driveDirectly (const std::vector<Setting>& settings,
                                                   const juce::AudioBuffer<float>& input, double sampleRate,
                                                   int blockSize, int tailSamples)
    {
        AudioPluginAudioProcessor processor;

        for (const auto& setting : settings)
            setPlainValueNotifyingHost (processor.parameters, setting.id, setting.plainValue);

        const auto numChannels = input.getNumChannels();
        // One channel runs as mono; any other count is set up as stereo.
        const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        // EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT.
        EXPECT_TRUE (processor.setBusesLayout (layout));
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        const auto inputLength = input.getNumSamples();
        // Cleared so that the samples after the input are the silence fed to the processor for the
        // tail.
        juce::AudioBuffer<float> output (numChannels, inputLength + tailSamples);
        output.clear();
        juce::MidiBuffer midi;

        // Processes output in place, one block at a time. A span that is not a multiple of
        // blockSize ends with a short block: 4800 samples at 256 give 18 full blocks and one of
        // 192.
        auto runSpan = [&] (int start, int length)
        {
            for (int offset = 0; offset < length; offset += blockSize)
            {
                const auto count = juce::jmin (blockSize, length - offset);
                juce::AudioBuffer<float> block (numChannels, count);

                for (int channel = 0; channel < numChannels; ++channel)
                    block.copyFrom (channel, 0, output, channel, start + offset, count);

                processor.processBlock (block, midi);

                for (int channel = 0; channel < numChannels; ++channel)
                    output.copyFrom (channel, start + offset, block, channel, 0, count);
            }
        };

        // The input goes into output first, because runSpan reads its blocks from output.
        for (int channel = 0; channel < numChannels; ++channel)
            output.copyFrom (channel, 0, input, channel, 0, inputLength);

        runSpan (0, inputLength);
        runSpan (inputLength, tailSamples);
        return output;
    }

    //==============================================================================
    // A scratch directory per test; everything in it is compared before and after a failing run.
    class RenderToolTest : public ::testing::Test
    {
    protected:
        // A unique temporary name is used as a directory, and it becomes the working directory so
        // that the relative names in run() resolve inside it.
        void SetUp() override
        {
            directory = juce::File::createTempFile ("orvane-render-test");
            ASSERT_TRUE (directory.createDirectory());
            previousDirectory = juce::File::getCurrentWorkingDirectory();
            directory.setAsCurrentWorkingDirectory();
        }

        void TearDown() override
        {
            // The old working directory is restored before the scratch directory is deleted.
            previousDirectory.setAsCurrentWorkingDirectory();
            directory.deleteRecursively();
        }

        // Runs the command line in this process with out and err collected as text; cancel, when
        // given, is handed to the console.
        int run (const juce::StringArray& args, const std::atomic<bool>* cancel = nullptr)
        {
            out.clear();
            err.clear();
            render::Console console;
            console.out = [this] (const juce::String& text)
            {
                out << text;
            };
            console.err = [this] (const juce::String& text)
            {
                err << text;
            };
            console.cancel = cancel;
            return render::runCommandLine (args, console);
        }

        // Every file and folder below the directory, as paths relative to it, sorted with case
        // counting, so that two listings compare equal only when they hold the same entries.
        juce::StringArray listing() const
        {
            juce::StringArray names;

            for (const auto& entry :
                 juce::RangedDirectoryIterator (directory, true, "*", juce::File::findFilesAndDirectories))
                names.add (entry.getFile().getRelativePathFrom (directory));

            names.sort (false);
            return names;
        }

        juce::File file (const juce::String& name) const { return directory.getChildFile (name); }

        juce::File directory, previousDirectory;
        juce::String out, err;
    };

} // namespace render_testing
