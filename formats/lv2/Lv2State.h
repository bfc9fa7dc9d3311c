#pragma once

#include "Lv2Ports.h"
#include "PluginProcessor.h"

#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>

//==============================================================================
// The LV2 state of one instance. It exists for sessions saved before the parameters were ports,
// when the whole state was a blob under the key kLegacyStateKey. Such values are "held": they stay
// in force until the host moves that port, and are saved again as the instance's state (one
// float per held parameter), since the host's port values cannot carry them. A session made with
// ports alone saves no state.
//
// A host may save while run() is going on (so what run() changes there is atomic) but never
// restores then; run() calls the two functions below on the audio thread, which touch flags only.
class Lv2State final
{
public:
    // Without urid:map there are no keys, so nothing can be saved or restored.
    Lv2State (AudioPluginAudioProcessor& processor, const LV2_URID_Map* uridMap);

    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle) const;
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    // After a restore, the next run takes each port as it finds it, without applying its value
    // over the restored one: true once per parameter after each restore.
    bool takesPortAsFound (size_t parameterIndex) noexcept;

    // The host moved the parameter's port: its value is the host's again, and no longer saved.
    void releaseToPort (size_t parameterIndex) noexcept;

    // Where the framework's LV2 client kept the whole state, as its base-64 text of the blob.
    static constexpr auto kLegacyStateKey = "https://vantorika.audio/plugins/orvanereverb:StateString";

private:
    bool restoreLegacyState (LV2_State_Retrieve_Function, LV2_State_Handle);
    bool restoreHeldValues (LV2_State_Retrieve_Function, LV2_State_Handle);
    void hold (size_t parameterIndex);

    AudioPluginAudioProcessor& processor;
    std::array<std::atomic<float>*, lv2ports::kNumParameters> liveValues {};

    const bool canMapKeys;
    LV2_URID atomFloat = 0, atomString = 0, legacyState = 0;
    std::array<LV2_URID, lv2ports::kNumParameters> heldValueKeys {};

    std::array<std::atomic<bool>, lv2ports::kNumParameters> heldByState {};
    std::array<bool, lv2ports::kNumParameters> takePortAsFound {};

    JUCE_DECLARE_NON_COPYABLE (Lv2State)
};
