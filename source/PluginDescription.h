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
    const char* caption;   // the editor's text for it: under its knob, or on its switch
    const char* section;   // the titled box the editor draws around its knob; nullptr for switches
};

// The top of the pre-delay range; the processor sizes its delay line from it.
inline constexpr float kMaxPreDelayMs = 150.0f;

// The skew of 0.4 gives short pre-delays most of the knob's travel: half way is about 26.5 ms.
inline constexpr float kPreDelaySkew = 0.4f;

inline constexpr float kContinuousStep = 0.01f;
inline constexpr float kPreDelayStep = 0.1f;
inline constexpr float kLinear = 1.0f;

// Switches hold the plain values 0 or 1 (and normalised values alike): a value above this is on.
inline constexpr float kSwitchThreshold = 0.5f;

// In the order hosts see them: the processor's parameter indices and the LV2 control ports follow
// it, and so do the editor's knobs (the continuous ones, left to right), whose neighbours of one
// section share a box.
inline constexpr std::array<ParameterDescription, 8> kParameters { {
    { ParamIds::preDelay, "Pre-Delay", ParameterKind::continuous, 0.0f, kMaxPreDelayMs, kPreDelayStep, kPreDelaySkew,
      0.0f, ParameterUnit::milliseconds, "pre_delay", "PRE-DLY", "DELAY" },
    { ParamIds::roomSize, "Room Size", ParameterKind::continuous, 0.0f, 1.0f, kContinuousStep, kLinear, 0.5f,
      ParameterUnit::none, "room_size", "SIZE", "ROOM" },
    { ParamIds::damping, "Damping", ParameterKind::continuous, 0.0f, 1.0f, kContinuousStep, kLinear, 0.5f,
      ParameterUnit::none, "damping", "DAMP", "ROOM" },
    { ParamIds::width, "Width", ParameterKind::continuous, 0.0f, 1.0f, kContinuousStep, kLinear, 0.8f,
      ParameterUnit::none, "width", "WIDTH", "SPATIAL" },
    { ParamIds::mix, "Mix", ParameterKind::continuous, 0.0f, 1.0f, kContinuousStep, kLinear, 0.3f, ParameterUnit::none,
      "mix", "MIX", "SPATIAL" },
    { ParamIds::freeze, "Freeze", ParameterKind::toggle, 0.0f, 1.0f, 0.0f, kLinear, 0.0f, ParameterUnit::none, "freeze",
      "FREEZE", nullptr },
    { ParamIds::active, "Active", ParameterKind::toggle, 0.0f, 1.0f, 0.0f, kLinear, 1.0f, ParameterUnit::none, "active",
      "ON", nullptr },
    { ParamIds::mono, "Mono", ParameterKind::toggle, 0.0f, 1.0f, 0.0f, kLinear, 0.0f, ParameterUnit::none, "mono",
      "MONO", nullptr },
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

// The row of a parameter that is in the table (checked where the ID is a constant).
constexpr const ParameterDescription& parameterDescriptionOf (std::string_view parameterId)
{
    return kParameters[(std::size_t) parameterIndexOf (parameterId)];
}

// The label hosts show after a value ("ms"), empty for unitless values.
constexpr const char* unitLabel (ParameterUnit unit)
{
    return unit == ParameterUnit::milliseconds ? "ms" : "";
}

constexpr bool isSwitch (const ParameterDescription& parameter)
{
    return parameter.kind == ParameterKind::toggle;
}

// Every parameter has a caption; every knob (and no switch) a section.
constexpr bool parametersAreComplete()
{
    for (const auto& parameter : kParameters)
        if (parameter.caption == nullptr || (parameter.section == nullptr) != isSwitch (parameter))
            return false;

    return true;
}

static_assert (parametersAreComplete(), "a parameter lacks its caption, or its section is not as its kind asks");

// How many parameters are continuous: the editor's knobs, the values a preset may set.
inline constexpr int kNumContinuousParameters = []
{
    int count = 0;

    for (const auto& parameter : kParameters)
        count += isSwitch (parameter) ? 0 : 1;

    return count;
}();

// The continuous parameters' IDs in table order.
inline constexpr std::array<const char*, (std::size_t) kNumContinuousParameters> kContinuousParameterIds = []
{
    std::array<const char*, (std::size_t) kNumContinuousParameters> ids {};
    std::size_t next = 0;

    for (const auto& parameter : kParameters)
        if (! isSwitch (parameter))
            ids[next++] = parameter.id;

    return ids;
}();

//==============================================================================
// Who makes what, and which version, typed here once: the processor, the editor and every format
// read them from here, and the build reads this file for its project, plug-in targets, packages
// and installer (cmake/OrvaneProductFacts.cmake), so that source/ needs nothing from the build.
// Keep each on one line of this form: the build reads them with a pattern.
inline constexpr auto kProductName = "OrvaneReverb";
inline constexpr auto kMakerName = "Vantorika";
inline constexpr auto kMakerWebsite = "https://vantorika.audio";
inline constexpr auto kProductSummary = "Stereo algorithmic reverb";
inline constexpr int kVersionMajor = 0;
inline constexpr int kVersionMinor = 1;
inline constexpr int kVersionPatch = 0;
inline constexpr auto kVersionText = "0.1.0";

// The version as text must say what the three numbers say.
constexpr bool versionTextMatchesNumbers()
{
    const std::string_view text { kVersionText };
    const std::array<int, 3> numbers { kVersionMajor, kVersionMinor, kVersionPatch };
    std::size_t position = 0;

    for (std::size_t part = 0; part < numbers.size(); ++part)
    {
        if (part > 0 && (position >= text.size() || text[position++] != '.'))
            return false;

        int value = 0;
        const auto start = position;

        while (position < text.size() && text[position] >= '0' && text[position] <= '9')
            value = value * 10 + (text[position++] - '0');

        if (position == start || value != numbers[part])
            return false;
    }

    return position == text.size();
}

static_assert (versionTextMatchesNumbers(), "kVersionText must be kVersionMajor.kVersionMinor.kVersionPatch");

//==============================================================================
// The factory presets offered by the editor's preset menu (and by the render tool and the preset
// files of every format). Each names the parameters it sets by ID, with plain values
// (milliseconds for the pre-delay, 0 to 1 for the rest), in the order they are set; a parameter it
// does not name keeps its value. Presets set continuous parameters only, never a switch. The names
// make the LV2 preset URIs: never rename one.
struct PresetParameterValue
{
    const char* parameterId = nullptr; // nullptr marks the unused places after the last value
    float plainValue = 0.0f;
};

struct FactoryPreset
{
    const char* name;
    std::array<PresetParameterValue, (std::size_t) kNumContinuousParameters> values;
};

inline constexpr std::array<FactoryPreset, 8> kPresets { {
    { "Small Room",
      { { { ParamIds::preDelay, 5.0f },
          { ParamIds::roomSize, 0.25f },
          { ParamIds::damping, 0.72f },
          { ParamIds::width, 0.6f },
          { ParamIds::mix, 0.2f } } } },
    { "Studio",
      { { { ParamIds::preDelay, 10.0f },
          { ParamIds::roomSize, 0.4f },
          { ParamIds::damping, 0.6f },
          { ParamIds::width, 0.75f },
          { ParamIds::mix, 0.28f } } } },
    { "Chamber",
      { { { ParamIds::preDelay, 15.0f },
          { ParamIds::roomSize, 0.55f },
          { ParamIds::damping, 0.5f },
          { ParamIds::width, 0.8f },
          { ParamIds::mix, 0.33f } } } },
    { "Hall",
      { { { ParamIds::preDelay, 25.0f },
          { ParamIds::roomSize, 0.72f },
          { ParamIds::damping, 0.35f },
          { ParamIds::width, 0.9f },
          { ParamIds::mix, 0.38f } } } },
    { "Cathedral",
      { { { ParamIds::preDelay, 40.0f },
          { ParamIds::roomSize, 0.92f },
          { ParamIds::damping, 0.18f },
          { ParamIds::width, 1.0f },
          { ParamIds::mix, 0.42f } } } },
    { "Plate",
      { { { ParamIds::preDelay, 8.0f },
          { ParamIds::roomSize, 0.45f },
          { ParamIds::damping, 0.28f },
          { ParamIds::width, 0.95f },
          { ParamIds::mix, 0.33f } } } },
    { "Spring",
      { { { ParamIds::preDelay, 0.0f },
          { ParamIds::roomSize, 0.35f },
          { ParamIds::damping, 0.82f },
          { ParamIds::width, 0.45f },
          { ParamIds::mix, 0.38f } } } },
    { "Dark Ambience",
      { { { ParamIds::preDelay, 30.0f },
          { ParamIds::roomSize, 0.8f },
          { ParamIds::damping, 0.75f },
          { ParamIds::width, 0.85f },
          { ParamIds::mix, 0.45f } } } },
} };

// The values a preset sets, in its order: iterate with a range-for.
struct PresetParameterValues
{
    const PresetParameterValue* first;
    const PresetParameterValue* last;

    constexpr const PresetParameterValue* begin() const { return first; }
    constexpr const PresetParameterValue* end() const { return last; }
    constexpr std::size_t size() const { return (std::size_t) (last - first); }
};

constexpr PresetParameterValues presetParameterValues (const FactoryPreset& preset)
{
    std::size_t count = 0;

    while (count < preset.values.size() && preset.values[count].parameterId != nullptr)
        ++count;

    return { preset.values.data(), preset.values.data() + count };
}

// The preset's value for a parameter, or nullptr when the preset leaves it alone.
constexpr const PresetParameterValue* findPresetValue (const FactoryPreset& preset, std::string_view parameterId)
{
    for (const auto& value : presetParameterValues (preset))
        if (parameterId == value.parameterId)
            return &value;

    return nullptr;
}

// Every value a preset sets is for a continuous parameter of the table, once, within its range.
constexpr bool presetsAreValid()
{
    for (const auto& preset : kPresets)
    {
        for (const auto& value : presetParameterValues (preset))
        {
            const auto index = parameterIndexOf (value.parameterId);

            if (index < 0 || isSwitch (kParameters[(std::size_t) index])
                || findPresetValue (preset, value.parameterId) != &value
                || value.plainValue < kParameters[(std::size_t) index].minimum
                || value.plainValue > kParameters[(std::size_t) index].maximum)
                return false;
        }
    }

    return true;
}

static_assert (presetsAreValid(), "a factory preset names an unknown parameter or a switch, twice, or out of range");

//==============================================================================
// Sets a parameter to a plain value the way a host does: the value is converted with the
// parameter's range to the normalised value hosts deal in and goes through the host-notifying
// setter, so the host, the editor's attachments and the audio thread all hear of it. The
// parameter snaps it to its step. Presets, the tools, the tests and the benchmarks all set
// values through this one function.
void setPlainValueNotifyingHost (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterId,
                                 float plainValue);

// Sets the preset's values, in its order, each through the host-notifying path, so the host hears
// of every change; the switches and anything else the preset does not name stay as they are. The editor's menu, the render tool
// and the preset files all apply a preset with this.
void applyFactoryPreset (juce::AudioProcessorValueTreeState& parameters, const FactoryPreset& preset);

// The processor's parameters, built from kParameters.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayoutFromDescription();

// The whole description as JSON (parameters, then presets with each value by parameter ID), which
// the build writes for the host checks so that none of them keeps a table of its own.
juce::String describePluginAsJson();
