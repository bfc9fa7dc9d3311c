#pragma once

#include "ReverbEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <vector>

//==============================================================================
// The reverb itself: eight parallel damped comb filters into four all-pass filters in series per
// channel, the right channel's filters a little longer than the left's, with the tunings, gains and
// 10 ms parameter smoothing of the framework's juce::Reverb, which it replaces sample for sample.
//
// It exists so that every processor computes the same samples. The framework's filters keep tiny
// values out of their feedback by adding and taking away 0.1 only when built for Intel processors
// (and do nothing elsewhere), so the same reverb rounded differently on ARM. Here that step is part
// of the filters on every processor, the very operations the Intel build always did: its output
// stays what it was, and every other build now gives the same bytes (with multiply-adds left
// unfused, which the build sees to).
//
// The filters run in blocks (ReverbEngine.h), several combs or frames per instruction, each sample
// computed exactly as one frame at a time would: the engine changes the cost, never a bit.
class StereoReverb
{
public:
    using Parameters = juce::Reverb::Parameters;

    StereoReverb();

    // Takes effect over the next 10 ms (gains, damping, feedback); freeze switches the input off at once.
    void setParameters (const Parameters& newParameters);

    // Sizes the filters for the rate (allocates) and jumps every smoothed value to its target.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Silences the filters; the smoothed values carry on. Allocates nothing.
    void reset() noexcept;

    // One channel is reverberated as mono, two as stereo; any other count passes unchanged.
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    //==============================================================================
    // The width the filters run at. All give the same bytes; prepare() takes the widest that the
    // processor runs, unless another was asked for (the tests run each in turn).
    enum class Engine
    {
        automatic,
        oneFrame,
        fourLanes,
        avx
    };

    // Takes effect at the next prepare(); one that this build or processor lacks falls back to the
    // next narrower.
    void setEngine (Engine requested) noexcept;

    // The width prepare() chose.
    Engine getEngine() const noexcept { return engine; }

    static bool isAvailable (Engine candidate) noexcept;

private:
    void setSampleRate (double sampleRate);
    void chooseEngine() noexcept;
    void updateDamping() noexcept;
    void fillSmoothedValues (int numFrames, bool stereo) noexcept;

    Parameters parameters;
    float gain = 0.0f;
    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;

    std::vector<float> filterMemory; // every filter's samples, one after another
    reverbengine::Filters filters;
    reverbengine::Piece piece;

    Engine requestedEngine = Engine::automatic;
    Engine engine = Engine::oneFrame;
    reverbengine::StereoKernel processStereoPiece = reverbengine::processStereoScalar;
    reverbengine::MonoKernel processMonoPiece = reverbengine::processMonoScalar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoReverb)
};
