#pragma once

#include "PluginDescription.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

//==============================================================================
// The LV2 ports as one table, kPorts, which the plug-in side (connect_port, run), the UI side and
// the Turtle writer all read, so the three can never disagree on an index, a symbol or a range.
// Hosts store port values by symbol, so the symbols are fixed for good; the audio symbols are the
// ones the bundle had from the start, which JACK hosts also show as port names.
namespace lv2ports
{
    inline constexpr auto kPluginUri = "https://vantorika.audio/plugins/orvanereverb";
    inline constexpr auto kUiUri = "https://vantorika.audio/plugins/orvanereverb#ui";

    enum class PortKind
    {
        audioInput,
        audioOutput,
        controlInput, // one per parameter
        controlOutput // the peak of one output channel over the last run
    };

    // A stereo pair of audio ports, which hosts may connect as one. Its URI is the plug-in's with
    // the symbol as fragment.
    struct PortGroup
    {
        const char* symbol;
        const char* name;
        bool isInput;
    };

    inline constexpr PortGroup kInputGroup { "input", "Input", true };
    inline constexpr PortGroup kOutputGroup { "output", "Output", false };

    // Which side of its stereo pair an audio port carries.
    enum class Side
    {
        none,
        left,
        right
    };

    struct PortDescription
    {
        uint32_t index = 0;
        PortKind kind = PortKind::audioInput;
        const char* symbol = nullptr;
        const char* name = nullptr;
        uint32_t slot = 0; // among the ports of its kind: the channel of audio and levels, else the parameter index

        // Audio ports
        const PortGroup* group = nullptr;
        Side side = Side::none;

        // Control ports, in plain values
        float defaultValue = 0.0f;
        float minimum = 0.0f;
        float maximum = 0.0f;
        bool toggled = false;
        int rangeSteps = 0; // the number of values a host may offer, both ends included; 0 for any value
        ParameterUnit unit = ParameterUnit::none;
    };

    inline constexpr uint32_t kNumAudioChannels = 2;
    inline constexpr uint32_t kNumParameters = (uint32_t) kParameters.size();

    // Audio in, audio out, one input control port per parameter in the processor's order, then
    // the output levels, which generic host UIs show as meters and our editor reads for its own.
    inline constexpr uint32_t kAudioIn = 0;
    inline constexpr uint32_t kAudioOut = kAudioIn + kNumAudioChannels;
    inline constexpr uint32_t kFirstParameter = kAudioOut + kNumAudioChannels;
    inline constexpr uint32_t kFirstLevel = kFirstParameter + kNumParameters;
    inline constexpr uint32_t kNumPorts = kFirstLevel + kNumAudioChannels;

    // The output levels' range: a peak gain, full scale at 1 (it can go above).
    inline constexpr float kLevelMaximum = 1.0f;

    namespace detail
    {
        // Channel 0 is the left side of the stereo pair, channel 1 the right.
        constexpr PortDescription audioPort (PortKind kind, const char* symbol, const char* name,
                                             const PortGroup& group, uint32_t channel)
        {
            PortDescription port;
            port.kind = kind;
            port.symbol = symbol;
            port.name = name;
            port.slot = channel;
            port.group = &group;
            port.side = channel == 0 ? Side::left : Side::right;
            return port;
        }

        constexpr int rangeStepsOf (const ParameterDescription& parameter)
        {
            if (parameter.kind == ParameterKind::toggle || parameter.step <= 0.0f)
                return 0;

            const auto intervals = (double) ((parameter.maximum - parameter.minimum) / parameter.step);
            return (int) (intervals + 0.5) + 1;
        }

        // The default as the processor's parameter reports it: snapped to the step in float, as
        // every plain value it hands out (0.8 with a step of 0.01 comes back as 0.79999995). Hosts
        // are told that value, so that they and the processor agree from the start; the adapter's
        // tests compare the two for every parameter.
        constexpr float reportedDefaultOf (const ParameterDescription& parameter)
        {
            if (parameter.kind == ParameterKind::toggle || parameter.step <= 0.0f)
                return parameter.defaultValue;

            // Never below 0, so the cast to a whole number of steps rounds down, as floor would.
            const auto stepsFromMinimum = (parameter.defaultValue - parameter.minimum) / parameter.step + 0.5f;
            return parameter.minimum + parameter.step * (float) (int64_t) stepsFromMinimum;
        }

        constexpr PortDescription parameterPort (std::size_t parameterIndex)
        {
            const auto& parameter = kParameters[parameterIndex];
            PortDescription port;
            port.kind = PortKind::controlInput;
            port.symbol = parameter.lv2Symbol;
            port.name = parameter.name;
            port.slot = (uint32_t) parameterIndex;
            port.defaultValue = reportedDefaultOf (parameter);
            port.minimum = parameter.minimum;
            port.maximum = parameter.maximum;
            port.toggled = parameter.kind == ParameterKind::toggle;
            port.rangeSteps = rangeStepsOf (parameter);
            port.unit = parameter.unit;
            return port;
        }

        constexpr PortDescription levelPort (const char* symbol, const char* name, uint32_t channel)
        {
            PortDescription port;
            port.kind = PortKind::controlOutput;
            port.symbol = symbol;
            port.name = name;
            port.slot = channel;
            port.maximum = kLevelMaximum;
            return port;
        }

        template <std::size_t... parameterIndex>
        constexpr std::array<PortDescription, kNumPorts> makePorts (std::index_sequence<parameterIndex...>)
        {
            std::array<PortDescription, kNumPorts> ports { {
                audioPort (PortKind::audioInput, "audio_in_1", "Audio In 1", kInputGroup, 0),
                audioPort (PortKind::audioInput, "audio_in_2", "Audio In 2", kInputGroup, 1),
                audioPort (PortKind::audioOutput, "audio_out_1", "Audio Out 1", kOutputGroup, 0),
                audioPort (PortKind::audioOutput, "audio_out_2", "Audio Out 2", kOutputGroup, 1),
                parameterPort (parameterIndex)...,
                levelPort ("level_left", "Output Level Left", 0),
                levelPort ("level_right", "Output Level Right", 1),
            } };

            for (uint32_t index = 0; index < kNumPorts; ++index)
                ports[index].index = index;

            return ports;
        }
    } // namespace detail

    inline constexpr auto kPorts = detail::makePorts (std::make_index_sequence<kNumParameters>());

    inline constexpr uint32_t portOfParameter (int parameterIndex)
    {
        return kFirstParameter + (uint32_t) parameterIndex;
    }

    namespace detail
    {
        // Every port where the index constants above say it is, and none left out of the table.
        constexpr bool isLaidOutAsDeclared()
        {
            const auto hasKindAndSlot = [] (uint32_t index, PortKind kind, uint32_t slot)
            {
                const auto& port = kPorts[index];
                return port.kind == kind && port.slot == slot && port.symbol != nullptr && port.name != nullptr;
            };

            for (uint32_t channel = 0; channel < kNumAudioChannels; ++channel)
                if (! hasKindAndSlot (kAudioIn + channel, PortKind::audioInput, channel)
                    || ! hasKindAndSlot (kAudioOut + channel, PortKind::audioOutput, channel)
                    || ! hasKindAndSlot (kFirstLevel + channel, PortKind::controlOutput, channel))
                    return false;

            for (uint32_t parameter = 0; parameter < kNumParameters; ++parameter)
                if (! hasKindAndSlot (portOfParameter ((int) parameter), PortKind::controlInput, parameter))
                    return false;

            // Audio ports, and only they, carry one side of a stereo group.
            for (const auto& port : kPorts)
            {
                const auto isAudio = port.kind == PortKind::audioInput || port.kind == PortKind::audioOutput;

                if (isAudio != (port.group != nullptr && port.side != Side::none))
                    return false;
            }

            return true;
        }
    } // namespace detail

    static_assert (detail::isLaidOutAsDeclared());
} // namespace lv2ports
