#include "Lv2Ui.h"
#include "PluginEditor.h"

#include <gtest/gtest.h>

#include <lv2/urid/urid.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

// Our LV2 UI as a host embeds it: instantiated through its descriptor inside a window of the
// "host" (a real window on the test's virtual display), talking to the plug-in through ports.
namespace
{
    // A desktop's window manager creates these atoms; the framework only looks them up, and on a
    // bare virtual display it would hand the server an atom of 0 for each one missing.
    // Done before main, so before the framework opens the display and looks the atoms up.
    const bool windowManagerAtomsCreated = []
    {
        const char* names[] { "WM_PROTOCOLS",         "WM_TAKE_FOCUS",
                              "WM_DELETE_WINDOW",     "_NET_WM_PING",
                              "WM_CHANGE_STATE",      "WM_STATE",
                              "_NET_WM_WINDOW_TYPE",  "_NET_WM_STATE",
                              "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE_NORMAL",
                              "_MOTIF_WM_HINTS",      "_NET_FRAME_EXTENTS",
                              "_NET_WORKAREA" };

        if (auto* display = XOpenDisplay (nullptr))
        {
            for (const auto* name : names)
                XInternAtom (display, name, False);

            // Kept open: a virtual server that loses its last client resets, atoms and all.
            XSync (display, False);
            return true;
        }

        return false;
    }();

    struct PortWrite
    {
        uint32_t port;
        float value;
    };

    struct Touch
    {
        uint32_t port;
        bool grabbed;
    };

    class UiHost
    {
    public:
        UiHost()
        {
            juce::ignoreUnused (windowManagerAtomsCreated);
            hostWindow.setSize (800, 600);
            hostWindow.addToDesktop (0);

            features = { { LV2_UI__parent, hostWindow.getWindowHandle() },
                         { LV2_UI__resize, &resize },
                         { LV2_UI__touch, &touch } };

            for (auto& feature : features)
                featurePointers.push_back (&feature);

            featurePointers.push_back (nullptr);

            descriptor = orvaneLv2UiDescriptor();
            handle = descriptor->instantiate (descriptor, lv2ports::kPluginUri, "", write, this, &widget,
                                              featurePointers.data());
        }

        ~UiHost()
        {
            if (handle != nullptr)
                descriptor->cleanup (handle);
        }

        Lv2UiInstance& ui() { return *static_cast<Lv2UiInstance*> (handle); }

        void sendPort (uint32_t port, float value) { descriptor->port_event (handle, port, sizeof (value), 0, &value); }

        int idle()
        {
            const auto* idleInterface =
                static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
            return idleInterface->idle (handle);
        }

        juce::Slider& slider (int slot)
        {
            int found = 0;

            for (auto* child : ui().getEditor()->getChildren())
                if (auto* slider = dynamic_cast<juce::Slider*> (child); slider != nullptr && found++ == slot)
                    return *slider;

            throw std::logic_error ("no such slider");
        }

        std::vector<PortWrite> writes;
        std::vector<Touch> touches;
        int requestedWidth = 0, requestedHeight = 0;
        LV2UI_Widget widget = nullptr;
        LV2UI_Handle handle = nullptr;

    private:
        static void write (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t format,
                           const void* buffer)
        {
            ASSERT_EQ (size, sizeof (float));
            ASSERT_EQ (format, 0u);
            static_cast<UiHost*> (controller)->writes.push_back ({ port, *static_cast<const float*> (buffer) });
        }

        juce::Component hostWindow;
        LV2UI_Resize resize { this, [] (LV2UI_Feature_Handle host, int width, int height)
                              {
            static_cast<UiHost*> (host)->requestedWidth = width;
            static_cast<UiHost*> (host)->requestedHeight = height;
            return 0;
                             } };
        LV2UI_Touch touch { this, [] (LV2UI_Feature_Handle host, uint32_t port, bool grabbed)
                            {
            static_cast<UiHost*> (host)->touches.push_back ({ port, grabbed });
                           } };
        std::vector<LV2_Feature> features;
        std::vector<const LV2_Feature*> featurePointers;
        const LV2UI_Descriptor* descriptor = nullptr;
    };

    constexpr int kMixSlot = 4;
    const uint32_t kMixPort = lv2ports::portOfParameter (kMixSlot);
} // namespace

TEST (Lv2Ui, EmbedsTheEditorInTheHostsWindowAtItsSize)
{
    UiHost host;
    ASSERT_NE (host.handle, nullptr);
    EXPECT_NE (host.widget, nullptr);
    EXPECT_EQ (host.widget, host.ui().getEditor()->getWindowHandle());
    EXPECT_TRUE (host.ui().getEditor()->isOnDesktop());
    EXPECT_EQ (host.requestedWidth, 760);
    EXPECT_EQ (host.requestedHeight, 490);
    EXPECT_EQ (host.idle(), 0);
}

TEST (Lv2Ui, RefusesToOpenWithoutAWindowToEmbedIn)
{
    LV2UI_Widget widget = nullptr;
    const LV2_Feature* none[] { nullptr };
    const auto* descriptor = orvaneLv2UiDescriptor();
    EXPECT_EQ (descriptor->instantiate (descriptor, lv2ports::kPluginUri, "", nullptr, nullptr, &widget, none),
               nullptr);
}

TEST (Lv2Ui, HostValuesMoveTheKnobsWithoutBeingWrittenBack)
{
    UiHost host;
    host.sendPort (kMixPort, 0.7f);
    host.sendPort (lv2ports::portOfParameter (7), 1.0f); // mono
    host.idle();

    EXPECT_FLOAT_EQ (host.ui().getModel().parameters.getRawParameterValue (ParamIds::mix)->load(), 0.7f);
    EXPECT_EQ (host.ui().getModel().parameters.getRawParameterValue (ParamIds::mono)->load(), 1.0f);
    EXPECT_FLOAT_EQ ((float) host.slider (kMixSlot).getValue(), 0.7f);
    EXPECT_TRUE (host.writes.empty());

    // The level outputs reach the editor's model, where its meters read them.
    host.sendPort (lv2ports::kFirstLevel, 0.5f);
    host.sendPort (lv2ports::kFirstLevel + 1, 0.25f);
    EXPECT_EQ (host.ui().getModel().outputLevelLeft.load(), 0.5f);
    EXPECT_EQ (host.ui().getModel().outputLevelRight.load(), 0.25f);

    // Anything but a float, and a NaN, is ignored.
    const double wide = 0.1;
    orvaneLv2UiDescriptor()->port_event (host.handle, kMixPort, sizeof (wide), 0, &wide);
    host.sendPort (kMixPort, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (host.ui().getModel().parameters.getRawParameterValue (ParamIds::mix)->load(), 0.7f);
}

TEST (Lv2Ui, TurningAKnobWritesItsPortInsideATouchGesture)
{
    UiHost host;
    auto& mix = *host.ui().getModel().parameters.getParameter (ParamIds::mix);

    mix.beginChangeGesture();
    host.slider (kMixSlot).setValue (0.2, juce::sendNotificationSync);
    mix.endChangeGesture();

    ASSERT_FALSE (host.writes.empty());
    EXPECT_EQ (host.writes.back().port, kMixPort);
    EXPECT_FLOAT_EQ (host.writes.back().value, 0.2f);

    ASSERT_EQ (host.touches.size(), 2u);
    EXPECT_EQ (host.touches[0].port, kMixPort);
    EXPECT_TRUE (host.touches[0].grabbed);
    EXPECT_FALSE (host.touches[1].grabbed);
}

TEST (Lv2Ui, APresetFromTheEditorWritesTheFiveContinuousPortsOnly)
{
    UiHost host;
    auto* editor = dynamic_cast<AudioPluginAudioProcessorEditor*> (host.ui().getEditor());
    ASSERT_NE (editor, nullptr);

    editor->applyPreset (2 + 3); // the fourth preset, Hall

    std::vector<uint32_t> ports;

    for (const auto& write : host.writes)
        ports.push_back (write.port);

    std::sort (ports.begin(), ports.end());
    ports.erase (std::unique (ports.begin(), ports.end()), ports.end());
    EXPECT_EQ (ports, (std::vector<uint32_t> { 4, 5, 6, 7, 8 }));
}
