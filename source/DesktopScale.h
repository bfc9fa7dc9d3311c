#pragma once

#include <juce_graphics/juce_graphics.h>

//==============================================================================
// The scale the user's desktop asks windows to be drawn at: 2 on a desktop set to 200 %, 1.5 at
// 150 %, 1 where the desktop says nothing or says something no desktop means (see EditorScale.h).
// On Linux it comes from the desktop's XSETTINGS (the window scaling factor GNOME-like desktops
// set, else their font DPI over 96); other systems scale windows themselves and give 1.
float desktopScaleFactor();

// The part of the screen a window manager leaves to windows (_NET_WORKAREA on the root window), in
// physical pixels; empty where no window manager publishes one, or on other systems.
juce::Rectangle<int> desktopWorkArea();

// Creates the atoms a window manager defines (WM_STATE among them) where none has run yet, as on
// kiosk set-ups and CI machines. The framework only looks them up, and asks the server for
// properties named by the atom 0 for each one missing: an X error each time, which ends a host
// that keeps Xlib's default error handler. Must run before the framework first opens the display.
void createWindowManagerAtoms();
