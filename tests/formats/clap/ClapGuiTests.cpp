#include "ClapGui.h"
#include "ClapTestHost.h"

#include <gtest/gtest.h>

#include "WindowManagerAtoms.h" // after the test framework: Xlib defines None and Bool
#undef KeyPress                 // and an event type by the name of the framework's key class

#include <chrono>
#include <functional>
#include <thread>

// The editor in a CLAP host's window, on the test's virtual X display: created, parented, shown,
// scaled, hidden and destroyed through the gui extension, as often as a host likes. What the
// checks look at is the X server's view of the host's window, so they hold for the built .clap
// (ORVANE_CLAP_BINARY) as for the adapter linked in.
namespace
{
    // Before main, so before the framework opens the display and looks the atoms up; the host's
    // own windows use the same connection.
    Display* const hostDisplay = testing_helpers::openDisplayWithWindowManagerAtoms();

    // The host's own window, which the plug-in's window goes into.
    class HostWindow
    {
    public:
        HostWindow()
        {
            window = XCreateSimpleWindow (hostDisplay, DefaultRootWindow (hostDisplay), 0, 0, 1200, 900, 0, 0, 0);
            XMapWindow (hostDisplay, window);
            XSync (hostDisplay, False);
        }

        ~HostWindow()
        {
            XDestroyWindow (hostDisplay, window);
            XSync (hostDisplay, False);
        }

        std::vector<::Window> children() const
        {
            ::Window root = 0, parent = 0, *list = nullptr;
            unsigned int count = 0;
            std::vector<::Window> result;
            XSync (hostDisplay, False);

            if (XQueryTree (hostDisplay, window, &root, &parent, &list, &count) != 0)
            {
                result.assign (list, list + count);
                XFree (list);
            }

            return result;
        }

        ::Window window = 0;
    };

    XWindowAttributes attributesOf (::Window window)
    {
        XWindowAttributes attributes {};
        XSync (hostDisplay, False);
        XGetWindowAttributes (hostDisplay, window, &attributes);
        return attributes;
    }

    // Runs the host's timers (which dispatch the plug-in's messages) until the condition holds.
    bool runUntil (claptest::Instance& instance, const std::function<bool()>& condition)
    {
        for (int attempt = 0; attempt < 200; ++attempt)
        {
            instance.runTimers();

            if (condition())
                return true;

            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        return false;
    }

    bool isViewable (::Window window)
    {
        return attributesOf (window).map_state == IsViewable;
    }

    bool isLinked()
    {
        const auto* binary = std::getenv ("ORVANE_CLAP_BINARY");
        return binary == nullptr || *binary == '\0';
    }

    clap_window_t x11Window (::Window window)
    {
        clap_window_t clapWindow {};
        clapWindow.api = CLAP_WINDOW_API_X11;
        clapWindow.x11 = window;
        return clapWindow;
    }
} // namespace

TEST (ClapGui, OffersEmbeddedX11Only)
{
    ASSERT_NE (hostDisplay, nullptr);
    claptest::Instance instance;
    const auto& gui = instance.gui();

    EXPECT_TRUE (gui.is_api_supported (instance.plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui.is_api_supported (instance.plugin, CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE (gui.is_api_supported (instance.plugin, CLAP_WINDOW_API_WAYLAND, false));

    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE (gui.get_preferred_api (instance.plugin, &api, &floating));
    EXPECT_STREQ (api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE (floating);
    EXPECT_FALSE (gui.create (instance.plugin, CLAP_WINDOW_API_X11, true));
}

// The path a host takes: create, set_parent, get_size, show; then hide and destroy, and again.
TEST (ClapGui, TheEditorEmbedsInTheHostsWindowAsOftenAsTheHostLikes)
{
    ASSERT_NE (hostDisplay, nullptr);
    claptest::Instance instance;
    const auto& gui = instance.gui();
    HostWindow host;

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        ASSERT_TRUE (gui.create (instance.plugin, CLAP_WINDOW_API_X11, false));
        EXPECT_FALSE (gui.create (instance.plugin, CLAP_WINDOW_API_X11, false)) << "a second gui at once";
        EXPECT_EQ (instance.host.timers.size(), 1u) << "the message loop's timer";

        const auto parent = x11Window (host.window);
        ASSERT_TRUE (gui.set_parent (instance.plugin, &parent));

        uint32_t width = 0, height = 0;
        ASSERT_TRUE (gui.get_size (instance.plugin, &width, &height));
        EXPECT_EQ (width, 760u);
        EXPECT_EQ (height, 490u);
        EXPECT_FALSE (gui.can_resize (instance.plugin));
        clap_gui_resize_hints_t hints {};
        ASSERT_TRUE (gui.get_resize_hints (instance.plugin, &hints));
        EXPECT_FALSE (hints.can_resize_horizontally || hints.can_resize_vertically);
        EXPECT_TRUE (hints.preserve_aspect_ratio);
        EXPECT_EQ (hints.aspect_ratio_width * 490u, hints.aspect_ratio_height * 760u);
        EXPECT_FALSE (gui.get_resize_hints (instance.plugin, nullptr));
        EXPECT_TRUE (gui.set_size (instance.plugin, width, height));
        EXPECT_FALSE (gui.set_size (instance.plugin, 500, 300));

        ASSERT_TRUE (gui.show (instance.plugin));
        ASSERT_TRUE (runUntil (instance, [&] { return host.children().size() == 1; }));
        const auto child = host.children().front();
        EXPECT_TRUE (runUntil (instance, [&] { return isViewable (child); })) << "never shown";
        EXPECT_EQ (attributesOf (child).width, 760);
        EXPECT_EQ (attributesOf (child).height, 490);

        ASSERT_TRUE (gui.hide (instance.plugin));
        EXPECT_TRUE (runUntil (instance, [&] { return ! isViewable (child); })) << "never hidden";

        gui.destroy (instance.plugin);
        EXPECT_TRUE (instance.host.timers.empty()) << "the timer outlived the gui";
        EXPECT_TRUE (runUntil (instance, [&] { return host.children().empty(); })) << "the window stayed";
    }
}

// A HiDPI host's scale: the editor is drawn at it and the host is asked for the scaled size.
TEST (ClapGui, FollowsTheHostsScale)
{
    ASSERT_NE (hostDisplay, nullptr);
    claptest::Instance instance;
    const auto& gui = instance.gui();
    HostWindow host;
    ASSERT_TRUE (gui.create (instance.plugin, CLAP_WINDOW_API_X11, false));

    struct Case
    {
        double scale;
        uint32_t width, height;
    };

    for (const auto& [scale, width, height] :
         { Case { 2.0, 1520, 980 }, Case { 1.5, 1140, 735 }, Case { 1.0, 760, 490 } })
    {
        SCOPED_TRACE (scale);
        ASSERT_TRUE (gui.set_scale (instance.plugin, scale));
        uint32_t reportedWidth = 0, reportedHeight = 0;
        ASSERT_TRUE (gui.get_size (instance.plugin, &reportedWidth, &reportedHeight));
        EXPECT_EQ (reportedWidth, width);
        EXPECT_EQ (reportedHeight, height);
        ASSERT_FALSE (instance.host.resizeRequests.empty());
        EXPECT_EQ (instance.host.resizeRequests.back(), std::make_pair (width, height));
    }

    EXPECT_FALSE (gui.set_scale (instance.plugin, 0.0));
    EXPECT_FALSE (gui.set_scale (instance.plugin, std::numeric_limits<double>::quiet_NaN()));

    const auto parent = x11Window (host.window);
    ASSERT_TRUE (gui.set_scale (instance.plugin, 2.0));
    ASSERT_TRUE (gui.set_parent (instance.plugin, &parent));
    ASSERT_TRUE (gui.show (instance.plugin));
    ASSERT_TRUE (runUntil (instance, [&] { return host.children().size() == 1; }));
    EXPECT_TRUE (runUntil (instance, [&] { return attributesOf (host.children().front()).width == 1520; }));
    gui.destroy (instance.plugin);
}

// The editor's own zoom changes its size too: the host is asked for it.
TEST (ClapGui, TheEditorsZoomAsksTheHostForTheNewSize)
{
    if (! isLinked())
        GTEST_SKIP() << "reaches into the editor, which only the linked adapter allows";

    claptest::Instance instance;
    ASSERT_TRUE (instance.gui().create (instance.plugin, CLAP_WINDOW_API_X11, false));
    auto* gui = ClapPluginInstance::fromClapPlugin (instance.plugin)->getGuiSlot().get();
    auto& editor = dynamic_cast<AudioPluginAudioProcessorEditor&> (*gui->getEditor());

    editor.setZoomPercent (150);
    ASSERT_FALSE (instance.host.resizeRequests.empty());
    EXPECT_EQ (instance.host.resizeRequests.back(), std::make_pair (1140u, 735u));
    editor.setZoomPercent (100);
    EXPECT_EQ (instance.host.resizeRequests.back(), std::make_pair (760u, 490u));
    instance.gui().destroy (instance.plugin);
}

// Automation moves the knobs (through the timer, on the main thread), and a knob the user turns
// reaches the host as a gesture with its value, never the other way round.
TEST (ClapGui, KnobsFollowTheHostAndTellItWhatTheUserDoes)
{
    if (! isLinked())
        GTEST_SKIP() << "reaches into the editor, which only the linked adapter allows";

    claptest::Instance instance;
    ASSERT_TRUE (instance.activate (48000.0, 64));
    ASSERT_TRUE (instance.gui().create (instance.plugin, CLAP_WINDOW_API_X11, false));
    auto* gui = ClapPluginInstance::fromClapPlugin (instance.plugin)->getGuiSlot().get();
    auto& editor = *gui->getEditor();

    juce::Slider* mixSlider = nullptr;
    int sliders = 0;

    for (auto* child : editor.getChildren())
        if (auto* slider = dynamic_cast<juce::Slider*> (child); slider != nullptr && sliders++ == 4)
            mixSlider = slider;

    ASSERT_NE (mixSlider, nullptr);
    const auto mixId = clapparams::kClapIds[4].clapId;

    std::array<float, 64> left {}, right {};
    claptest::InputEvents automation;
    automation.addParameterValue (10, mixId, 0.65);
    instance.process (left.data(), right.data(), 64, &automation);
    EXPECT_TRUE (runUntil (instance, [&] { return std::abs (mixSlider->getValue() - 0.65) < 1.0e-6; }));
    instance.process (left.data(), right.data(), 64);
    EXPECT_TRUE (instance.outputEvents.received.empty()) << "the host's own change came back";

    auto& mix = *ClapPluginInstance::fromClapPlugin (instance.plugin)->getProcessor().parameters.getParameter ("mix");
    const auto flushesBefore = instance.host.flushRequests;
    mix.beginChangeGesture();
    mixSlider->setValue (0.2, juce::sendNotificationSync);
    mix.endChangeGesture();
    EXPECT_GT (instance.host.flushRequests, flushesBefore);

    instance.process (left.data(), right.data(), 64);
    const auto& received = instance.outputEvents.received;
    ASSERT_EQ (received.size(), 3u);
    EXPECT_EQ (received[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ (received[1].type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_FLOAT_EQ ((float) received[1].value, 0.2f);
    EXPECT_EQ (received[2].type, CLAP_EVENT_PARAM_GESTURE_END);

    for (const auto& event : received)
        EXPECT_EQ (event.parameter, mixId);

    instance.gui().destroy (instance.plugin);
    instance.deactivate();
}

// A knob the user clicks and steps with the arrow keys reaches the host as one gesture per key:
// begin, the new value, end, for each press.
TEST (ClapGui, ArrowKeysOnAClickedKnobReachTheHostAsOneGesturePerKey)
{
    if (! isLinked())
        GTEST_SKIP() << "reaches into the editor, which only the linked adapter allows";

    claptest::Instance instance;
    ASSERT_TRUE (instance.activate (48000.0, 64));
    ASSERT_TRUE (instance.gui().create (instance.plugin, CLAP_WINDOW_API_X11, false));
    auto& editor = *ClapPluginInstance::fromClapPlugin (instance.plugin)->getGuiSlot()->getEditor();

    Knob* mixKnob = nullptr;
    int knobs = 0;

    for (auto* child : editor.getChildren())
        if (auto* knob = dynamic_cast<Knob*> (child); knob != nullptr && knobs++ == 4)
            mixKnob = knob;

    ASSERT_NE (mixKnob, nullptr);
    const auto mixId = clapparams::kClapIds[4].clapId;
    std::array<float, 64> left {}, right {};

    // The click: a press and release without moving, which leaves the value where it was.
    const auto centre = mixKnob->getLocalBounds().getCentre().toFloat();
    const auto clickAt = [&] (juce::ModifierKeys mods)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, mixKnob, mixKnob, now, centre, now, 1, false);
    };
    mixKnob->mouseDown (clickAt (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    mixKnob->mouseUp (clickAt (juce::ModifierKeys()));
    instance.process (left.data(), right.data(), 64);
    instance.outputEvents.received.clear();

    // A key press at a time, as a user presses them, with the host's processing in between.
    for (int key = 0; key < 2; ++key)
    {
        SCOPED_TRACE (key);
        instance.outputEvents.received.clear();
        EXPECT_TRUE (mixKnob->keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
        instance.process (left.data(), right.data(), 64);

        const auto& received = instance.outputEvents.received;
        ASSERT_EQ (received.size(), 3u);
        EXPECT_EQ (received[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
        EXPECT_EQ (received[1].type, CLAP_EVENT_PARAM_VALUE);
        EXPECT_NEAR (received[1].value, 0.31 + 0.01 * (double) key, 1.0e-6);
        EXPECT_EQ (received[2].type, CLAP_EVENT_PARAM_GESTURE_END);

        for (const auto& event : received)
            EXPECT_EQ (event.parameter, mixId);
    }

    instance.gui().destroy (instance.plugin);
    instance.deactivate();
}
