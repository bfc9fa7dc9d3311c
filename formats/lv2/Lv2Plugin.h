#pragma once

#include "Lv2Ports.h"
#include "Lv2State.h"
#include "PluginProcessor.h"

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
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
// processor through atomic stores only, so the audio thread never locks or allocates. Values a
// restored state holds outrank the ports until the host moves them (see Lv2State).
class Lv2PluginInstance final
{
public:
    Lv2PluginInstance (double sampleRate, const LV2_Feature* const* features);
    ~Lv2PluginInstance();

    void connectPort (uint32_t port, void* data);
    void activate();
    void run (uint32_t numFrames);
    void deactivate();

    Lv2State& getState() noexcept { return state; }

    // The block length the processor is prepared for: the host's maximum, else its nominal
    // length, else kDefaultBlockLength, at most kMaxPreparedBlockLength (a longer run is
    // processed in pieces).
    int getPreparedBlockLength() const noexcept { return blockLength; }

    AudioPluginAudioProcessor& getProcessor() noexcept { return processor; }

    static constexpr int kDefaultBlockLength = 4096;
    static constexpr int kMaxPreparedBlockLength = 8192;

private:
    struct OptionTypes
    {
        LV2_URID atomInt = 0, atomLong = 0, atomFloat = 0, atomDouble = 0;
        LV2_URID maxBlockLength = 0, nominalBlockLength = 0;
    };

    void mapOptionTypes();
    std::optional<int> readBlockLength (const LV2_Options_Option&) const;
    int chooseBlockLength (const LV2_Options_Option* options) const;

    void readControlPorts();
    void setParameterFromPort (size_t index, float plainValue);
    // One peak per output channel.
    using Levels = std::array<float, lv2ports::kNumAudioChannels>;

    void processAudio (uint32_t numFrames);
    // Processes one piece of the output in place and raises the peaks to its levels.
    void processPiece (uint32_t start, uint32_t length, Levels& peaks);

    AudioPluginAudioProcessor processor;
    std::array<juce::RangedAudioParameter*, lv2ports::kNumParameters> parameters {};
    std::array<std::atomic<float>*, lv2ports::kNumParameters> liveValues {};
    const std::array<const std::atomic<float>*, lv2ports::kNumAudioChannels> outputLevels {
        &processor.outputLevelLeft, &processor.outputLevelRight
    };

    const double sampleRate;
    const LV2_URID_Map* const uridMap;
    OptionTypes optionTypes;
    Lv2State state;
    int blockLength = kDefaultBlockLength;
    bool prepared = false;

    std::array<const float*, lv2ports::kNumAudioChannels> audioIn {};
    std::array<float*, lv2ports::kNumAudioChannels> audioOut {};
    std::array<const float*, lv2ports::kNumParameters> parameterPorts {};
    std::array<float*, lv2ports::kNumAudioChannels> levelPorts {};

    // What each port held when last read; NaN, which no value equals, until the first run, so
    // that run applies every port.
    std::array<float, lv2ports::kNumParameters> lastPortValue {};

    juce::AudioBuffer<float> ioBuffer;
    juce::MidiBuffer noMidi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lv2PluginInstance)
};

// The descriptor hosts get from lv2_descriptor (0): the plug-in's C entry points.
const LV2_Descriptor* orvaneLv2Descriptor();
