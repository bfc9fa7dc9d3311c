#pragma once

#include <juce_events/juce_events.h>

//==============================================================================
// An LV2 UI has no thread of its own: the host calls it on its UI thread, and its idle callback
// is where the framework's messages (timers, repaints, X events) get dispatched. The framework's
// Linux message queue offers one non-blocking dispatch step for exactly this; it is declared
// here, in one place, since it is not in the framework's public headers (and moved into the
// framework's detail namespace in JUCE 8).
#if JUCE_MAJOR_VERSION >= 8
namespace juce::detail
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace lv2ui
{
    using juce::detail::dispatchNextMessageOnSystemQueue;
}
#else
namespace juce
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace lv2ui
{
    using juce::dispatchNextMessageOnSystemQueue;
}
#endif

namespace lv2ui
{
    // Makes the calling (host UI) thread the framework's message thread and runs what is pending.
    inline void dispatchPendingMessages()
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

        while (dispatchNextMessageOnSystemQueue (true))
        {
        }
    }
} // namespace lv2ui
