#pragma once

// Real mouse clicks and key presses on the X server the check runs on (the XTest extension), as a
// user's reach the plug-in's own window embedded in the host's: in a unit of its own, since Xlib's
// macros (KeyPress, None, Bool) clash with the framework's names.
namespace realinput
{
    // False when there is no display or the server has no XTest.
    bool available();

    // A left click at a point of the screen.
    void clickAt (int screenX, int screenY);

    // A press and release of the key with this X keysym name ("Up", "Return").
    void pressKey (const char* keysymName);
} // namespace realinput
