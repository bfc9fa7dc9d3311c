// The LV2 UI binary as a plain C host on an X server where no window manager has ever run (CI
// machines, kiosk set-ups) loads it: dlopen, a window of the host's own made with Xlib, and an X
// error handler that counts. Many such hosts keep Xlib's default handler, which ends the process at
// the first error, so making, showing and closing the UI must raise none. No framework code runs in
// this process besides the UI binary's own copy, as in a real host.
//
// Usage: orvane_lv2_ui_bare_x_tests <path to the UI binary> [gtest options]

#include <lv2/ui/ui.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
    std::string uiBinaryPath;

    constexpr const char* kPluginUri = "https://vantorika.audio/plugins/orvanereverb";
    constexpr int kIdleCalls = 20;

    int errorsSeen = 0;
    std::vector<std::string> errorTexts;

    int countError (Display* display, XErrorEvent* error)
    {
        char text[256] {};
        XGetErrorText (display, error->error_code, text, sizeof (text));
        errorTexts.push_back (std::string (text) + " (request " + std::to_string (error->request_code) + ")");
        ++errorsSeen;
        return 0;
    }

    int resizeRequested (LV2UI_Feature_Handle, int, int)
    {
        return 0;
    }

    void ignoreWrite (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}
} // namespace

TEST (Lv2UiOnABareXServer, OpensShowsAndClosesWithoutASingleXError)
{
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr) << "no X display";
    XSetErrorHandler (countError);

    auto* library = dlopen (uiBinaryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (library, nullptr) << dlerror();
    const auto descriptorOf = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));
    ASSERT_NE (descriptorOf, nullptr);
    const auto* descriptor = descriptorOf (0);
    ASSERT_NE (descriptor, nullptr);
    const auto* idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
    ASSERT_NE (idle, nullptr);

    // Twice: the second time the UI's framework starts again in a process that has run it before.
    for (int opening = 0; opening < 2; ++opening)
    {
        const auto root = DefaultRootWindow (display);
        const auto hostWindow = XCreateSimpleWindow (display, root, 0, 0, 800, 600, 0, 0, 0);
        XMapWindow (display, hostWindow);
        XSync (display, False);

        LV2UI_Resize resize { nullptr, resizeRequested };
        const LV2_Feature parent { LV2_UI__parent, reinterpret_cast<void*> (hostWindow) };
        const LV2_Feature resizeFeature { LV2_UI__resize, &resize };
        const LV2_Feature* features[] { &parent, &resizeFeature, nullptr };

        LV2UI_Widget widget = nullptr;
        auto* handle = descriptor->instantiate (descriptor, kPluginUri, "", ignoreWrite, nullptr, &widget, features);
        ASSERT_NE (handle, nullptr);
        EXPECT_NE (widget, nullptr);

        for (int call = 0; call < kIdleCalls; ++call)
        {
            idle->idle (handle);
            XSync (display, False);
        }

        descriptor->cleanup (handle);
        XDestroyWindow (display, hostWindow);
        XSync (display, False);
    }

    for (const auto& text : errorTexts)
        std::printf ("[ x error  ] %s\n", text.c_str());

    EXPECT_EQ (errorsSeen, 0);

    XCloseDisplay (display);
    // The binary is left loaded, as hosts commonly do: its framework has threads of its own to end.
}

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <path to the LV2 UI binary> [gtest options]\n", argv[0]);
        return 2;
    }

    uiBinaryPath = argv[1];
    return RUN_ALL_TESTS();
}
