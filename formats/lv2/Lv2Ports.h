#pragma once

#include <cstdint>

//==============================================================================
// The LV2 port layout, shared by the plug-in side, the UI side and the Turtle writer so that the
// three can never disagree on an index. Hosts store port values by symbol, so the symbols are
// fixed for good; the audio symbols are the ones the bundle had from the start, which JACK hosts
// also show as port names.
namespace lv2ports
{
    inline constexpr auto kPluginUri = "https://vantorika.audio/plugins/orvanereverb";
    inline constexpr auto kUiUri = "https://vantorika.audio/plugins/orvanereverb#ui";

    inline constexpr uint32_t kNumAudioChannels = 2;

    inline constexpr uint32_t kAudioIn = 0;                             // audio_in_1, audio_in_2
    inline constexpr uint32_t kAudioOut = kAudioIn + kNumAudioChannels; // audio_out_1, audio_out_2
    inline constexpr uint32_t kFirstParameter = kAudioOut + kNumAudioChannels;

    // One input control port per parameter, in the processor's parameter order, then the two
    // output levels (peak of each output channel over the last run), which generic host UIs
    // show as meters and our editor reads for its own.
    inline constexpr uint32_t kNumParameters = 8;
    inline constexpr uint32_t kLevelLeft = kFirstParameter + kNumParameters;
    inline constexpr uint32_t kLevelRight = kLevelLeft + 1;
    inline constexpr uint32_t kNumPorts = kLevelRight + 1;

    inline constexpr auto kLevelLeftSymbol = "level_left";
    inline constexpr auto kLevelRightSymbol = "level_right";

    inline constexpr bool isParameterPort (uint32_t port)
    {
        return port >= kFirstParameter && port < kLevelLeft;
    }
    inline constexpr int parameterIndexOf (uint32_t port)
    {
        return (int) (port - kFirstParameter);
    }
    inline constexpr uint32_t portOfParameter (int index)
    {
        return kFirstParameter + (uint32_t) index;
    }
} // namespace lv2ports
