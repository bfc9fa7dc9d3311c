#include "ScalarReferenceReverb.h"

namespace
{
    // Filter lengths at 44.1 kHz, scaled to the rate; the right channel's are longer by the spread.
    constexpr short kCombTunings[] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
    constexpr short kAllPassTunings[] = { 556, 441, 341, 225 };
    constexpr int kStereoSpread = 23;
    constexpr int kTuningRate = 44100;

    constexpr double kSmoothingSeconds = 0.01;

    // Levels and ranges: the input gain into the combs, the wet and dry scales, and how room size and
    // damping map onto the combs' feedback and low-pass.
    constexpr float kInputGain = 0.015f;
    constexpr float kWetScale = 3.0f;
    constexpr float kDryScale = 2.0f;
    constexpr float kRoomScale = 0.28f;
    constexpr float kRoomOffset = 0.7f;
    constexpr float kDampScale = 0.4f;
    constexpr float kFreezeThreshold = 0.5f;

    constexpr float kAllPassFeedback = 0.5f;

    // A value far above any denormal, added and taken away again: what is left of a tiny value is
    // zero, so the feedback never computes with denormals, and a normal value is only rounded.
    constexpr float kDenormalFlush = 0.1f;

    // The two operations always happen and in this order; nothing may fold them (no fast-math here).
    inline float withoutDenormal (float value) noexcept
    {
        value += kDenormalFlush;
        value -= kDenormalFlush;
        return value;
    }

    bool isFrozen (float freezeMode) noexcept
    {
        return freezeMode >= kFreezeThreshold;
    }
} // namespace

//==============================================================================
void ScalarReferenceReverb::CombFilter::setSize (int size)
{
    if (size != bufferSize)
    {
        bufferIndex = 0;
        buffer.assign ((size_t) size, 0.0f);
        bufferSize = size;
    }

    clear();
}

void ScalarReferenceReverb::CombFilter::clear() noexcept
{
    last = 0.0f;
    std::fill (buffer.begin(), buffer.end(), 0.0f);
}

float ScalarReferenceReverb::CombFilter::process (float input, float damp, float feedbackLevel) noexcept
{
    const auto output = buffer[(size_t) bufferIndex];
    last = withoutDenormal ((output * (1.0f - damp)) + (last * damp));
    buffer[(size_t) bufferIndex] = withoutDenormal (input + (last * feedbackLevel));
    bufferIndex = (bufferIndex + 1) % bufferSize;
    return output;
}

void ScalarReferenceReverb::AllPassFilter::setSize (int size)
{
    if (size != bufferSize)
    {
        bufferIndex = 0;
        buffer.assign ((size_t) size, 0.0f);
        bufferSize = size;
    }

    clear();
}

void ScalarReferenceReverb::AllPassFilter::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
}

float ScalarReferenceReverb::AllPassFilter::process (float input) noexcept
{
    const auto bufferedValue = buffer[(size_t) bufferIndex];
    buffer[(size_t) bufferIndex] = withoutDenormal (input + (bufferedValue * kAllPassFeedback));
    bufferIndex = (bufferIndex + 1) % bufferSize;
    return bufferedValue - input;
}

//==============================================================================
// Starts from the default parameters at 44.1 kHz; the first parameters set after prepare() glide
// in from those over the smoothing time.
ScalarReferenceReverb::ScalarReferenceReverb()
{
    setParameters (Parameters());
    setSampleRate (kTuningRate);
}

void ScalarReferenceReverb::setParameters (const Parameters& newParameters)
{
    const auto wet = newParameters.wetLevel * kWetScale;
    dryGain.setTargetValue (newParameters.dryLevel * kDryScale);
    wetGain1.setTargetValue (0.5f * wet * (1.0f + newParameters.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - newParameters.width));

    gain = isFrozen (newParameters.freezeMode) ? 0.0f : kInputGain;
    parameters = newParameters;
    updateDamping();
}

void ScalarReferenceReverb::updateDamping() noexcept
{
    // Frozen: no damping and full feedback, so the tail neither fades nor darkens.
    if (isFrozen (parameters.freezeMode))
    {
        damping.setTargetValue (0.0f);
        feedback.setTargetValue (1.0f);
    }
    else
    {
        damping.setTargetValue (parameters.damping * kDampScale);
        feedback.setTargetValue (parameters.roomSize * kRoomScale + kRoomOffset);
    }
}

void ScalarReferenceReverb::prepare (const juce::dsp::ProcessSpec& spec)
{
    setSampleRate (spec.sampleRate);
}

void ScalarReferenceReverb::setSampleRate (double sampleRate)
{
    jassert (sampleRate > 0);
    const auto intSampleRate = (int) sampleRate;

    for (int i = 0; i < numCombs; ++i)
    {
        comb[0][i].setSize ((intSampleRate * kCombTunings[i]) / kTuningRate);
        comb[1][i].setSize ((intSampleRate * (kCombTunings[i] + kStereoSpread)) / kTuningRate);
    }

    for (int i = 0; i < numAllPasses; ++i)
    {
        allPass[0][i].setSize ((intSampleRate * kAllPassTunings[i]) / kTuningRate);
        allPass[1][i].setSize ((intSampleRate * (kAllPassTunings[i] + kStereoSpread)) / kTuningRate);
    }

    for (auto* smoothed : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        smoothed->reset (sampleRate, kSmoothingSeconds);
}

void ScalarReferenceReverb::reset() noexcept
{
    for (int channel = 0; channel < numChannels; ++channel)
    {
        for (auto& filter : comb[channel])
            filter.clear();

        for (auto& filter : allPass[channel])
            filter.clear();
    }
}

void ScalarReferenceReverb::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    const auto numSamples = (int) block.getNumSamples();

    if (block.getNumChannels() == 1)
        processMono (block.getChannelPointer (0), numSamples);
    else if (block.getNumChannels() == 2)
        processStereo (block.getChannelPointer (0), block.getChannelPointer (1), numSamples);
}

// The sums run in a fixed order (combs left then right, filter by filter): float addition is not
// associative, and the same order is what makes the same bytes.
void ScalarReferenceReverb::processStereo (float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto input = (left[i] + right[i]) * gain;
        float outL = 0.0f, outR = 0.0f;

        const auto damp = damping.getNextValue();
        const auto feedbackLevel = feedback.getNextValue();

        for (int j = 0; j < numCombs; ++j)
        {
            outL += comb[0][j].process (input, damp, feedbackLevel);
            outR += comb[1][j].process (input, damp, feedbackLevel);
        }

        for (int j = 0; j < numAllPasses; ++j)
        {
            outL = allPass[0][j].process (outL);
            outR = allPass[1][j].process (outR);
        }

        const auto dry = dryGain.getNextValue();
        const auto wet1 = wetGain1.getNextValue();
        const auto wet2 = wetGain2.getNextValue();

        left[i] = outL * wet1 + outR * wet2 + left[i] * dry;
        right[i] = outR * wet1 + outL * wet2 + right[i] * dry;
    }
}

void ScalarReferenceReverb::processMono (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto input = samples[i] * gain;
        float output = 0.0f;

        const auto damp = damping.getNextValue();
        const auto feedbackLevel = feedback.getNextValue();

        for (int j = 0; j < numCombs; ++j)
            output += comb[0][j].process (input, damp, feedbackLevel);

        for (int j = 0; j < numAllPasses; ++j)
            output = allPass[0][j].process (output);

        const auto dry = dryGain.getNextValue();
        const auto wet1 = wetGain1.getNextValue();

        samples[i] = output * wet1 + samples[i] * dry;
    }
}
