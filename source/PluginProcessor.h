#pragma once

#include "PluginDescription.h"
#include "StereoReverb.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>

//==============================================================================
class AudioPluginAudioProcessor final : public juce::AudioProcessor
{
public:
    AudioPluginAudioProcessor();
    ~AudioPluginAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;

    // Silences the tail (the pre-delay line and the reverb) without preparing again, so that it
    // allocates nothing and can run on the audio thread; the settings stay as they are.
    void reset() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;

    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    // Defined by the editor (PluginEditor.cpp), or, in binaries that never show a window (the LV2
    // plug-in binary, the render tool, the preset writer), by the sound-only unit they link from
    // outside source/: which library a binary links decides whether the processor has an editor.
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // The sample rates the signal path is built for: from telephone audio to the fastest rates that
    // interfaces and files use. The reverb's filter lengths and the pre-delay line follow the rate,
    // so far outside this range they round to nothing or grow past any memory. Preparing at a rate
    // outside it (or NaN, or infinite) leaves the processor unprepared: blocks then pass dry.
    static constexpr double minSampleRate = 8000.0;
    static constexpr double maxSampleRate = 768000.0;
    static bool isSupportedSampleRate (double sampleRate) noexcept;

    // A preparation for fewer than one sample per block leaves the processor unprepared too. One
    // for more than this is prepared for this many: longer blocks are processed in pieces, which
    // sounds exactly as one long block would, so no announced size can ask for unbounded memory.
    static constexpr int maxPreparedBlockSize = 65536;

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;

    // Peak magnitude of output channels 0 and 1 over the last processed block. Written only by
    // the audio thread, read by the editor's refresh timer.
    std::atomic<float> outputLevelLeft { 0.0f };
    std::atomic<float> outputLevelRight { 0.0f };

private:
    // What one block's processing needs to know, read once at its start.
    struct BlockSettings
    {
        int channels = 0;  // channels that have both an input and an output
        int processed = 0; // of those, the ones our own stages handle (at most two)
        float mix = 0.0f;
        bool frozen = false;
        bool monoFold = false;
    };

    void leaveUnprepared();

    // The reverb's settings from the current parameter values; freeze is passed in, as a block
    // reads it once for its own use too.
    StereoReverb::Parameters reverbParametersFor (bool frozen) const noexcept;
    void processSpan (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, const BlockSettings& settings);

    StereoReverb reverb;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> preDelayLine;

    // Live plain values of the parameters, fetched once so the audio thread never looks up an ID.
    std::atomic<float>* preDelayParam = nullptr;
    std::atomic<float>* roomSizeParam = nullptr;
    std::atomic<float>* dampingParam = nullptr;
    std::atomic<float>* widthParam = nullptr;
    std::atomic<float>* mixParam = nullptr;
    std::atomic<float>* freezeParam = nullptr;
    std::atomic<float>* activeParam = nullptr;
    std::atomic<float>* monoParam = nullptr;

    double currentSampleRate = 44100.0;
    juce::AudioBuffer<float> dryBuffer;

    // Lanes of the pre-delay line, so that a host which changes the layout without preparing
    // again can never make us address a lane that does not exist.
    int preparedChannels = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessor)
};
