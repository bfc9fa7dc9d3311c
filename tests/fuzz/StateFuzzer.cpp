#include "PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>

// Feeds arbitrary bytes to the state restore, as a host handing us a damaged or hostile project
// would, and checks what must hold afterwards whatever the bytes were.
namespace
{
    [[noreturn]] void fail (const char* what, const juce::String& parameterId, float value)
    {
        std::fprintf (stderr, "state fuzzer: %s (%s = %.9g)\n", what, parameterId.toRawUTF8(), (double) value);
        std::abort();
    }

    // The processor's parameter state runs a timer, which needs the message machinery; a host
    // has it running before it loads the plug-in. Set up once, for the whole run, as a static
    // that libFuzzer's exit tears down. The first processor is made here because the framework
    // registers its timer thread for shutdown in a static list created on first use: created
    // inside this constructor, that list outlives the shutdown that walks it.
    struct FrameworkRuntime
    {
        FrameworkRuntime() { AudioPluginAudioProcessor firstProcessor; }

        juce::ScopedJuceInitialiser_GUI initialiser;
    };

    // Every parameter holds a finite value its range allows: inside the range, on a step, switches
    // exactly off or on. The range comparisons are written so that a NaN fails them too.
    void checkParameters (AudioPluginAudioProcessor& processor)
    {
        for (auto* parameter : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

            if (ranged == nullptr)
                fail ("parameter without a range", {}, 0.0f);

            const auto& range = ranged->getNormalisableRange();
            const auto plain = processor.parameters.getRawParameterValue (ranged->paramID)->load();

            if (! std::isfinite (plain))
                fail ("value not finite", ranged->paramID, plain);

            if (! (plain >= range.start && plain <= range.end))
                fail ("value outside its range", ranged->paramID, plain);

            // Exact comparisons: a stored value is a step of its range to the bit, and a switch holds
            // exactly 0 or 1; anything else is the fault looked for.
            const std::equal_to<float> isExactly {};

            if (! isExactly (range.snapToLegalValue (plain), plain))
                fail ("value off its step", ranged->paramID, plain);

            if (dynamic_cast<juce::AudioParameterBool*> (ranged) != nullptr
                && ! (isExactly (plain, 0.0f) || isExactly (plain, 1.0f)))
                fail ("switch neither off nor on", ranged->paramID, plain);
        }
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const FrameworkRuntime runtime;

    AudioPluginAudioProcessor processor;
    processor.setStateInformation (data, (int) juce::jmin (size, (std::size_t) std::numeric_limits<int>::max()));
    checkParameters (processor);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    if (juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize()) == nullptr)
        fail ("the next save does not read back", {}, 0.0f);

    // Whatever was accepted, the save carries it: a fresh processor restored from it agrees.
    AudioPluginAudioProcessor reloaded;
    reloaded.setStateInformation (saved.getData(), (int) saved.getSize());

    for (auto* parameter : processor.getParameters())
    {
        const auto& id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->paramID;
        const auto value = processor.parameters.getRawParameterValue (id)->load();

        if (reloaded.parameters.getRawParameterValue (id)->load() != value)
            fail ("the save restores another value", id, value);
    }

    return 0;
}
