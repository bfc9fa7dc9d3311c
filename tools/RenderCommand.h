#pragma once

#include "RenderStatus.h"

#include <atomic>
#include <functional>

//==============================================================================
// The whole orvane-render command line behind a small console interface, so the tests drive
// exactly what the executable runs: parse, check, render, write, report.
namespace render
{
    struct Console
    {
        std::function<void (const juce::String&)> out, err;
        bool errIsTerminal = false;
        const std::atomic<bool>* cancel = nullptr;
    };

    // Returns the exit code.
    int runCommandLine (const juce::StringArray& args, const Console& console);
} // namespace render
