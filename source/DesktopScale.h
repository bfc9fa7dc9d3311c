#pragma once

//==============================================================================
// The scale the user's desktop asks windows to be drawn at: 2 on a desktop set to 200 %, 1.5 at
// 150 %, 1 where the desktop says nothing. On Linux it comes from the desktop's XSETTINGS (the
// window scaling factor GNOME-like desktops set, else their font DPI over 96); other systems
// scale windows themselves and give 1.
float desktopScaleFactor();
