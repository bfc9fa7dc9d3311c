#include "PluginProcessor.h"
#include "BlockPieces.h"
#include "SavedStateReader.h"

#include <cstring>

namespace
{
    constexpr double kTailLengthSeconds = 10.0;

    // The delay line is sized for the top of the pre-delay range plus one sample.
    constexpr double kMaxPreDelaySeconds = kMaxPreDelayMs / 1000.0;

    // A pre-delay of 0 ms still delays by one sample: the line is written before it is read.
    constexpr float kMinDelayInSamples = 1.0f;

    // Only two channels ever pass our own stages (dry copy, fold, pre-delay, blend).
    constexpr int kMaxProcessedChannels = 2;

    // An infinity or a NaN has every exponent bit set. Tested on the bits with an integer OR, which
    // the compiler vectorises, instead of stopping at the first hit.
    bool isAllFinite (const float* samples, int numSamples)
    {
        constexpr juce::uint32 exponentBits = 0x7f800000;
        juce::uint32 nonFinite = 0;

        for (int i = 0; i < numSamples; ++i)
        {
            juce::uint32 bits;
            std::memcpy (&bits, samples + i, sizeof (bits));
            nonFinite |= (juce::uint32) ((bits & exponentBits) == exponentBits);
        }

        return nonFinite == 0;
    }
} // namespace

//==============================================================================
AudioPluginAudioProcessor::AudioPluginAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Parameters", createParameterLayout())
{
    preDelayParam = parameters.getRawParameterValue (ParamIds::preDelay);
    roomSizeParam = parameters.getRawParameterValue (ParamIds::roomSize);
    dampingParam = parameters.getRawParameterValue (ParamIds::damping);
    widthParam = parameters.getRawParameterValue (ParamIds::width);
    mixParam = parameters.getRawParameterValue (ParamIds::mix);
    freezeParam = parameters.getRawParameterValue (ParamIds::freeze);
    activeParam = parameters.getRawParameterValue (ParamIds::active);
    monoParam = parameters.getRawParameterValue (ParamIds::mono);
}

AudioPluginAudioProcessor::~AudioPluginAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout AudioPluginAudioProcessor::createParameterLayout()
{
    return createParameterLayoutFromDescription();
}

//==============================================================================
const juce::String AudioPluginAudioProcessor::getName() const
{
    return kProductName;
}

double AudioPluginAudioProcessor::getTailLengthSeconds() const
{
    return kTailLengthSeconds;
}

bool AudioPluginAudioProcessor::acceptsMidi() const
{
    return false;
}
bool AudioPluginAudioProcessor::producesMidi() const
{
    return false;
}
bool AudioPluginAudioProcessor::isMidiEffect() const
{
    return false;
}

// One program that cannot change: the factory presets reach hosts as preset files beside the
// plug-in, not as programs. It still has a name, because hosts list it and some refuse or blank
// an unnamed one.
int AudioPluginAudioProcessor::getNumPrograms()
{
    return 1;
}
int AudioPluginAudioProcessor::getCurrentProgram()
{
    return 0;
}
void AudioPluginAudioProcessor::setCurrentProgram (int) {}
const juce::String AudioPluginAudioProcessor::getProgramName (int)
{
    return "Untitled";
}
void AudioPluginAudioProcessor::changeProgramName (int, const juce::String&) {}

bool AudioPluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
bool AudioPluginAudioProcessor::isSupportedSampleRate (double sampleRate) noexcept
{
    // Written so that a NaN fails it too.
    return sampleRate >= minSampleRate && sampleRate <= maxSampleRate;
}

void AudioPluginAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    if (! isSupportedSampleRate (sampleRate) || samplesPerBlock < 1)
    {
        leaveUnprepared();
        return;
    }

    currentSampleRate = sampleRate;
    const auto preparedBlockSize = juce::jmin (samplesPerBlock, maxPreparedBlockSize);

    const auto outputChannels = getTotalNumOutputChannels();
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) preparedBlockSize, (juce::uint32) outputChannels };

    preDelayLine.setMaximumDelayInSamples ((int) (kMaxPreDelaySeconds * sampleRate) + 1);
    preDelayLine.prepare (spec);
    preDelayLine.reset();

    // Preparing jumps the reverb's smoothed gains to whatever settings it holds. Handed ours first,
    // it starts fully at them; otherwise it would glide in from its own defaults over the first
    // 10 ms, and a fully wet reverb would pass part of the pre-delayed input through its dry path.
    reverb.setParameters (reverbParametersFor (freezeParam->load() > kSwitchThreshold));
    reverb.prepare (spec);
    reverb.reset();

    // Two channels whatever the layout: the dry copy never needs more.
    dryBuffer.setSize (kMaxProcessedChannels, preparedBlockSize, false, true, false);
    preparedChannels = outputChannels;
}

// An empty dry buffer is what marks the processor unprepared: processBlock then passes every block
// dry, and the reverb and the pre-delay line keep whatever they were last prepared for.
void AudioPluginAudioProcessor::leaveUnprepared()
{
    dryBuffer.setSize (kMaxProcessedChannels, 0);
    preparedChannels = 0;
}

void AudioPluginAudioProcessor::releaseResources() {}

void AudioPluginAudioProcessor::reset()
{
    preDelayLine.reset();
    reverb.reset();
    outputLevelLeft.store (0.0f);
    outputLevelRight.store (0.0f);
}

void AudioPluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto bufferChannels = buffer.getNumChannels();
    const auto inputs = juce::jmin (getTotalNumInputChannels(), bufferChannels);
    const auto outputs = juce::jmin (getTotalNumOutputChannels(), bufferChannels);
    const auto numSamples = buffer.getNumSamples();

    for (auto channel = inputs; channel < outputs; ++channel)
        buffer.clear (channel, 0, numSamples);

    if (activeParam->load() < kSwitchThreshold)
        return;

    BlockSettings settings;
    settings.mix = mixParam->load();
    settings.frozen = freezeParam->load() > kSwitchThreshold;
    settings.monoFold = monoParam->load() > kSwitchThreshold;
    settings.channels = juce::jmin (inputs, outputs);
    settings.processed = juce::jmin (settings.channels, kMaxProcessedChannels);

    reverb.setParameters (reverbParametersFor (settings.frozen));

    const auto preDelayMs = preDelayParam->load();
    const auto delayInSamples = juce::jmax (kMinDelayInSamples, (preDelayMs * 0.001f) * (float) currentSampleRate);

    // Hosts prepare before the first block and never exceed the announced block size, but not
    // every format enforces it. An unprepared block passes dry; a longer one is processed in
    // pieces that fit the dry buffer.
    const auto maxSpan = dryBuffer.getNumSamples();
    const auto isPrepared = maxSpan > 0 && settings.processed <= preparedChannels;

    if (isPrepared)
    {
        preDelayLine.setDelay (delayInSamples);
        forEachPiece (numSamples, maxSpan,
                      [&] (int start, int length) { processSpan (buffer, start, length, settings); });
    }

    if (outputs >= 1)
        outputLevelLeft.store (buffer.getMagnitude (0, 0, numSamples));

    if (outputs >= 2)
        outputLevelRight.store (buffer.getMagnitude (1, 0, numSamples));
}

StereoReverb::Parameters AudioPluginAudioProcessor::reverbParametersFor (bool frozen) const noexcept
{
    StereoReverb::Parameters reverbParameters;
    reverbParameters.roomSize = roomSizeParam->load();
    reverbParameters.damping = dampingParam->load();
    reverbParameters.wetLevel = 1.0f; // the dry signal comes back in our own blend
    reverbParameters.dryLevel = 0.0f;
    reverbParameters.width = widthParam->load();
    reverbParameters.freezeMode = frozen ? 1.0f : 0.0f;
    return reverbParameters;
}

void AudioPluginAudioProcessor::processSpan (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                                             const BlockSettings& settings)
{
    const auto [channels, processed, mix, frozen, monoFold] = settings;

    if (channels >= 1)
        for (int channel = 0; channel < processed; ++channel)
            dryBuffer.copyFrom (channel, 0, buffer, channel, startSample, numSamples);

    if (frozen)
    {
        // The frozen tail sustains on its own; keep new input out and leave the pre-delay as it is.
        for (int channel = 0; channel < processed; ++channel)
            buffer.clear (channel, startSample, numSamples);
    }
    else
    {
        if (monoFold && channels >= 2)
        {
            auto* left = buffer.getWritePointer (0, startSample);
            auto* right = buffer.getWritePointer (1, startSample);

            for (int i = 0; i < numSamples; ++i)
            {
                const auto folded = (left[i] + right[i]) * 0.5f;
                left[i] = folded;
                right[i] = folded;
            }
        }

        // One NaN or infinity from upstream (or from a fold that overflowed) would circulate in the
        // pre-delay and the reverb's feedback for good, so it enters as silence. The dry copy above
        // keeps the host's audio exactly as it came.
        for (int channel = 0; channel < processed; ++channel)
        {
            auto* samples = buffer.getWritePointer (channel, startSample);

            for (int i = 0; i < numSamples; ++i)
            {
                preDelayLine.pushSample (channel, std::isfinite (samples[i]) ? samples[i] : 0.0f);
                samples[i] = preDelayLine.popSample (channel);
            }
        }
    }

    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) buffer.getNumChannels(),
                                        (size_t) startSample, (size_t) numSamples);
    reverb.process (juce::dsp::ProcessContextReplacing<float> (block));

    // Finite input near the top of the float range can still overflow the reverb's own sums, and
    // whatever overflowed would circulate in its feedback for good. Such a span loses its reverb
    // and the tail starts afresh.
    bool reverbFinite = true;

    for (int channel = 0; channel < processed; ++channel)
        reverbFinite = reverbFinite && isAllFinite (buffer.getReadPointer (channel, startSample), numSamples);

    if (! reverbFinite)
    {
        reverb.reset();

        for (int channel = 0; channel < processed; ++channel)
            buffer.clear (channel, startSample, numSamples);
    }

    // Linear crossfade: at mix 0 the dry input comes back bit for bit.
    const auto dryGain = 1.0f - mix;

    for (int channel = 0; channel < processed; ++channel)
    {
        auto* out = buffer.getWritePointer (channel, startSample);
        const auto* dry = dryBuffer.getReadPointer (channel);

        for (int i = 0; i < numSamples; ++i)
            out[i] = out[i] * mix + dry[i] * dryGain;
    }
}

//==============================================================================
void AudioPluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (const auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void AudioPluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (const auto restored = readSavedState (data, sizeInBytes, parameters); restored.isValid())
        parameters.replaceState (restored);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new AudioPluginAudioProcessor();
}
