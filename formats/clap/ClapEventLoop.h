#pragma once

#include <juce_events/juce_events.h>

//==============================================================================
// Inside a host on Linux nobody runs the framework's message loop for us: the gui's timer (from
// the host's timer-support) dispatches what is pending, with the one non-blocking dispatch step
// the framework's Linux message queue offers. It is not in the framework's public headers (and
// moved into its detail namespace in JUCE 8), so it is declared here, in one place. On Windows the
// host's own message loop dispatches the framework's messages.
#if JUCE_LINUX
#if JUCE_MAJOR_VERSION >= 8
namespace juce::detail
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace clapgui
{
    using juce::detail::dispatchNextMessageOnSystemQueue;
}
#else
namespace juce
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace clapgui
{
    using juce::dispatchNextMessageOnSystemQueue;
}
#endif
#endif

namespace clapgui
{
    // Makes the calling (host main) thread the framework's message thread and runs what is pending.
    inline void dispatchPendingMessages()
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

#if JUCE_LINUX
        while (dispatchNextMessageOnSystemQueue (true))
        {
        }
#endif
    }
} // namespace clapgui
