#include "ClapGui.h"

#include "ClapEventLoop.h"
#include "ClapPlugin.h"

#include <cstring>

namespace
{
    // A host's scale outside this is taken for a mistake and refused.
    constexpr double kMinimumScale = 0.5;
    constexpr double kMaximumScale = 8.0;

#if JUCE_WINDOWS
    constexpr const char* kWindowApi = CLAP_WINDOW_API_WIN32;
#else
    constexpr const char* kWindowApi = CLAP_WINDOW_API_X11;
#endif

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

    if (hostTimers != nullptr && hostTimers->register_timer != nullptr
        && ! hostTimers->register_timer (&host, kTimerPeriodMs, &timerId))
        timerId = CLAP_INVALID_ID;

    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    editor = openEditor (owner.getProcessor());
    window.addAndMakeVisible (*editor);
    editor->addComponentListener (this);
    fitWindowToEditor();
}

ClapGui::~ClapGui()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    editor->removeComponentListener (this);
    editor.reset();
    window.removeFromDesktop();

    if (timerId != CLAP_INVALID_ID && hostTimers != nullptr && hostTimers->unregister_timer != nullptr)
        hostTimers->unregister_timer (&owner.getHost(), timerId);
}

bool ClapGui::isApiSupported (const char* api, bool isFloating)
{
    return api != nullptr && ! isFloating && std::strcmp (api, kWindowApi) == 0;
}

bool ClapGui::setScale (double scale)
{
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
    window.setVisible (false);
    window.addToDesktop (0, parent.ptr);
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
    const auto area = window.getLocalArea (editor.get(), editor->getLocalBounds());

    if (area.getWidth() == window.getWidth() && area.getHeight() == window.getHeight())
        return;

    window.setSize (area.getWidth(), area.getHeight());

    if (hostGui != nullptr && hostGui->request_resize != nullptr)
        hostGui->request_resize (&owner.getHost(), (uint32_t) window.getWidth(), (uint32_t) window.getHeight());
}

//==============================================================================
namespace
{
    ClapPluginInstance& ownerOf (const clap_plugin_t* plugin)
    {
        return *ClapPluginInstance::fromClapPlugin (plugin);
    }

    ClapGui* guiOf (const clap_plugin_t* plugin)
    {
        return ClapPluginInstance::fromClapPlugin (plugin)->getGuiSlot().get();
    }
} // namespace

const clap_plugin_gui_t ClapGui::extension {
    [] (const clap_plugin_t*, const char* api, bool isFloating) { return ClapGui::isApiSupported (api, isFloating); },
    [] (const clap_plugin_t*, const char** api, bool* isFloating)
    {
    if (api == nullptr || isFloating == nullptr)
        return false;

    *api = kWindowApi;
    *isFloating = false;
    return true;
    },
    [] (const clap_plugin_t* plugin, const char* api, bool isFloating)
    {
    auto& instance = ownerOf (plugin);
    const auto* timers = hostExtension<clap_host_timer_support_t> (instance.getHost(), CLAP_EXT_TIMER_SUPPORT);

    if (! ClapGui::isApiSupported (api, isFloating) || timers == nullptr || instance.getGuiSlot() != nullptr)
        return false;

    instance.getGuiSlot() = std::make_unique<ClapGui> (instance);
    return true;
},
    [] (const clap_plugin_t* plugin) { ownerOf (plugin).getGuiSlot().reset(); },
    [] (const clap_plugin_t* plugin, double scale)
{
    auto* gui = guiOf (plugin);
    return gui != nullptr && gui->setScale (scale);
    },
    [] (const clap_plugin_t* plugin, uint32_t* width, uint32_t* height)
{
    auto* gui = guiOf (plugin);

    if (gui == nullptr || width == nullptr || height == nullptr)
        return false;

    gui->getSize (*width, *height);
    return true;
    },
    // The editor keeps its own size (times the host's scale and the user's zoom): hosts cannot
    // drag it to another, only take the one it has.
    [] (const clap_plugin_t*) { return false; }, [] (const clap_plugin_t*, clap_gui_resize_hints_t*) { return false; },
    [] (const clap_plugin_t* plugin, uint32_t* width, uint32_t* height)
{
    auto* gui = guiOf (plugin);

    if (gui == nullptr || width == nullptr || height == nullptr)
        return false;

    gui->getSize (*width, *height);
    return true;
    },
    [] (const clap_plugin_t* plugin, uint32_t width, uint32_t height)
{
    auto* gui = guiOf (plugin);

    if (gui == nullptr)
        return false;

    uint32_t ownWidth = 0, ownHeight = 0;
    gui->getSize (ownWidth, ownHeight);
    return width == ownWidth && height == ownHeight;
    },
    [] (const clap_plugin_t* plugin, const clap_window_t* window)
{
    auto* gui = guiOf (plugin);
    return gui != nullptr && window != nullptr && gui->setParent (*window);
    },
    [] (const clap_plugin_t*, const clap_window_t*) { return false; }, [] (const clap_plugin_t*, const char*) {},
    [] (const clap_plugin_t* plugin)
{
    auto* gui = guiOf (plugin);
    return gui != nullptr && gui->show();
    },
    [] (const clap_plugin_t* plugin)
{
    auto* gui = guiOf (plugin);
    return gui != nullptr && gui->hide();
    },
    };

const clap_plugin_timer_support_t ClapGui::timerExtension { [] (const clap_plugin_t* plugin, clap_id)
                                                            {
    auto& instance = ownerOf (plugin);

    if (auto* gui = instance.getGuiSlot().get())
        gui->onTimer();
    else
        instance.notifyHostChanges();
} };
