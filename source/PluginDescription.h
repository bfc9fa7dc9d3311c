#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstddef>
#include <string_view>

//==============================================================================
// What the plug-in is, in one place: its parameters and its factory presets. The processor builds
// its parameters from this table, the editor offers these presets, and every format reads both
// from here (the LV2 ports and Turtle, the VST3 preset files, the render tool, the host checks'
// JSON written by the build). Nothing here draws or plays: it is data and two small helpers.

// Parameter IDs. They are stored in every saved project and in host automation: never rename them.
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

enum class ParameterKind
{
    continuous,
    toggle // a switch: plain values 0 or 1
};

enum class ParameterUnit
{
    none,
    milliseconds
};

struct ParameterDescription
{
    const char* id;
    const char* name; // what hosts show
    ParameterKind kind;
    float minimum;
    float maximum;
    float step;         // 0 for switches
    float skew;         // of the knob's travel; 1 is linear
    float defaultValue; // plain value
    ParameterUnit unit;
    const char* lv2Symbol; // LV2 hosts store port values by symbol: never change it either
};

// The top of the pre-delay range; the processor sizes its delay line from it.
inline constexpr float kMaxPreDelayMs = 150.0f;

// The skew of 0.4 gives short pre-delays most of the knob's travel: half way is about 26.5 ms.
inline constexpr float kPreDelaySkew = 0.4f;

inline constexpr float kContinuousStep = 0.01f;
inline constexpr float kPreDelayStep = 0.1f;
inline constexpr float kLinear = 1.0f;

// In the order hosts see them: the processor's parameter indices and the LV2 control ports follow it.
inline constexpr std::array<ParameterDescription, 8> kParameters { {
    { ParamIds::preDelay, "Pre-Delay", ParameterKind::continuous, 0.0f, kMaxPreDelayMs, kPreDelayStep, kPreDelaySkew,
      0.0f, ParameterUnit::milliseconds, "pre_delay" },
    { ParamIds::roomSize, "Room Size", ParameterKind::continuous, 0.0f, 1.0f, kContinuousStep, kLinear, 0.5f,
      ParameterUnit::none, "room_size" },
    { ParamIds::damping, "Damping", ParameterKind::continuous, 0.0f, 1.0f, kContinuousStep, kLinear, 0.5f,
      ParameterUnit::none, "damping" },
    { ParamIds::width, "Width", ParameterKind::continuous, 0.0f, 1.0f, kContinuousStep, kLinear, 0.8f,
      ParameterUnit::none, "width" },
    { ParamIds::mix, "Mix", ParameterKind::continuous, 0.0f, 1.0f, kContinuousStep, kLinear, 0.3f, ParameterUnit::none,
      "mix" },
    { ParamIds::freeze, "Freeze", ParameterKind::toggle, 0.0f, 1.0f, 0.0f, kLinear, 0.0f, ParameterUnit::none,
      "freeze" },
    { ParamIds::active, "Active", ParameterKind::toggle, 0.0f, 1.0f, 0.0f, kLinear, 1.0f, ParameterUnit::none,
      "active" },
    { ParamIds::mono, "Mono", ParameterKind::toggle, 0.0f, 1.0f, 0.0f, kLinear, 0.0f, ParameterUnit::none, "mono" },
} };

inline constexpr int kNumParameters = (int) kParameters.size();

// The parameter's position in kParameters, or -1 for an ID that is not there.
constexpr int parameterIndexOf (std::string_view parameterId)
{
    for (std::size_t index = 0; index < kParameters.size(); ++index)
        if (parameterId == kParameters[index].id)
            return (int) index;

    return -1;
}

// The label hosts show after a value ("ms"), empty for unitless values.
constexpr const char* unitLabel (ParameterUnit unit)
{
    return unit == ParameterUnit::milliseconds ? "ms" : "";
}

//==============================================================================
// The factory presets offered by the editor's preset menu (and by the render tool and the preset
// files of every format). Values are plain parameter values: milliseconds for the pre-delay, 0 to
// 1 for the rest. The names make the LV2 preset URIs: never rename one.
struct FactoryPreset
{
    const char* name;
    float preDelay;
    float roomSize;
    float damping;
    float width;
    float mix;
};

inline constexpr std::array<FactoryPreset, 8> kPresets { {
    { "Small Room", 5.0f, 0.25f, 0.72f, 0.6f, 0.2f },
    { "Studio", 10.0f, 0.4f, 0.6f, 0.75f, 0.28f },
    { "Chamber", 15.0f, 0.55f, 0.5f, 0.8f, 0.33f },
    { "Hall", 25.0f, 0.72f, 0.35f, 0.9f, 0.38f },
    { "Cathedral", 40.0f, 0.92f, 0.18f, 1.0f, 0.42f },
    { "Plate", 8.0f, 0.45f, 0.28f, 0.95f, 0.33f },
    { "Spring", 0.0f, 0.35f, 0.82f, 0.45f, 0.38f },
    { "Dark Ambience", 30.0f, 0.8f, 0.75f, 0.85f, 0.45f },
} };

// One value of a preset and the parameter it sets.
struct PresetParameterValue
{
    const char* parameterId;
    float plainValue;
};

// A preset's five values with their parameters, in the order the editor sets them. Everything that
// applies or writes out a preset goes through this, so a preset can never touch a switch.
inline constexpr std::array<PresetParameterValue, 5> presetParameterValues (const FactoryPreset& preset)
{
    return { { { ParamIds::preDelay, preset.preDelay },
               { ParamIds::roomSize, preset.roomSize },
               { ParamIds::damping, preset.damping },
               { ParamIds::width, preset.width },
               { ParamIds::mix, preset.mix } } };
}

//==============================================================================
// Sets a parameter to a plain value the way a host does: the value is converted with the
// parameter's range to the normalised value hosts deal in and goes through the host-notifying
// setter, so the host, the editor's attachments and the audio thread all hear of it. The
// parameter snaps it to its step. Presets, the tools, the tests and the benchmarks all set
// values through this one function.
void setPlainValueNotifyingHost (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterId,
                                 float plainValue);

// Sets the preset's five values, in the order above, each through the host-notifying path, so the
// host hears of every change; the switches stay as they are. The editor's menu, the render tool
// and the preset files all apply a preset with this.
void applyFactoryPreset (juce::AudioProcessorValueTreeState& parameters, const FactoryPreset& preset);

// The processor's parameters, built from kParameters.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayoutFromDescription();

// The whole description as JSON (parameters, then presets with each value by parameter ID), which
// the build writes for the host checks so that none of them keeps a table of its own.
juce::String describePluginAsJson();
