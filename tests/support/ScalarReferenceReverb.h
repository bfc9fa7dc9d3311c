#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <vector>

//==============================================================================
// The plug-in's reverb as it was first written, one sample at a time, kept as the tests' reference
// for the block engine that replaced it in source/StereoReverb: the same arithmetic, operation for
// operation, so the engine must give these bytes exactly, at every width it runs.
//
// Eight parallel damped comb filters into four all-pass filters in series per channel, the right
// channel's filters a little longer than the left's, with the tunings, gains and 10 ms parameter
// smoothing of the framework's juce::Reverb, which it replaces sample for sample on Intel. The
// framework's filters keep tiny values out of their feedback by adding and taking away 0.1 only
// when built for Intel processors; here that step is part of the filters on every processor (with
// multiply-adds left unfused, which the build sees to), so every build gives the same bytes.
class ScalarReferenceReverb
{
public:
    using Parameters = juce::Reverb::Parameters;

    ScalarReferenceReverb();

    // Takes effect over the next 10 ms (gains, damping, feedback); freeze switches the input off at once.
    void setParameters (const Parameters& newParameters);

    // Sizes the filters for the rate (allocates) and jumps every smoothed value to its target.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Silences the filters; the smoothed values carry on.
    void reset() noexcept;

    // One channel is reverberated as mono, two as stereo; any other count passes unchanged.
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

private:
    class CombFilter
    {
    public:
        void setSize (int size);
        void clear() noexcept;
        float process (float input, float damp, float feedbackLevel) noexcept;

    private:
        std::vector<float> buffer;
        int bufferSize = 0, bufferIndex = 0;
        float last = 0.0f;
    };

    class AllPassFilter
    {
    public:
        void setSize (int size);
        void clear() noexcept;
        float process (float input) noexcept;

    private:
        std::vector<float> buffer;
        int bufferSize = 0, bufferIndex = 0;
    };

    void setSampleRate (double sampleRate);
    void processStereo (float* left, float* right, int numSamples) noexcept;
    void processMono (float* samples, int numSamples) noexcept;
    void updateDamping() noexcept;

    static constexpr int numCombs = 8;
    static constexpr int numAllPasses = 4;
    static constexpr int numChannels = 2;

    Parameters parameters;
    float gain = 0.0f;
    CombFilter comb[numChannels][numCombs];
    AllPassFilter allPass[numChannels][numAllPasses];
    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScalarReferenceReverb)
};
