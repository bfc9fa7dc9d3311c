#pragma once

#include "ClapApi.h"
#include "PluginDescription.h"

#include <array>
#include <optional>
#include <string_view>

//==============================================================================
// The plug-in's parameters as CLAP hosts see them. A host stores a parameter's clap_id in its
// projects and automation, so each parameter's number below is fixed for good: never renumber,
// never reuse one. A new parameter gets the next unused number. Names, ranges and defaults come
// from kParameters.
namespace clapparams
{
    struct ClapParameterId
    {
        const char* parameterId;
        clap_id clapId;
    };

    inline constexpr std::array<ClapParameterId, kParameters.size()> kClapIds { {
        { ParamIds::preDelay, 1 },
        { ParamIds::roomSize, 2 },
        { ParamIds::damping, 3 },
        { ParamIds::width, 4 },
        { ParamIds::mix, 5 },
        { ParamIds::freeze, 6 },
        { ParamIds::active, 7 },
        { ParamIds::mono, 8 },
    } };

    // Every parameter of the description has its number, in the description's order.
    constexpr bool tableFollowsDescription()
    {
        for (std::size_t index = 0; index < kParameters.size(); ++index)
            if (std::string_view (kClapIds[index].parameterId) != kParameters[index].id)
                return false;

        return true;
    }

    static_assert (tableFollowsDescription(), "kClapIds must list every parameter of kParameters, in its order");

    // The parameter's position in kParameters, if the number is one of ours.
    constexpr std::optional<std::size_t> indexOfClapId (clap_id id)
    {
        for (std::size_t index = 0; index < kClapIds.size(); ++index)
            if (kClapIds[index].clapId == id)
                return index;

        return std::nullopt;
    }

    // What get_info tells the host about the parameter at this index: automatable, switches stepped.
    clap_param_info_t infoOf (std::size_t index);

    // The texts hosts show: the parameter's own text (the one the VST3 shows) followed by its unit,
    // since a CLAP host has no separate place for the unit. Reading one back accepts the unit or
    // none, and snaps and clamps as every other way of setting the parameter does.
    juce::String textOf (const juce::RangedAudioParameter& parameter, double plainValue);
    std::optional<double> valueOf (const juce::RangedAudioParameter& parameter, const juce::String& text);
} // namespace clapparams
