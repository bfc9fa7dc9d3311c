#include "RenderCommand.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <iostream>
#include <unistd.h>

namespace
{
    // Set by Ctrl-C: the render stops between blocks and the temporary output is removed.
    std::atomic<bool> interruptRequested { false };

    extern "C" void requestInterrupt (int)
    {
        interruptRequested.store (true);
    }
} // namespace

int main (int argc, char* argv[])
{
    // Fonts for the plot come from the framework's GUI side.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    std::signal (SIGINT, requestInterrupt);
    std::signal (SIGTERM, requestInterrupt);

    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    render::Console console;
    console.out = [] (const juce::String& text)
    {
        std::cout << text << std::flush;
    };
    console.err = [] (const juce::String& text)
    {
        std::cerr << text << std::flush;
    };
    console.errIsTerminal = isatty (STDERR_FILENO) != 0;
    console.cancel = &interruptRequested;

    return render::runCommandLine (args, console);
}
