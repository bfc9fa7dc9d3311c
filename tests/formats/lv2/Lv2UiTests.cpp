/*
 * Runs the LV2 UI the way a host embeds it. UiHost instantiates it through its descriptor inside a
 * real window, passes callbacks as features, and records what comes back: port writes, touch
 * gestures and the sizes the UI asks for. It also forwards port events, scale changes and idle
 * calls to the UI. The tests check the size of the embedded editor, refusal without a parent
 * window, host values reaching the model without being written back, knob gestures, the ports a
 * preset writes, and how the host's scale and the editor's zoom combine.
 */
#include "Lv2Ui.h"
#include "PluginEditor.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include "WindowManagerAtoms.h" // after the test framework: Xlib defines None and Bool

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <stdexcept>
#include <vector>

// Our LV2 UI as a host embeds it: instantiated through its descriptor inside a window of the
// "host" (a real window on the test's virtual display), talking to the plug-in through ports.
namespace
{
    // Before main, so before the framework opens the display and looks the atoms up.
    const bool windowManagerAtomsCreated = testing_helpers::openDisplayWithWindowManagerAtoms() != nullptr;

    // One call of the write callback: the port and the float written to it.
    struct PortWrite
    {
        uint32_t port;
        float value;
    };

    // One touch callback: grabbed is true at the start of a gesture and false at its end.
    struct Touch
    {
        uint32_t port;
        bool grabbed;
    };

    // resize, touch and uridMap hold this and their own addresses, and features holds pointers to
    // them, so a UiHost has to stay where it was built.
    class UiHost
    {
    public:
        // With a scale, the host passes it as ui:scaleFactor among its options, as HiDPI hosts do.
        explicit UiHost (float scale = 0.0f)
        {
            // Refers to the global so that it is kept and initialised before any host is built.
            juce::ignoreUnused (windowManagerAtomsCreated);
            hostWindow.setSize (800, 600);
            // Put on the desktop so that the window has a native handle to pass as the parent.
            hostWindow.addToDesktop (0);

            features = { { LV2_UI__parent, hostWindow.getWindowHandle() },
                         { LV2_UI__resize, &resize },
                         { LV2_UI__touch, &touch } };

            // The default scale of 0 means no options and no urid:map are offered at all, so the
            // UI sees a plain host.
            if (scale > 0.0f)
            {
                scaleOption = scale;
                // options[1] stays zeroed and ends the list.
                options[0] = { LV2_OPTIONS_INSTANCE,  0,           map (LV2_UI__scaleFactor), sizeof (float),
                               map (LV2_ATOM__Float), &scaleOption };
                features.push_back ({ LV2_URID__map, &uridMap });
                features.push_back ({ LV2_OPTIONS__options, options });
            }

            // Pointers are taken only once every push_back is done, since a later push_back may
            // reallocate features and leave earlier pointers dangling.
            for (auto& feature : features)
                featurePointers.push_back (&feature);

            featurePointers.push_back (nullptr);

            descriptor = orvaneLv2UiDescriptor();
            // this is passed as the controller, so the static write callback can find its UiHost.
            handle = descriptor->instantiate (descriptor, lv2ports::kPluginUri, "", write, this, &widget,
                                              featurePointers.data());
        }

        ~UiHost()
        {
            if (handle != nullptr)
                descriptor->cleanup (handle);
        }

        Lv2UiInstance& ui() { return *static_cast<Lv2UiInstance*> (handle); }

        // Format 0 with a float's size is a plain control value, the only kind the UI accepts.
        void sendPort (uint32_t port, float value) { descriptor->port_event (handle, port, sizeof (value), 0, &value); }

        // What a host does when its scale changes while the UI is open.
        uint32_t setScale (float scale)
        {
            // The options interface is fetched on each call. The zero-filled second entry ends the
            // list, and set returns an LV2 options status.
            const auto* optionsInterface =
                static_cast<const LV2_Options_Interface*> (descriptor->extension_data (LV2_OPTIONS__interface));
            scaleOption = scale;
            const LV2_Options_Option changed[] {
                { LV2_OPTIONS_INSTANCE, 0, map (LV2_UI__scaleFactor), sizeof (float), map (LV2_ATOM__Float),
                  &scaleOption },
                { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
            };
            return optionsInterface->set (handle, changed);
        }

        int idle()
        {
            const auto* idleInterface =
                static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
            return idleInterface->idle (handle);
        }

        // Counts Slider children of the editor in child order, so slot 0 is the first slider
        // found. It throws when there are fewer sliders than the slot asks for.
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
            // An ASSERT failing here returns only from this callback: the write is not recorded
            // and the test goes on.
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
        LV2_URID map (const char* uri) { return uridMap.map (uridMap.handle, uri); }

        std::map<std::string, LV2_URID> urids;
        // IDs are handed out from 1 upward, in the order URIs are first seen: the first URI gets
        // 1, the second 2. emplace returns the existing ID for a URI seen before, and 0 is never
        // used.
        LV2_URID_Map uridMap { &urids, [] (LV2_URID_Map_Handle table, const char* uri)
        {
            auto& known = *static_cast<std::map<std::string, LV2_URID>*> (table);
            return known.emplace (uri, (LV2_URID) known.size() + 1).first->second;
        } };
        float scaleOption = 1.0f;
        LV2_Options_Option options[2] {};
        std::vector<LV2_Feature> features;
        std::vector<const LV2_Feature*> featurePointers;
        const LV2UI_Descriptor* descriptor = nullptr;
    };

    // The mix is the fifth parameter, and its port comes from the same mapping the plugin uses.
    constexpr int kMixSlot = 4;
    const uint32_t kMixPort = lv2ports::portOfParameter (kMixSlot);
} // namespace

TEST (Lv2Ui, EmbedsTheEditorInTheHostsWindowAtItsSize)
{
    UiHost host;
    ASSERT_NE (host.handle, nullptr);
    EXPECT_NE (host.widget, nullptr);
    EXPECT_EQ (host.widget, host.ui().getWidget());
    EXPECT_EQ (host.ui().getEditor()->getPeer()->getNativeHandle(), host.widget);
    EXPECT_TRUE (host.ui().getEditor()->isShowing());
    // Unscaled, the UI asks the host for the editor's design size of 760 by 490.
    EXPECT_EQ (host.requestedWidth, 760);
    EXPECT_EQ (host.requestedHeight, 490);
    EXPECT_EQ (host.idle(), 0);
}

TEST (Lv2Ui, RefusesToOpenWithoutAWindowToEmbedIn)
{
    LV2UI_Widget widget = nullptr;
    const LV2_Feature* none[] { nullptr };
    const auto* descriptor = orvaneLv2UiDescriptor();
    // Without a parent-window feature, instantiate must return null rather than open a UI.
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
    // Values from the host must not be echoed back as writes.
    EXPECT_TRUE (host.writes.empty());

    // The level outputs reach the editor's model, where its meters read them.
    host.sendPort (lv2ports::kFirstLevel, 0.5f);
    host.sendPort (lv2ports::kFirstLevel + 1, 0.25f);
    EXPECT_EQ (host.ui().getModel().outputLevelLeft.load(), 0.5f);
    EXPECT_EQ (host.ui().getModel().outputLevelRight.load(), 0.25f);

    // Anything but a float, and a NaN, is ignored.
    const double wide = 0.1;
    // A value eight bytes wide is not a float, so it is ignored, and so is the NaN after it; the
    // mix stays at 0.7.
    orvaneLv2UiDescriptor()->port_event (host.handle, kMixPort, sizeof (wide), 0, &wide);
    host.sendPort (kMixPort, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (host.ui().getModel().parameters.getRawParameterValue (ParamIds::mix)->load(), 0.7f);
}

TEST (Lv2Ui, TurningAKnobWritesItsPortInsideATouchGesture)
{
    UiHost host;
    auto& mix = *host.ui().getModel().parameters.getParameter (ParamIds::mix);

    // The slider change falls inside a begin/end gesture, so the host sees a grab, then the write,
    // then a release.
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

    // Sorting and removing duplicates keeps each written port once, whatever the order or number
    // of writes.
    std::sort (ports.begin(), ports.end());
    ports.erase (std::unique (ports.begin(), ports.end()), ports.end());
    // Ports 4 to 8 carry the five continuous parameters.
    EXPECT_EQ (ports, (std::vector<uint32_t> { 4, 5, 6, 7, 8 }));
}

// A HiDPI host's scale, given at the start and changed later, and the editor's own zoom on top of
// it: the whole editor is drawn at that scale, and the host is asked for the scaled size.
TEST (Lv2Ui, FollowsTheHostsScaleAndTheEditorsZoom)
{
    struct Case
    {
        float scale;
        int width, height;
    };

    // The requested size is 760 by 490 times the scale: 1.5 gives 1140 by 735, and 2 gives 1520 by
    // 980.
    for (const auto& [scale, width, height] : { Case { 1.5f, 1140, 735 }, Case { 2.0f, 1520, 980 } })
    {
        UiHost host (scale);
        ASSERT_NE (host.handle, nullptr);
        EXPECT_EQ (host.requestedWidth, width) << scale;
        EXPECT_EQ (host.requestedHeight, height) << scale;
        // The layout keeps its design width, and a transform whose scale factor equals the host's
        // scale does the enlarging.
        EXPECT_EQ (host.ui().getEditor()->getWidth(), 760); // the design, drawn larger
        EXPECT_FLOAT_EQ (host.ui().getEditor()->getTransform().mat00, scale);
    }

    UiHost host (2.0f);
    // Changing the scale back to 1 while the UI is open asks for the unscaled size again.
    EXPECT_EQ (host.setScale (1.0f), (uint32_t) LV2_OPTIONS_SUCCESS);
    EXPECT_EQ (host.requestedWidth, 760);
    EXPECT_EQ (host.requestedHeight, 490);

    // Nonsense from the host changes nothing.
    EXPECT_NE (host.setScale (0.0f), (uint32_t) LV2_OPTIONS_SUCCESS);
    EXPECT_NE (host.setScale (std::numeric_limits<float>::quiet_NaN()), (uint32_t) LV2_OPTIONS_SUCCESS);
    EXPECT_EQ (host.requestedWidth, 760);

    auto& editor = dynamic_cast<AudioPluginAudioProcessorEditor&> (*host.ui().getEditor());
    // At a host scale of 1, a zoom of 150 percent gives 760 × 1.5 = 1140 and 490 × 1.5 = 735.
    editor.setZoomPercent (150);
    EXPECT_EQ (host.requestedWidth, 1140);
    EXPECT_EQ (host.requestedHeight, 735);
    editor.setZoomPercent (100);
    EXPECT_EQ (host.requestedWidth, 760);
}
