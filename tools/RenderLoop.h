#pragma once

#include "DecayAnalysis.h"
#include "PluginProcessor.h"
#include "RenderStatus.h"

#include <atomic>
#include <functional>

//==============================================================================
// The render itself: the processor set up for a mono or stereo layout, fed block by block as a
// host would, then over silence for the tail, with the levels gathered for the analysis. Where the
// audio comes from and goes to is the caller's: blocks are read and written through callbacks.
// Nothing that is not a finite number goes into the processor or out of the render.
namespace render
{
    // Below this the output counts as silent when the automatic tail decides to stop.
    inline constexpr float kSilenceThresholdDb = -90.0f;
    inline constexpr double kSilenceHoldSeconds = 0.1;

    struct TailLength
    {
        bool automatic = true;
        double seconds = 0.0; // used when not automatic
    };

    struct RenderSetup
    {
        double sampleRate = 48000.0;
        int numChannels = 2;
        int blockSize = 512;
        TailLength tail;
        juce::String inputName = "the input"; // how messages name the input
    };

    // Fills up to maxSamples of the block with input; returns how many (0 at the end, -1 on error).
    using BlockReader = std::function<int (juce::AudioBuffer<float>& block, int maxSamples)>;
    // Takes numSamples of rendered output; returns false when they could not be stored.
    using BlockWriter = std::function<bool (const juce::AudioBuffer<float>& block, int numSamples)>;
    using ProgressCallback = std::function<void (juce::int64 inputSamplesDone, juce::int64 tailSamplesDone)>;

    // Runs the processor over the whole input (mono layout for one channel, stereo for two), then
    // over silence for the tail. Stops between blocks once cancel is set (exitInterrupted), and with
    // exitIoError at the first input or output sample that is not finite, naming where it is.
    Status renderStream (AudioPluginAudioProcessor& processor, const RenderSetup& setup, const BlockReader& read,
                         const BlockWriter& write, Analysis& analysis, const ProgressCallback& progress = {},
                         const std::atomic<bool>* cancel = nullptr);

    // Reads the buffer from its start, block by block.
    BlockReader readFromBuffer (const juce::AudioBuffer<float>& input);

    // Convenience for in-memory input: returns the rendered output (input length plus tail).
    juce::AudioBuffer<float> renderBuffer (AudioPluginAudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                           double sampleRate, int blockSize, TailLength tail,
                                           Analysis* analysis = nullptr);
} // namespace render
