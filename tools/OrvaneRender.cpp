#include "RenderCommand.h"
#include "RenderStatus.h"
#include "UnfinishedFiles.h"

#include <juce_events/juce_events.h>

#include <iostream>

#if JUCE_WINDOWS
// windows.h first: the other Windows headers build on it.
#include <windows.h>

#include <io.h>
#include <shellapi.h>
#else
#include <csignal>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#endif

namespace
{
    constexpr const char* kInterruptedMessage = "\norvane-render: interrupted\n";

#if JUCE_WINDOWS
    // Windows calls this on a thread of its own for Ctrl-C, Ctrl-Break and the console closing,
    // so it can remove the unfinished output and end the process at once, wherever the render is.
    BOOL WINAPI onConsoleControl (DWORD)
    {
        render::abandonUnfinishedFilesAndExit (render::exitInterrupted, kInterruptedMessage);
    }

    void waitForInterrupts()
    {
        SetConsoleCtrlHandler (onConsoleControl, TRUE);
    }

    // argv holds the arguments in the ANSI code page, which cannot spell every file name: take
    // them from the command line as Windows has it, in UTF-16.
    juce::StringArray commandLineArguments (int, char*[])
    {
        juce::StringArray args;
        int count = 0;

        if (auto* const wide = CommandLineToArgvW (GetCommandLineW(), &count))
        {
            for (int i = 1; i < count; ++i)
                args.add (juce::String (wide[i]));

            LocalFree (wide);
        }

        return args;
    }

    bool standardErrorIsTerminal()
    {
        return _isatty (_fileno (stderr)) != 0;
    }
#else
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

        std::thread ([signals]
        {
            int received = 0;

            while (sigwait (&signals, &received) != 0)
            {
            }

            render::abandonUnfinishedFilesAndExit (render::exitInterrupted, kInterruptedMessage);
        }).detach();
    }

    juce::StringArray commandLineArguments (int argc, char* argv[])
    {
        juce::StringArray args;

        for (int i = 1; i < argc; ++i)
            args.add (juce::String::fromUTF8 (argv[i]));

        return args;
    }

    bool standardErrorIsTerminal()
    {
        return isatty (STDERR_FILENO) != 0;
    }
#endif
} // namespace

int main (int argc, char* argv[])
{
    // Before anything else starts a thread, so that every thread inherits the blocked signals.
    waitForInterrupts();

#if JUCE_WINDOWS
    // What we print is UTF-8.
    SetConsoleOutputCP (CP_UTF8);
#endif

    // Fonts for the plot come from the framework's GUI side.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    render::Console console;
    console.out = [] (const juce::String& text)
    {
        std::cout << text << std::flush;
    };
    console.err = [] (const juce::String& text)
    {
        std::cerr << text << std::flush;
    };
    console.errIsTerminal = standardErrorIsTerminal();

    return render::runCommandLine (commandLineArguments (argc, argv), console);
}
