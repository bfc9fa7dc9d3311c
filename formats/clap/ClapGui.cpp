/*
 * Bridges the host's CLAP gui and timer-support calls to a framework editor held in a window
 * component. The host's create call builds a ClapGui and stores it in the instance's gui slot; the
 * other callbacks look it up there and return false or do nothing while the slot is empty.
 * Construction looks up the host's gui and timer extensions, registers a timer, opens the editor
 * and sizes the window to it. After that, each editor resize makes the window follow and asks the
 * host for the new size. Each timer tick sends change notifications to the host and then runs the
 * framework's pending messages.
 */
#include "ClapGui.h"

#include "ClapEventLoop.h"
#include "ClapPlugin.h"
#include "EditorScale.h"

#include <cstring>

namespace
{
    // A host's scale outside this is taken for a mistake and refused.
    constexpr double kMinimumScale = 0.5;
    constexpr double kMaximumScale = 8.0;

#if JUCE_WINDOWS
    // The only window API accepted, in the platform's embedded form, never a floating window.
    constexpr const char* kWindowApi = CLAP_WINDOW_API_WIN32;
#else
    constexpr const char* kWindowApi = CLAP_WINDOW_API_X11;
#endif

    // Gives nullptr when the host has no get_extension or lacks the extension; callers still check
    // each function pointer inside it.
    template <typename Extension>
    const Extension* hostExtension (const clap_host_t& host, const char* id)
    {
        return host.get_extension != nullptr ? static_cast<const Extension*> (host.get_extension (&host, id)) : nullptr;
    }
} // namespace

//==============================================================================
ClapGui::ClapGui (ClapPluginInstance& ownerIn) : owner (ownerIn)
{
    const auto& host = owner.getHost();
    hostGui = hostExtension<clap_host_gui_t> (host, CLAP_EXT_GUI);
    hostTimers = hostExtension<clap_host_timer_support_t> (host, CLAP_EXT_TIMER_SUPPORT);

    // A refused registration resets the ID to CLAP_INVALID_ID, which the destructor checks before
    // unregistering.
    if (hostTimers != nullptr && hostTimers->register_timer != nullptr
        && ! hostTimers->register_timer (&host, kTimerPeriodMs, &timerId))
        timerId = CLAP_INVALID_ID;

    // The calling host thread becomes the message thread before any component is made.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    editor = openEditor (owner.getProcessor());
    window.addAndMakeVisible (*editor);
    editor->addComponentListener (this);
    // Sizes the window to the new editor, and asks the host for that size.
    fitWindowToEditor();
}

ClapGui::~ClapGui()
{
    // Order matters here: the listener goes before the editor, the editor before the window leaves
    // its parent, and the timer is released last.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    editor->removeComponentListener (this);
    editor.reset();
    window.removeFromDesktop();

    if (timerId != CLAP_INVALID_ID && hostTimers != nullptr && hostTimers->unregister_timer != nullptr)
        hostTimers->unregister_timer (&owner.getHost(), timerId);
}

// On Linux the framework's messages run only from the host's timer; on Windows the host's own
// message loop runs them.
bool ClapGui::canRunMessages (const clap_host_t& host)
{
#if JUCE_LINUX
    // Without timer support nothing would run the framework's messages on Linux, so create refuses
    // the gui.
    return hostExtension<clap_host_timer_support_t> (host, CLAP_EXT_TIMER_SUPPORT) != nullptr;
#else
    juce::ignoreUnused (host);
    return true;
#endif
}

bool ClapGui::isApiSupported (const char* api, bool isFloating)
{
    return api != nullptr && ! isFloating && std::strcmp (api, kWindowApi) == 0;
}

bool ClapGui::setScale (double scale)
{
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too. For example, 2.0 is accepted and 0.25 is refused.
    if (! (scale >= kMinimumScale && scale <= kMaximumScale))
        return false;

    editor->setScaleFactor ((float) scale);
    return true;
}

void ClapGui::getSize (uint32_t& width, uint32_t& height) const
{
    width = (uint32_t) window.getWidth();
    height = (uint32_t) window.getHeight();
}

bool ClapGui::setParent (const clap_window_t& parent)
{
    if (parent.api == nullptr || std::strcmp (parent.api, kWindowApi) != 0 || parent.ptr == nullptr)
        return false;

    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    // The window is hidden while it is attached to the host's native parent, and it stays hidden
    // until the host calls show.
    window.setVisible (false);
    window.addToDesktop (0, parent.ptr);
    // Reports whether attaching to the parent actually produced a desktop window.
    return window.isOnDesktop();
}

bool ClapGui::show()
{
    window.setVisible (true);
    return true;
}

bool ClapGui::hide()
{
    window.setVisible (false);
    return true;
}

void ClapGui::onTimer()
{
    // The host learns of pending changes first; then the framework's queued messages run on this
    // thread.
    owner.notifyHostChanges();
    clapgui::dispatchPendingMessages();
}

// The editor's scale changed (the host's, or the user's zoom): the window follows, and the host
// is asked for the new size.
void ClapGui::componentMovedOrResized (juce::Component&, bool, bool)
{
    fitWindowToEditor();
}

void ClapGui::fitWindowToEditor()
{
    // Mapping the editor's bounds into the window's space takes in its scale transform. For
    // example, a 600 by 400 editor at scale 2 gives a 1200 by 800 area.
    const auto area = window.getLocalArea (editor.get(), editor->getLocalBounds());

    // An unchanged size returns early, so the host is not asked again for the size it already has.
    if (area.getWidth() == window.getWidth() && area.getHeight() == window.getHeight())
        return;

    window.setSize (area.getWidth(), area.getHeight());

    // The window is resized before the host is asked, and the request is skipped if the host's gui
    // extension lacks it.
    if (hostGui != nullptr && hostGui->request_resize != nullptr)
        hostGui->request_resize (&owner.getHost(), (uint32_t) window.getWidth(), (uint32_t) window.getHeight());
}

//==============================================================================
// The extension's entry points: each finds the instance's gui, if the host has created one.
namespace callbacks
{
    ClapPluginInstance& ownerOf (const clap_plugin_t* plugin)
    {
        // The result of fromClapPlugin is dereferenced without a null check.
        return *ClapPluginInstance::fromClapPlugin (plugin);
    }

    ClapGui* guiOf (const clap_plugin_t* plugin)
    {
        // Null before create and after destroy.
        return ownerOf (plugin).getGuiSlot().get();
    }

    bool isApiSupported (const clap_plugin_t*, const char* api, bool isFloating)
    {
        return ClapGui::isApiSupported (api, isFloating);
    }

    bool getPreferredApi (const clap_plugin_t*, const char** api, bool* isFloating)
    {
        if (api == nullptr || isFloating == nullptr)
            return false;

        *api = kWindowApi;
        *isFloating = false;
        return true;
    }

    bool create (const clap_plugin_t* plugin, const char* api, bool isFloating)
    {
        auto& instance = ownerOf (plugin);

        // A second create while a gui exists is refused, as is one on a host that cannot drive
        // messages.
        if (! ClapGui::isApiSupported (api, isFloating) || ! ClapGui::canRunMessages (instance.getHost())
            || instance.getGuiSlot() != nullptr)
            return false;

        // The slot owns the gui; destroy resets it, which runs the destructor.
        instance.getGuiSlot() = std::make_unique<ClapGui> (instance);
        return true;
    }

    void destroy (const clap_plugin_t* plugin)
    {
        ownerOf (plugin).getGuiSlot().reset();
    }

    bool setScale (const clap_plugin_t* plugin, double scale)
    {
        auto* gui = guiOf (plugin);
        return gui != nullptr && gui->setScale (scale);
    }

    bool getSize (const clap_plugin_t* plugin, uint32_t* width, uint32_t* height)
    {
        auto* gui = guiOf (plugin);

        if (gui == nullptr || width == nullptr || height == nullptr)
            return false;

        gui->getSize (*width, *height);
        return true;
    }

    // The editor keeps its own size (times the host's scale and the user's zoom): hosts cannot
    // drag it to another, only take the one it has.
    bool canResize (const clap_plugin_t*)
    {
        return false;
    }

    // The user cannot drag the window to a size; its zoom steps keep the design's proportions.
    // Hosts ask even of a window that cannot be resized, and log a warning when refused.
    bool getResizeHints (const clap_plugin_t*, clap_gui_resize_hints_t* hints)
    {
        if (hints == nullptr)
            return false;

        hints->can_resize_horizontally = false;
        hints->can_resize_vertically = false;
        hints->preserve_aspect_ratio = true;
        // The aspect ratio comes from the design's dimensions, so zoom steps keep its proportions.
        hints->aspect_ratio_width = (uint32_t) editorscale::kDesignWidth;
        hints->aspect_ratio_height = (uint32_t) editorscale::kDesignHeight;
        return true;
    }

    bool setSize (const clap_plugin_t* plugin, uint32_t width, uint32_t height)
    {
        uint32_t ownWidth = 0, ownHeight = 0;
        // Accepts only the size the gui already has. Any other size, or a missing gui, returns
        // false.
        return getSize (plugin, &ownWidth, &ownHeight) && width == ownWidth && height == ownHeight;
    }

    bool setParent (const clap_plugin_t* plugin, const clap_window_t* window)
    {
        auto* gui = guiOf (plugin);
        return gui != nullptr && window != nullptr && gui->setParent (*window);
    }

    // Never a floating window: nothing to be transient for, no title to show.
    bool setTransient (const clap_plugin_t*, const clap_window_t*)
    {
        return false;
    }

    void suggestTitle (const clap_plugin_t*, const char*) {}

    bool show (const clap_plugin_t* plugin)
    {
        auto* gui = guiOf (plugin);
        return gui != nullptr && gui->show();
    }

    bool hide (const clap_plugin_t* plugin)
    {
        auto* gui = guiOf (plugin);
        return gui != nullptr && gui->hide();
    }

    void onTimer (const clap_plugin_t* plugin, clap_id)
    {
        // Ticks can arrive with no gui; then only the host change notifications run.
        if (auto* gui = guiOf (plugin))
            gui->onTimer();
        else
            ownerOf (plugin).notifyHostChanges();
    }
} // namespace callbacks

const clap_plugin_gui_t ClapGui::extension = []
{
    // Starts from a zeroed struct, so any field not assigned below stays null.
    clap_plugin_gui_t gui {};
    gui.is_api_supported = callbacks::isApiSupported;
    gui.get_preferred_api = callbacks::getPreferredApi;
    gui.create = callbacks::create;
    gui.destroy = callbacks::destroy;
    gui.set_scale = callbacks::setScale;
    gui.get_size = callbacks::getSize;
    gui.can_resize = callbacks::canResize;
    gui.get_resize_hints = callbacks::getResizeHints;
    // The host's proposed size is overwritten with the current one, whatever was asked for.
    gui.adjust_size = callbacks::getSize; // the one size there is
    gui.set_size = callbacks::setSize;
    gui.set_parent = callbacks::setParent;
    gui.set_transient = callbacks::setTransient;
    gui.suggest_title = callbacks::suggestTitle;
    gui.show = callbacks::show;
    gui.hide = callbacks::hide;
    return gui;
}();

// The timer extension's single callback.
const clap_plugin_timer_support_t ClapGui::timerExtension { callbacks::onTimer };
