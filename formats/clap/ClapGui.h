#pragma once

#include "ClapApi.h"
#include "PluginEditor.h"

class ClapPluginInstance;

//==============================================================================
// The editor in the host's window: embedded X11 on Linux, a child window on Windows; never a
// floating window of our own. The editor is drawn at the host's scale (set_scale) times its own
// zoom, in a window of ours that takes the scaled size and asks the host for every change of it.
// The host may create and destroy the gui as often as it likes; the instance holds at most one.
//
// The framework's messages (the editor's timers, repaints, X events) are dispatched from a timer
// the host runs for us (timer-support), on its main thread: some hosts never answer
// request_callback, so on_main_thread cannot be relied on for that. On Linux a host without
// timer-support gets no gui; on Windows the host's own message loop dispatches the messages.
class ClapGui final : private juce::ComponentListener
{
public:
    explicit ClapGui (ClapPluginInstance& owner);
    ~ClapGui() override;

    bool setScale (double scale);
    void getSize (uint32_t& width, uint32_t& height) const;
    bool setParent (const clap_window_t& window);
    bool show();
    bool hide();
    void onTimer();

    juce::AudioProcessorEditor* getEditor() noexcept { return editor.get(); }

    static bool isApiSupported (const char* api, bool isFloating);
    static bool canRunMessages (const clap_host_t& host);

    static const clap_plugin_gui_t extension;
    static const clap_plugin_timer_support_t timerExtension;

    // How often the framework's messages are dispatched: fast enough for the editor's 33 ms refresh.
    static constexpr uint32_t kTimerPeriodMs = 15;

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void fitWindowToEditor();

    ClapPluginInstance& owner;
    const clap_host_gui_t* hostGui = nullptr;
    const clap_host_timer_support_t* hostTimers = nullptr;
    clap_id timerId = CLAP_INVALID_ID;

    // Embedded in the host's window; holds the editor at its scale. Declared before the editor,
    // which leaves it first.
    juce::Component window;
    OwnedEditor editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClapGui)
};
