#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>

//==============================================================================
// Parameter IDs, shared by the layout, the audio path, the editor and the tools. They are stored
// in every saved project and in host automation: never rename them.
namespace ParamIds
{
    inline constexpr auto preDelay = "pre_delay";
    inline constexpr auto roomSize = "room_size";
    inline constexpr auto damping = "damping";
    inline constexpr auto width = "width";
    inline constexpr auto mix = "mix";
    inline constexpr auto freeze = "freeze";
    inline constexpr auto active = "active";
    inline constexpr auto mono = "mono";
} // namespace ParamIds

//==============================================================================
// Sets a parameter to a plain value the way a host does: the value is converted with the
// parameter's range to the normalised value hosts deal in and goes through the host-notifying
// setter, so the host, the editor's attachments and the audio thread all hear of it. The
// parameter snaps it to its step. Presets, the tools, the tests and the benchmarks all set
// values through this one function.
inline void setPlainValueNotifyingHost (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterId,
                                        float plainValue)
{
    auto* parameter = parameters.getParameter (parameterId);
    jassert (parameter != nullptr);
    parameter->setValueNotifyingHost (parameters.getParameterRange (parameterId).convertTo0to1 (plainValue));
}

//==============================================================================
class AudioPluginAudioProcessor final : public juce::AudioProcessor
{
public:
    AudioPluginAudioProcessor();
    ~AudioPluginAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;

    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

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
    void leaveUnprepared();
    void processSpan (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int channels, int processed,
                      float mix, bool frozen, bool monoFold);

    juce::dsp::Reverb reverb;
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
