/*
 * Runs the processor over a whole input the way a host would, then on silence for its tail.
 * prepareProcessor sets a mono or stereo layout, the rate and the block size; StreamRender pulls
 * blocks from a BlockReader, refuses non-finite input, measures it, processes each block in place
 * and hands it to a BlockWriter. renderInput must run before renderTail, since the tail's sample
 * positions continue from analysis.inputSamples. The Analysis is reset by renderStream and filled
 * as blocks pass: bins, peaks, the last loud input sample and sample counts. renderBuffer wraps
 * all this around in-memory buffers, with readFromBuffer feeding it and a writer that grows the
 * output.
 */
#include "RenderLoop.h"

#include <cmath>

namespace render
{
    namespace
    {
        juce::String channelName (int numChannels)
        {
            return numChannels == 1 ? "mono" : "stereo";
        }

        // A sample that is not a finite number (NaN or an infinity), and where it is.
        struct NonFiniteSample
        {
            int channel = 0, index = 0;
            float value = 0.0f;
        };

        // The earliest in the first numSamples (the lowest channel at the same index), if any.
        std::optional<NonFiniteSample> findNonFinite (const juce::AudioBuffer<float>& buffer, int numSamples)
        {
            // Each later channel searches only up to the index already found, so it replaces the
            // find only with a strictly earlier sample and a tie keeps the lower channel: a NaN at
            // sample 7 in channel 0 and an infinity at sample 3 in channel 1 give channel 1, index
            // 3.
            std::optional<NonFiniteSample> found;

            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            {
                const auto* samples = buffer.getReadPointer (channel);
                const auto end = found ? found->index : numSamples;

                for (int i = 0; i < end; ++i)
                    if (! std::isfinite (samples[i]))
                    {
                        found = NonFiniteSample { channel, i, samples[i] };
                        break;
                    }
            }

            return found;
        }

        // "holds a non-finite sample (NaN) at 0.025 s (sample 1200) in channel 2": channels count
        // from 1, samples from 0 at the start of the file.
        juce::String describeNonFinite (const NonFiniteSample& found, juce::int64 firstSample, double sampleRate)
        {
            // NaN is tested first because NaN > 0 is false and would otherwise be called -Inf.
            const auto kind = std::isnan (found.value) ? "NaN" : found.value > 0.0f ? "+Inf" : "-Inf";
            // firstSample is the file position of the buffer's first sample: firstSample 48000 and
            // index 0 at 48000 Hz read "1.000 s (sample 48000)".
            const auto position = firstSample + found.index;
            return juce::String ("holds a non-finite sample (") + kind + ") at "
                   + juce::String ((double) position / sampleRate, 3) + " s (sample " + juce::String (position)
                   + ") in channel " + juce::String (found.channel + 1);
        }

        //==============================================================================
        class StreamRender final
        {
        public:
            // block is sized once to numChannels by blockSize and reused for every read and tail
            // block. The bins are built from analysis.binSize, so renderStream must set it before
            // constructing this.
            StreamRender (AudioPluginAudioProcessor& processorToRun, const RenderSetup& renderSetup,
                          const BlockWriter& writer, Analysis& analysisToFill, const std::atomic<bool>* cancelFlag)
                : processor (processorToRun),
                  setup (renderSetup),
                  write (writer),
                  analysis (analysisToFill),
                  cancel (cancelFlag),
                  silence (juce::Decibels::decibelsToGain (kSilenceThresholdDb)),
                  block (setup.numChannels, setup.blockSize),
                  inputBins (analysis.binSize, analysis.inputPeak, analysis.inputEnergy),
                  outputBins (analysis.binSize, analysis.outputPeak, analysis.outputEnergy)
            {
            }

            Status renderInput (const BlockReader& read, const ProgressCallback& progress);
            Status renderTail (const ProgressCallback& progress);

        private:
            // A null cancel flag means the render cannot be cancelled.
            bool interrupted() const { return cancel != nullptr && cancel->load(); }
            bool isLoud (const juce::AudioBuffer<float>& buffer, int index) const;
            Status checkInput (const juce::AudioBuffer<float>& view, int numRead) const;
            Status store (const juce::AudioBuffer<float>& buffer, int numToKeep, juce::int64 firstSample);
            int samplesToKeepOfTail (const juce::AudioBuffer<float>& view, bool& tailDone);

            AudioPluginAudioProcessor& processor;
            const RenderSetup& setup;
            const BlockWriter& write;
            Analysis& analysis;
            const std::atomic<bool>* cancel;
            const float silence;
            juce::AudioBuffer<float> block;
            juce::MidiBuffer midi;
            BinAccumulator inputBins, outputBins;
            // Consecutive quiet tail samples, carried across blocks so a quiet run that spans two
            // blocks counts whole.
            juce::int64 quietRun = 0;

            JUCE_DECLARE_NON_COPYABLE (StreamRender)
        };

        // Strictly greater: a sample exactly at the threshold counts as quiet. Only the setup's
        // channels are looked at.
        bool StreamRender::isLoud (const juce::AudioBuffer<float>& buffer, int index) const
        {
            for (int channel = 0; channel < setup.numChannels; ++channel)
                if (std::abs (buffer.getSample (channel, index)) > silence)
                    return true;

            return false;
        }

        Status StreamRender::checkInput (const juce::AudioBuffer<float>& view, int numRead) const
        {
            // Positions count from analysis.inputSamples, which at this point holds the samples of
            // the earlier blocks only.
            if (const auto found = findNonFinite (view, numRead))
                return Status::io (setup.inputName + " "
                                   + describeNonFinite (*found, analysis.inputSamples, setup.sampleRate)
                                   + "; only finite audio can be rendered");

            return {};
        }

        Status StreamRender::store (const juce::AudioBuffer<float>& buffer, int numToKeep, juce::int64 firstSample)
        {
            // A safety net: the processor keeps finite input finite, but should any non-finite output
            // ever come out of it, it must not end up in a file reported as a success.
            if (const auto found = findNonFinite (buffer, numToKeep))
                return Status::io ("the rendered output " + describeNonFinite (*found, firstSample, setup.sampleRate));

            // The output is measured only after the check, so a refused block never reaches the
            // bins, the peak or the file.
            outputBins.add (buffer, numToKeep);

            for (int channel = 0; channel < setup.numChannels; ++channel)
                analysis.outputPeakValue =
                    juce::jmax (analysis.outputPeakValue, buffer.getMagnitude (channel, 0, numToKeep));

            // A false return from the writer ends the render with an I/O error.
            if (! write (buffer, numToKeep))
                return Status::io ("writing the output failed");

            return {};
        }

        Status StreamRender::renderInput (const BlockReader& read, const ProgressCallback& progress)
        {
            for (;;)
            {
                if (interrupted())
                    return { exitInterrupted, "interrupted" };

                // Cleared so that whatever a reader leaves unwritten reads as zeros rather than
                // the previous block.
                block.clear();
                const auto numRead = read (block, setup.blockSize);

                // A negative count is the reader's sign that decoding stalled; the message places
                // it at the samples read so far.
                if (numRead < 0)
                    return Status::io (setup.inputName + " cannot be decoded past "
                                       + juce::String ((double) analysis.inputSamples / setup.sampleRate, 3)
                                       + " s (sample " + juce::String (analysis.inputSamples)
                                       + "): the decoder stopped making progress; the file is damaged there");

                // Zero samples is the only normal end of the input.
                if (numRead == 0)
                    break;

                // A view of the first numRead samples, so a short last block is handed over as exactly
                // that many samples, as a host does.
                juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), setup.numChannels, numRead);

                if (const auto status = checkInput (view, numRead); ! status.ok())
                    return status;

                inputBins.add (view, numRead);

                // Scanning backwards finds the block's last loud sample; inputEndSample is one
                // past it, so with 1024 samples before and a loud sample at i = 99 it becomes
                // 1124. A block with no loud sample leaves it unchanged.
                for (int i = numRead; --i >= 0;)
                    if (isLoud (view, i))
                    {
                        analysis.inputEndSample = analysis.inputSamples + i + 1;
                        break;
                    }

                // The view shares block's memory, so the processed output replaces the input in
                // place.
                processor.processBlock (view, midi);

                // Stored before inputSamples grows, so the block's first sample is its start in
                // the file.
                if (const auto status = store (view, numRead, analysis.inputSamples); ! status.ok())
                    return status;

                analysis.inputSamples += numRead;

                if (progress)
                    progress (analysis.inputSamples, 0);
            }

            // The input bins are flushed once, after the last input block; the output bins go on
            // through the tail.
            inputBins.flush();
            return {};
        }

        // With the automatic tail, the block is cut where the output has been quiet long enough.
        int StreamRender::samplesToKeepOfTail (const juce::AudioBuffer<float>& view, bool& tailDone)
        {
            const auto numSamples = view.getNumSamples();

            if (! setup.tail.automatic)
                return numSamples;

            // The hold in samples, rounded up: at 44100 Hz a hold of 0.1 s would be 4410 samples.
            const auto holdSamples = (juce::int64) std::ceil (kSilenceHoldSeconds * setup.sampleRate);

            for (int i = 0; i < numSamples; ++i)
            {
                quietRun = isLoud (view, i) ? 0 : quietRun + 1;

                // The block is cut right after the sample that completes the run, so the kept
                // output ends with holdSamples quiet samples; a loud sample resets the run to
                // zero.
                if (quietRun >= holdSamples)
                {
                    tailDone = true;
                    return i + 1;
                }
            }

            return numSamples;
        }

        Status StreamRender::renderTail (const ProgressCallback& progress)
        {
            // With the automatic tail the processor's reported tail length is only the upper
            // limit, and silence may end it sooner. The rounding is to nearest: 2.5 s at 44100 Hz
            // gives 110250 samples; zero or less renders no tail block.
            const auto tailSeconds = setup.tail.automatic ? processor.getTailLengthSeconds() : setup.tail.seconds;
            const auto maxTailSamples = (juce::int64) std::llround (tailSeconds * setup.sampleRate);
            juce::int64 tailSamples = 0;
            auto tailDone = maxTailSamples <= 0;

            while (! tailDone)
            {
                if (interrupted())
                    return { exitInterrupted, "interrupted" };

                // The last tail block is shortened to exactly what remains of the limit.
                const auto numSamples = (int) juce::jmin ((juce::int64) setup.blockSize, maxTailSamples - tailSamples);
                juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), setup.numChannels, numSamples);
                // Cleared so the processor is fed silence while its reverb dies away.
                view.clear();
                processor.processBlock (view, midi);

                const auto numToKeep = samplesToKeepOfTail (view, tailDone);
                // Taken before tailSamples grows, so it is the position of this block's first
                // sample in the output.
                const auto firstSample = analysis.inputSamples + tailSamples;
                tailSamples += numToKeep;
                // The tail ends either at the silence cut or on reaching maxTailSamples, whichever
                // comes first.
                tailDone = tailDone || tailSamples >= maxTailSamples;

                if (const auto status = store (view, numToKeep, firstSample); ! status.ok())
                    return status;

                if (progress)
                    progress (analysis.inputSamples, tailSamples);
            }

            outputBins.flush();
            // The total counts only the kept tail samples, not the discarded rest of a cut block.
            analysis.totalSamples = analysis.inputSamples + tailSamples;
            return {};
        }

        // The layout a host would choose for a mono or a stereo track, and the host's preparation.
        Status prepareProcessor (AudioPluginAudioProcessor& processor, const RenderSetup& setup)
        {
            // These checks are repeated here because renderStream also renders buffers that never
            // passed the input file checks.
            if (setup.numChannels < 1 || setup.numChannels > 2)
                return Status::io ("only mono and stereo audio can be rendered, not " + juce::String (setup.numChannels)
                                   + " channels");

            if (! AudioPluginAudioProcessor::isSupportedSampleRate (setup.sampleRate))
                return Status::io ("the reverb runs at " + juce::String (AudioPluginAudioProcessor::minSampleRate)
                                   + " to " + juce::String (AudioPluginAudioProcessor::maxSampleRate) + " Hz, not "
                                   + juce::String (setup.sampleRate) + " Hz");

            const auto channelSet =
                setup.numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (channelSet);
            layout.outputBuses.add (channelSet);

            if (! processor.setBusesLayout (layout))
                return Status::io ("the processor refuses the " + channelName (setup.numChannels) + " layout");

            // The rate and block size are set before prepareToPlay, in the order a host uses.
            processor.setRateAndBufferSizeDetails (setup.sampleRate, setup.blockSize);
            processor.prepareToPlay (setup.sampleRate, setup.blockSize);
            return {};
        }
    } // namespace

    //==============================================================================
    Status renderStream (AudioPluginAudioProcessor& processor, const RenderSetup& setup, const BlockReader& read,
                         const BlockWriter& write, Analysis& analysis, const ProgressCallback& progress,
                         const std::atomic<bool>* cancel)
    {
        if (const auto status = prepareProcessor (processor, setup); ! status.ok())
            return status;

        // Reset only after the processor is prepared, so a refused setup leaves the caller's
        // analysis untouched.
        analysis = {};
        analysis.sampleRate = setup.sampleRate;
        // Must be set before StreamRender is constructed, since its bin accumulators take the bin
        // size from here.
        analysis.binSize = analysisBinSize (setup.sampleRate);

        StreamRender stream (processor, setup, write, analysis, cancel);

        if (const auto status = stream.renderInput (read, progress); ! status.ok())
            return status;

        return stream.renderTail (progress);
    }

    BlockReader readFromBuffer (const juce::AudioBuffer<float>& input)
    {
        // The input is held by reference and must outlive the reader. The count is clamped at
        // zero, so reads past the end return 0; the block needs at least as many channels as the
        // input.
        return [&input, readPosition = 0] (juce::AudioBuffer<float>& block, int maxSamples) mutable
        {
            const auto count = juce::jmax (0, juce::jmin (maxSamples, input.getNumSamples() - readPosition));

            for (int channel = 0; channel < input.getNumChannels(); ++channel)
                block.copyFrom (channel, 0, input, channel, readPosition, count);

            readPosition += count;
            return count;
        };
    }

    juce::AudioBuffer<float> renderBuffer (AudioPluginAudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                           double sampleRate, int blockSize, TailLength tail, Analysis* analysis)
    {
        const auto numChannels = input.getNumChannels();
        juce::AudioBuffer<float> output (numChannels, 0);
        int writePosition = 0;

        // Each write grows the output, keeping what it holds, and appends the block's kept samples
        // at writePosition.
        const BlockWriter write = [&] (const juce::AudioBuffer<float>& block, int numSamples)
        {
            output.setSize (numChannels, writePosition + numSamples, true, false, true);

            for (int channel = 0; channel < numChannels; ++channel)
                output.copyFrom (channel, writePosition, block, channel, 0, numSamples);

            writePosition += numSamples;
            return true;
        };

        Analysis localAnalysis;
        const auto status =
            renderStream (processor, { sampleRate, numChannels, blockSize, tail }, readFromBuffer (input), write,
                          analysis != nullptr ? *analysis : localAnalysis);
        // The status is checked only by a debug assertion; the buffer holds whatever was written
        // before any failure.
        jassertquiet (status.ok());
        return output;
    }
} // namespace render
