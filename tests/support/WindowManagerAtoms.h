#pragma once

#include <X11/Xlib.h>

namespace testing_helpers
{
    // A desktop's window manager creates these atoms; the framework only looks them up, and on a
    // bare virtual display it would hand the server an atom of 0 for each one missing. Call this
    // before the framework opens the display (from a namespace-scope initialiser, so before main).
    // The connection it returns stays open for the whole run: a virtual server that loses its last
    // client resets, atoms and all. Null when there is no display.
    inline Display* openDisplayWithWindowManagerAtoms()
    {
        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return nullptr;

        const char* names[] { "WM_PROTOCOLS",         "WM_TAKE_FOCUS",
                              "WM_DELETE_WINDOW",     "_NET_WM_PING",
                              "WM_CHANGE_STATE",      "WM_STATE",
                              "_NET_WM_WINDOW_TYPE",  "_NET_WM_STATE",
                              "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE_NORMAL",
                              "_MOTIF_WM_HINTS",      "_NET_FRAME_EXTENTS",
                              "_NET_WORKAREA" };

        for (const auto* name : names)
            XInternAtom (display, name, False);

        XSync (display, False);
        return display;
    }
} // namespace testing_helpers
