/*
 * Checks the order in which settings win: a saved state is applied first, then the preset, then
 * options from the command line, each overriding the one before for the parameters it sets. The
 * state is taken from a separate processor with mix and mono changed. The expected raw values show
 * parameters the later sources leave untouched surviving from earlier ones, and option texts
 * converted to plain values.
 */
#include "RenderTestSupport.h"

#include "RenderSettings.h"

#include <ostream>

namespace
{
    using namespace render_testing;

    //==============================================================================
    TEST (RenderSettings, OptionsOverrideThePresetWhichOverridesTheState)
    {
        AudioPluginAudioProcessor saved;
        saved.parameters.getParameter (ParamIds::mix)->setValueNotifyingHost (0.9f);
        saved.parameters.getParameter (ParamIds::mono)->setValueNotifyingHost (1.0f);
        juce::MemoryBlock state;
        saved.getStateInformation (state);

        AudioPluginAudioProcessor processor;
        render::Options options;
        // "--synth impulse x.wav" only makes the command line complete; the render itself is never
        // run.
        ASSERT_TRUE (render::parseArguments ({ "--synth", "impulse", "x.wav", "--preset", "Dark Ambience", "--damping",
                                               "0.333", "--pre_delay", "0.05", "--freeze", "YES" },
                                             options)
                         .ok());

        std::vector<render::ParameterSetting> settings;
        ASSERT_TRUE (render::resolveSettings (processor, options, settings).ok());
        // State first, then the resolved preset and option settings on top of it.
        render::applySettings (processor, state, settings);

        struct Expected
        {
            const char* id;
            float value;
        };

        // mono comes from the state, room size and mix from the preset, the rest from the options,
        // converted, clamped and snapped as a host's text entry would be.
        for (const auto& expected : { Expected { ParamIds::mono, 1.0f }, Expected { ParamIds::roomSize, 0.8f },
                                      Expected { ParamIds::mix, 0.45f }, Expected { ParamIds::damping, 0.33f },
                                      Expected { ParamIds::preDelay, 0.1f }, Expected { ParamIds::freeze, 1.0f } })
            EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (expected.id)->load(), expected.value)
                << expected.id;
    }
} // namespace
