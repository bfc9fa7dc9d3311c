// orvane-presets: writes the factory presets out of the plug-in's description at build time, for
// hosts that browse presets themselves, and the description itself for the host checks.
//
// Usage: orvane-presets vst3 <folder>       one .vstpreset file per preset
//        orvane-presets description <file.json>   the plug-in's parameters and presets, for the host checks
//
// The LV2 bundle's presets are written with the rest of its Turtle files (formats/lv2).

#include "PresetContents.h"
#include "Vst3Presets.h"

#include <iostream>

namespace
{
    juce::Result write (const juce::String& what, const juce::File& where)
    {
        if (what == "vst3")
            return presets::writeVst3Presets (where);

        if (what == "description")
            return where.replaceWithText (describePluginAsJson(), false, false, "\n")
                       ? juce::Result::ok()
                       : juce::Result::fail ("cannot write " + where.getFullPathName());

        return juce::Result::fail ("unknown kind " + what.quoted() + ": vst3 or description");
    }
} // namespace

int main (int argc, char* argv[])
{
    // The presets' states come from a processor, whose parameters want the framework running.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    if (argc != 3)
    {
        std::cerr << "usage: orvane-presets vst3|description <where>\n";
        return 2;
    }

    const auto where = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[2]));
    const auto result = write (juce::String::fromUTF8 (argv[1]), where);

    if (result.failed())
    {
        std::cerr << "orvane-presets: " << result.getErrorMessage() << "\n";
        return 1;
    }

    return 0;
}
