#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
// orvane-render's exit codes and the result every step of a render reports: a step either
// succeeds or says, in a sentence for the user, what stopped it.
namespace render
{
    enum ExitCode
    {
        exitSuccess = 0,
        exitIoError = 1,
        exitUsageError = 2,
        exitInterrupted = 130
    };

    struct Status
    {
        int exitCode = exitSuccess;
        juce::String message;

        bool ok() const noexcept { return exitCode == exitSuccess; }
        static Status usage (const juce::String& text) { return { exitUsageError, text }; }
        static Status io (const juce::String& text) { return { exitIoError, text }; }
    };
} // namespace render
