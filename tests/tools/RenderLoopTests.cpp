/*
 * Checks the render loop: how long an automatic tail runs, where a frozen tail is cut off, and
 * what happens to non-finite or overflowing input. Each test builds a fresh
 * AudioPluginAudioProcessor and renders through render::renderBuffer or render::renderStream. The
 * automatic-tail test then re-renders the same input through driveDirectly, the host-style
 * reference in the support header, and requires a bit-identical result. The other tests count what
 * reaches the writer through renderCountingOutput and read the render's Analysis, without keeping
 * any audio.
 */
#include "RenderTestSupport.h"

#include "RenderLoop.h"
#include "RenderSettings.h"

#include <limits>
#include <ostream>
#include <tuple>

namespace
{
    using namespace render_testing;

    //==============================================================================
    TEST (RenderTail, AutomaticTailStopsAfterAHundredMillisecondsBelowMinus90dB)
    {
        constexpr double sampleRate = 48000.0;
        constexpr int blockSize = 256;
        const auto input = makeNoise (2, 4800, 7);

        // Each preset gets its own processor, so no reverb state from one render leaks into the
        // next.
        for (const auto* preset : { "Small Room", "Cathedral" })
        {
            SCOPED_TRACE (preset);
            AudioPluginAudioProcessor processor;
            render::Options options;
            options.presetName = preset;
            std::vector<render::ParameterSetting> settings;
            // resolveSettings turns the preset into plain parameter values; applySettings is given
            // an empty state, so only those values are applied.
            ASSERT_TRUE (render::resolveSettings (processor, options, settings).ok());
            render::applySettings (processor, {}, settings);

            const auto output = render::renderBuffer (processor, input, sampleRate, blockSize, {});
            // The quiet stretch in samples, rounded up; with the 100 ms of the test's name at 48
            // kHz this is 4800.
            const auto hold = (int) std::ceil (render::kSilenceHoldSeconds * sampleRate);
            // Whatever the render added after the input counts as tail.
            const auto tailLength = output.getNumSamples() - input.getNumSamples();
            // The threshold as a linear gain; -90 dB is about 3.2e-5.
            const auto silence = juce::Decibels::decibelsToGain (render::kSilenceThresholdDb);

            ASSERT_GE (tailLength, hold);
            // The automatic stop may come early, but never after the processor's own tail length.
            ASSERT_LE (tailLength, (int) (processor.getTailLengthSeconds() * sampleRate));

            for (int channel = 0; channel < 2; ++channel)
                EXPECT_LE (output.getMagnitude (channel, output.getNumSamples() - hold, hold), silence);

            // The sample just before the quiet stretch was still audible: the tail is no longer than needed.
            auto loudBefore = false;

            // An audible sample in either channel is enough, because a quiet stretch needs every
            // channel below the threshold.
            for (int channel = 0; channel < 2; ++channel)
                loudBefore =
                    loudBefore || std::abs (output.getSample (channel, output.getNumSamples() - hold - 1)) > silence;

            EXPECT_TRUE (loudBefore);

            std::vector<Setting> direct;

            for (const auto& setting : settings)
                direct.push_back ({ setting.parameterId.toRawUTF8(), setting.plainValue });

            // The reference uses the same block size and exactly tailLength samples of silence, so
            // bit identity shows the tool only drives the processor as a host would.
            const auto expected = driveDirectly (direct, input, sampleRate, blockSize, tailLength);
            EXPECT_TRUE (isBitIdentical (output, expected, output.getNumSamples()));
        }
    }

    TEST (RenderTail, FrozenTailEndsAtThePluginsTailLength)
    {
        constexpr double sampleRate = 8000.0;
        AudioPluginAudioProcessor processor;
        // Full wet signal, so the tail is pure reverb.
        processor.parameters.getParameter (ParamIds::mix)->setValueNotifyingHost (1.0f);
        const auto input = makeNoise (1, 800, 3);
        int readPosition = 0;
        juce::int64 written = 0;

        // Feeds channel 0 from readPosition and returns 0 once the input is used up, which ends
        // the input stage.
        const render::BlockReader read = [&] (juce::AudioBuffer<float>& block, int maxSamples)
        {
            const auto count = juce::jmin (maxSamples, input.getNumSamples() - readPosition);
            block.copyFrom (0, 0, input, 0, readPosition, count);
            readPosition += count;
            return count;
        };

        const render::BlockWriter write = [&] (const juce::AudioBuffer<float>&, int numSamples)
        {
            written += numSamples;
            return true;
        };

        // Freezing once the input has filled the reverb: the tail then never decays.
        const render::ProgressCallback freezeAtTheEnd = [&] (juce::int64 inputDone, juce::int64 tailDone)
        {
            // Fires when all 800 input samples are in and no tail has been rendered yet. From then
            // on the tail never decays, so the only thing that can end it is the tail-length
            // limit.
            if (tailDone == 0 && inputDone == input.getNumSamples())
                processor.parameters.getParameter (ParamIds::freeze)->setValueNotifyingHost (1.0f);
        };

        render::Analysis analysis;
        ASSERT_TRUE (
            render::renderStream (processor, { sampleRate, 1, 128, {} }, read, write, analysis, freezeAtTheEnd).ok());

        // Example: a tail length of T seconds at 8000 Hz has to add exactly round(T × 8000)
        // samples after the 800 input samples.
        EXPECT_EQ (written - input.getNumSamples(),
                   (juce::int64) std::llround (processor.getTailLengthSeconds() * sampleRate));
        EXPECT_EQ (analysis.totalSamples, written);
        // A tail that never decays gives measureDecay nothing to measure.
        EXPECT_FALSE (render::measureDecay (analysis).has_value());
    }

    //==============================================================================
    // A fresh processor over the buffer; what reaches the writer is only counted.
    render::Status renderCountingOutput (const juce::AudioBuffer<float>& input, const render::RenderSetup& setup,
                                         render::Analysis& analysis, juce::int64& written)
    {
        // A fresh processor on each call, so earlier renders leave no reverb state behind.
        AudioPluginAudioProcessor processor;
        written = 0;
        const render::BlockWriter write = [&] (const juce::AudioBuffer<float>&, int numSamples)
        {
            written += numSamples;
            return true;
        };

        return render::renderStream (processor, setup, render::readFromBuffer (input), write, analysis);
    }

    struct NonFiniteCase
    {
        std::vector<std::tuple<int, int, float>> badSamples; // channel, index, value
        const char* expectedPosition;
        // The first bad sample's block is refused whole. Sample 300 lies in the block 256–383, so
        // 256 samples get through; sample 999 lies in the short last block 896–999, so 896 get
        // through.
        juce::int64 expectedWritten; // the blocks before the one holding it
    };

    TEST (RenderNonFinite, InputIsRefusedAtItsFirstNonFiniteSampleBeforeTheProcessorSeesIt)
    {
        constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
        constexpr auto inf = std::numeric_limits<float>::infinity();
        constexpr int blockSize = 128;

        // Channels are reported counting from 1, and the time comes from index / 48000 with three
        // decimals (300 gives 0.006 s). The earliest index wins even over a lower channel. At the
        // same index 999, channel 0's -Inf wins over channel 1's NaN.
        for (const auto& testCase :
             { NonFiniteCase { { { 0, 0, nan } }, "(NaN) at 0.000 s (sample 0) in channel 1", 0 },
               NonFiniteCase {
                   { { 0, 301, nan }, { 1, 300, inf } }, "(+Inf) at 0.006 s (sample 300) in channel 2", 256 },
               NonFiniteCase {
                   { { 1, 999, nan }, { 0, 999, -inf } }, "(-Inf) at 0.021 s (sample 999) in channel 1", 896 } })
        {
            SCOPED_TRACE (testCase.expectedPosition);
            auto input = makeNoise (2, 1000, 11);

            for (const auto& [channel, index, value] : testCase.badSamples)
                input.setSample (channel, index, value);

            render::Analysis analysis;
            juce::int64 written = 0;
            // The fifth field is the input's name as the message shows it, given here already
            // quoted.
            const auto status =
                renderCountingOutput (input, { 48000.0, 2, blockSize, {}, "\"x.wav\"" }, analysis, written);

            EXPECT_EQ (status.exitCode, render::exitIoError);
            EXPECT_EQ (status.message, juce::String ("\"x.wav\" holds a non-finite sample ") + testCase.expectedPosition
                                           + "; only finite audio can be rendered");
            EXPECT_EQ (written, testCase.expectedWritten);
            // The refused block never reached the analysis, so the peak is still a real number.
            EXPECT_TRUE (std::isfinite (analysis.outputPeakValue));
        }
    }

    TEST (RenderNonFinite, InputLoudEnoughToOverflowTheReverbStillRendersFiniteAudio)
    {
        // Finite input so large that the reverb's sums overflow: the processor drops what
        // overflowed, so the render completes and its figures are real numbers.
        auto input = makeNoise (2, 4800, 12);
        // Scales the noise, which lies within ±0.5, up to half the largest float.
        input.applyGain (std::numeric_limits<float>::max());
        render::Analysis analysis;
        juce::int64 written = 0;
        // A fixed tail of 0.5 s, which is 24000 samples at 48 kHz on top of the 4800 input
        // samples.
        const auto status = renderCountingOutput (input, { 48000.0, 2, 512, { false, 0.5 } }, analysis, written);

        EXPECT_TRUE (status.ok()) << status.message;
        EXPECT_TRUE (std::isfinite (analysis.outputPeakValue));
        EXPECT_EQ (written, input.getNumSamples() + 24000);
    }
} // namespace
