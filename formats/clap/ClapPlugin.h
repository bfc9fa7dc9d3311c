#pragma once

#include "ClapApi.h"
#include "ClapParameters.h"
#include "PluginProcessor.h"

#include <array>
#include <atomic>
#include <memory>

class ClapGui;

//==============================================================================
// One instance of the plug-in for a CLAP host: the processor behind clap_plugin_t and the
// extensions params, audio-ports, state, latency, tail, gui and timer-support.
//
// Threads. The host's main thread creates the instance and calls everything but process (and
// flush while active), which run on its audio thread. Parameter events are applied there with
// atomic stores only: the parameter object's value and the processor's live value, as the LV2
// adapter does, and a flag per parameter. The main thread later tells the parameter's listeners
// (the editor, the saved-state tree) of flagged changes, so nothing on the audio thread locks or
// allocates. The other way, changes the editor makes are flags too, which process (or flush)
// turns into output events for the host.
//
// The host may offer no extension at all (some create such an instance only to probe the
// plug-in); everything the instance asks of the host is optional.
class ClapPluginInstance final : private juce::AudioProcessorListener
{
public:
    explicit ClapPluginInstance (const clap_host_t* host);
    ~ClapPluginInstance() override;

    const clap_plugin_t* getClapPlugin() const noexcept { return &plugin; }
    static ClapPluginInstance* fromClapPlugin (const clap_plugin_t* plugin);

    bool init();
    bool activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    void reset();
    clap_process_status process (const clap_process_t& process);
    const void* getExtension (const char* id) const;
    void onMainThread();

    // params
    bool getParameterValue (clap_id id, double& value) const;
    bool parameterValueToText (clap_id id, double value, char* display, uint32_t size) const;
    bool parameterTextToValue (clap_id id, const char* display, double& value) const;
    void flushParameters (const clap_input_events_t* in, const clap_output_events_t* out);

    // state: exactly the blob the processor saves for every other format; a blob the processor's
    // reader refuses changes nothing and fails the load.
    bool saveState (const clap_ostream_t& stream);
    bool loadState (const clap_istream_t& stream);

    // Runs on the main thread: tells the parameters' listeners of the values the host set on the
    // audio thread. The gui's timer calls it, so the editor follows automation.
    void notifyHostChanges();

    AudioPluginAudioProcessor& getProcessor() noexcept { return processor; }
    const clap_host_t& getHost() const noexcept { return host; }

    // The editor in the host's window while the host has one created (the gui extension).
    std::unique_ptr<ClapGui>& getGuiSlot() noexcept { return gui; }

    // The processor is prepared for at most this many frames; longer runs go in pieces.
    static constexpr uint32_t kMaxPreparedFrames = (uint32_t) AudioPluginAudioProcessor::maxPreparedBlockSize;

private:
    // Changes the editor made, waiting to go to the host as events, as bits per parameter.
    enum PendingToHost : uint32_t
    {
        gestureBegin = 1,
        valueChanged = 2,
        gestureEnd = 4
    };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;
    void queueForHost (int parameterIndex, uint32_t what);

    void applyEvent (const clap_event_header_t& event);
    void setParameterFromHost (std::size_t index, double plainValue);
    void sendPendingToHost (const clap_output_events_t* out);
    void requestHostFlush() const;

    void processAudio (const clap_process_t& process, uint32_t start, uint32_t length);
    void processPiece (std::array<float*, 2> channels, uint32_t start, uint32_t length);

    // Declared first: the framework stays initialised until everything below is gone.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const clap_host_t& host;
    const clap_host_params_t* hostParams = nullptr;
    const clap_host_state_t* hostState = nullptr;

    AudioPluginAudioProcessor processor;
    std::array<juce::RangedAudioParameter*, kParameters.size()> parameters {};
    std::array<std::atomic<float>*, kParameters.size()> liveValues {};

    std::array<std::atomic<bool>, kParameters.size()> changedByHost {};
    std::array<std::atomic<uint32_t>, kParameters.size()> pendingToHost {};

    // True while the main thread hands the host's values to the listeners or restores a state,
    // so that those changes are not sent back to the host as if the editor had made them.
    bool applyingHostValues = false;

    std::atomic<bool> active { false };
    uint32_t preparedFrames = 0;
    juce::AudioBuffer<float> pieceBuffer;
    juce::MidiBuffer noMidi;
    std::array<float, 2> blockPeaks {};

    std::unique_ptr<ClapGui> gui;

    clap_plugin_t plugin {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClapPluginInstance)
};

// The one plug-in of the factory.
const clap_plugin_descriptor_t* orvaneClapDescriptor();

// What the binary exports as clap_entry (the tests drive the same entry without loading a file).
const clap_plugin_entry_t* orvaneClapEntry();
