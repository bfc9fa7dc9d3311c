/*
 * Sends synthetic input through the XTest extension on one Xlib connection, opened on the first
 * call and kept for the rest of the process. Callers check available() first; clickAt and pressKey
 * each send a press and a release, then flush so the server gets them at once.
 */
#include "RealInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace realinput
{
    namespace
    {
        // Our own connection, open for the whole run.
        Display* display()
        {
            // A function-local static, so XOpenDisplay runs once; a failed open stays nullptr for
            // every later call.
            static Display* const connection = XOpenDisplay (nullptr);
            return connection;
        }
    } // namespace

    bool available()
    {
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        return display() != nullptr && XTestQueryExtension (display(), &eventBase, &errorBase, &major, &minor) != 0;
    }

    void clickAt (int screenX, int screenY)
    {
        XTestFakeMotionEvent (display(), -1, screenX, screenY, CurrentTime);
        XTestFakeButtonEvent (display(), 1, True, CurrentTime);
        XTestFakeButtonEvent (display(), 1, False, CurrentTime);
        XFlush (display());
    }

    void pressKey (const char* keysymName)
    {
        const auto keycode = XKeysymToKeycode (display(), XStringToKeysym (keysymName));
        XTestFakeKeyEvent (display(), keycode, True, CurrentTime);
        XTestFakeKeyEvent (display(), keycode, False, CurrentTime);
        XFlush (display());
    }
} // namespace realinput
