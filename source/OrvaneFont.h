#pragma once

#include <juce_graphics/juce_graphics.h>

//==============================================================================
// Every font of the product is made here (the editor's and the render tool's plots), in DejaVu Sans
// built into the binary: the layout's text widths are fixed, and the framework's own default
// sans-serif differs from machine to machine (on Linux it takes Verdana or Liberation Sans before
// DejaVu Sans when they are installed). JUCE 8 builds fonts from FontOptions; JUCE 7 has no
// FontOptions. This is the one place that knows the difference.
juce::Font makeOrvaneFont (float height, bool bold = false);

// Makes the built-in typeface the framework's default sans-serif for the whole process, so that
// text the framework draws with its own fonts (menu headings, the Standalone's windows) matches
// ours. Called by everything that shows a window; safe to call again.
void useOrvaneTypefaceAsDefault();
