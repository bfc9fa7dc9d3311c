#include "RenderCommand.h"
#include "RenderFiles.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <iostream>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace
{
    // Ctrl-C and SIGTERM are waited for by a thread of their own, with both blocked everywhere
    // else: the render may be inside a decoder or a parser that never comes back to check a flag,
    // and the thread can still remove the unfinished output and end the process at once.
    sigset_t interruptSignals()
    {
        sigset_t signals;
        sigemptyset (&signals);
        sigaddset (&signals, SIGINT);
        sigaddset (&signals, SIGTERM);
        return signals;
    }

    void waitForInterrupts()
    {
        const auto signals = interruptSignals();
        pthread_sigmask (SIG_BLOCK, &signals, nullptr);

        std::thread (
            [signals]
            {
            int received = 0;

            while (sigwait (&signals, &received) != 0)
            {
            }

            render::abandonUnfinishedFilesAndExit (render::exitInterrupted, "\norvane-render: interrupted\n");
        }).detach();
    }
} // namespace

int main (int argc, char* argv[])
{
    // Before anything else starts a thread, so that every thread inherits the blocked signals.
    waitForInterrupts();

    // Fonts for the plot come from the framework's GUI side.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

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

    return render::runCommandLine (args, console);
}
