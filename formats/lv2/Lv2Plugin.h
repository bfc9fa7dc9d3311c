#pragma once

#include "Lv2Ports.h"
#include "PluginProcessor.h"

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <optional>

//==============================================================================
// The plug-in side of our LV2: one processor per instance, driven through audio and control
// ports only. It asks the host for no feature at all; urid:map and options are used when given
// (the state extension and the host's block length need them).
//
// Parameters are the control ports. run() reads each port once and hands a changed value to the
// processor through atomic stores only, so the audio thread never locks or allocates.
//
// The state extension exists for sessions saved before the parameters were ports, when the whole
// state was a blob under the key kLegacyStateKey. Such values are "held": they stay in force until
// the host moves that port, and are saved again as the instance's state, since the host's port
// values cannot carry them. A session made with ports alone saves no state.
class Lv2PluginInstance final
{
public:
    Lv2PluginInstance (double sampleRate, const LV2_Feature* const* features);
    ~Lv2PluginInstance();

    void connectPort (uint32_t port, void* data);
    void activate();
    void run (uint32_t numFrames);
    void deactivate();

    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    // The block length the processor is prepared for: the host's maximum, else its nominal
    // length, else kDefaultBlockLength, at most kMaxPreparedBlockLength (a longer run is
    // processed in pieces).
    int getPreparedBlockLength() const noexcept { return blockLength; }

    AudioPluginAudioProcessor& getProcessor() noexcept { return processor; }

    static constexpr int kDefaultBlockLength = 4096;
    static constexpr int kMaxPreparedBlockLength = 8192;

    // Where the framework's LV2 client kept the whole state, as its base-64 text of the blob.
    static constexpr auto kLegacyStateKey = "https://vantorika.audio/plugins/orvanereverb:StateString";

private:
    struct Urids
    {
        LV2_URID atomInt = 0, atomLong = 0, atomFloat = 0, atomDouble = 0, atomString = 0;
        LV2_URID maxBlockLength = 0, nominalBlockLength = 0;
        LV2_URID legacyState = 0;
        std::array<LV2_URID, lv2ports::kNumParameters> heldValue {};
    };

    void mapUrids();
    std::optional<int> readBlockLength (const LV2_Options_Option&) const;
    int chooseBlockLength (const LV2_Options_Option* options) const;

    void readControlPorts();
    void setParameterFromPort (int index, float plainValue);
    void processAudio (uint32_t numFrames);
    bool restoreLegacyState (LV2_State_Retrieve_Function, LV2_State_Handle);
    bool restoreHeldValues (LV2_State_Retrieve_Function, LV2_State_Handle);
    void holdAll();

    AudioPluginAudioProcessor processor;
    std::array<juce::RangedAudioParameter*, lv2ports::kNumParameters> parameters {};
    std::array<std::atomic<float>*, lv2ports::kNumParameters> liveValues {};

    const double sampleRate;
    const LV2_URID_Map* uridMap = nullptr;
    Urids urids;
    int blockLength = kDefaultBlockLength;
    bool prepared = false;

    std::array<const float*, lv2ports::kNumAudioChannels> audioIn {};
    std::array<float*, lv2ports::kNumAudioChannels> audioOut {};
    std::array<const float*, lv2ports::kNumParameters> parameterPorts {};
    float* levelLeftPort = nullptr;
    float* levelRightPort = nullptr;

    // What each port held when last read. NaN until the first run, so that run applies every
    // port; a restore asks the next run to take the ports as they are without applying them.
    std::array<float, lv2ports::kNumParameters> lastPortValue {};
    std::array<bool, lv2ports::kNumParameters> adoptPortValue {};
    std::array<std::atomic<bool>, lv2ports::kNumParameters> heldByState {};

    juce::AudioBuffer<float> ioBuffer;
    juce::MidiBuffer noMidi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lv2PluginInstance)
};

// The descriptor hosts get from lv2_descriptor (0): the plug-in's C entry points.
const LV2_Descriptor* orvaneLv2Descriptor();
