#include "StereoReverb.h"

#include "BlockPieces.h"

#include <algorithm>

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

    bool isFrozen (float freezeMode) noexcept
    {
        return freezeMode >= kFreezeThreshold;
    }

    // At least one sample, so that even a rate far below any audio rate (where the shortest filters
    // would round to nothing) leaves every filter a place to run.
    int filterLength (int sampleRate, int tuning) noexcept
    {
        return std::max (1, (sampleRate * tuning) / kTuningRate);
    }

    // A filter keeps its place when its length stays (its samples are cleared all the same).
    void place (reverbengine::DelayMemory& memory, float*& next, int size) noexcept
    {
        if (size != memory.size)
            memory.index = 0;

        memory.size = size;
        memory.samples = next;
        next += size;
    }
} // namespace

//==============================================================================
// Starts from the default parameters at 44.1 kHz; the first parameters set after prepare() glide
// in from those over the smoothing time.
StereoReverb::StereoReverb()
{
    setParameters (Parameters());
    setSampleRate (kTuningRate);
    chooseEngine();
}

void StereoReverb::setParameters (const Parameters& newParameters)
{
    const auto wet = newParameters.wetLevel * kWetScale;
    dryGain.setTargetValue (newParameters.dryLevel * kDryScale);
    wetGain1.setTargetValue (0.5f * wet * (1.0f + newParameters.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - newParameters.width));

    gain = isFrozen (newParameters.freezeMode) ? 0.0f : kInputGain;
    parameters = newParameters;
    updateDamping();
}

void StereoReverb::updateDamping() noexcept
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

void StereoReverb::prepare (const juce::dsp::ProcessSpec& spec)
{
    setSampleRate (spec.sampleRate);
    chooseEngine();
}

void StereoReverb::setSampleRate (double sampleRate)
{
    using namespace reverbengine;

    jassert (sampleRate > 0);
    const auto intSampleRate = (int) sampleRate;

    int combSizes[numChannels][numCombs], allPassSizes[numChannels][numAllPasses];
    size_t total = 0;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto spread = channel == 0 ? 0 : kStereoSpread;

        for (int i = 0; i < numCombs; ++i)
            total += (size_t) (combSizes[channel][i] = filterLength (intSampleRate, kCombTunings[i] + spread));

        for (int i = 0; i < numAllPasses; ++i)
            total += (size_t) (allPassSizes[channel][i] = filterLength (intSampleRate, kAllPassTunings[i] + spread));
    }

    filterMemory.assign (total, 0.0f);
    auto* next = filterMemory.data();

    for (int channel = 0; channel < numChannels; ++channel)
    {
        for (int i = 0; i < numCombs; ++i)
            place (filters.comb[channel][i], next, combSizes[channel][i]);

        for (int i = 0; i < numAllPasses; ++i)
            place (filters.allPass[channel][i], next, allPassSizes[channel][i]);
    }

    reset();

    for (auto* smoothed : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        smoothed->reset (sampleRate, kSmoothingSeconds);
}

void StereoReverb::reset() noexcept
{
    std::fill (filterMemory.begin(), filterMemory.end(), 0.0f);

    for (auto& lowPass : filters.combLowPass)
        std::fill (std::begin (lowPass), std::end (lowPass), 0.0f);
}

//==============================================================================
bool StereoReverb::isAvailable (Engine candidate) noexcept
{
    switch (candidate)
    {
        case Engine::automatic:
        case Engine::oneFrame: return true;
        case Engine::fourLanes: return reverbengine::hasFourLanes();
        case Engine::avx: return reverbengine::hasAvx();
    }

    return false;
}

void StereoReverb::setEngine (Engine requested) noexcept
{
    requestedEngine = requested;
}

void StereoReverb::chooseEngine() noexcept
{
    using namespace reverbengine;

    const auto widest = hasAvx() ? Engine::avx : (hasFourLanes() ? Engine::fourLanes : Engine::oneFrame);
    auto chosen = requestedEngine == Engine::automatic ? widest : std::min (requestedEngine, widest);

    // The vector widths take a group of frames of every comb at once, so every comb must be longer.
    for (const auto& channel : filters.comb)
        for (const auto& memory : channel)
            if (memory.size < combGroupLength)
                chosen = Engine::oneFrame;

    engine = chosen;

    switch (engine)
    {
        case Engine::avx:
            processStereoPiece = processStereoAvx;
            processMonoPiece = processMonoAvx;
            break;
        case Engine::fourLanes:
            processStereoPiece = processStereoFourLanes;
            processMonoPiece = processMonoFourLanes;
            break;
        case Engine::automatic:
        case Engine::oneFrame:
            processStereoPiece = processStereoScalar;
            processMonoPiece = processMonoScalar;
            break;
    }
}

//==============================================================================
// Each piece's smoothed values, frame by frame, as the one-frame code stepped them. Mono never
// steps the second wet gain, which it does not use.
void StereoReverb::fillSmoothedValues (int numFrames, bool stereo) noexcept
{
    const auto anySmoothing = damping.isSmoothing() || feedback.isSmoothing() || dryGain.isSmoothing()
                              || wetGain1.isSmoothing() || (stereo && wetGain2.isSmoothing());

    if (! anySmoothing)
    {
        std::fill_n (piece.damping, numFrames, damping.getTargetValue());
        std::fill_n (piece.feedback, numFrames, feedback.getTargetValue());
        std::fill_n (piece.dryGain, numFrames, dryGain.getTargetValue());
        std::fill_n (piece.wetGain1, numFrames, wetGain1.getTargetValue());
        std::fill_n (piece.wetGain2, numFrames, wetGain2.getTargetValue());
        return;
    }

    // Stepped on copies in locals, which the compiler keeps in registers, all five in one loop.
    auto d = damping, f = feedback, dry = dryGain, wet1 = wetGain1, wet2 = wetGain2;

    for (int i = 0; i < numFrames; ++i)
    {
        piece.damping[i] = d.getNextValue();
        piece.feedback[i] = f.getNextValue();
        piece.dryGain[i] = dry.getNextValue();
        piece.wetGain1[i] = wet1.getNextValue();
        piece.wetGain2[i] = stereo ? wet2.getNextValue() : 0.0f;
    }

    damping = d;
    feedback = f;
    dryGain = dry;
    wetGain1 = wet1;
    wetGain2 = wet2;
}

void StereoReverb::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    const auto numChannels = block.getNumChannels();

    if (numChannels != 1 && numChannels != 2)
        return;

    const auto stereo = numChannels == 2;
    auto* left = block.getChannelPointer (0);
    auto* right = stereo ? block.getChannelPointer (1) : nullptr;

    forEachPiece ((int) block.getNumSamples(), reverbengine::maxPieceLength, [&] (int start, int length)
    {
        fillSmoothedValues (length, stereo);
        piece.length = length;
        piece.inputGain = gain;

        if (stereo)
            processStereoPiece (filters, piece, left + start, right + start);
        else
            processMonoPiece (filters, piece, left + start);
    });
}
