#pragma once

#include <juce_graphics/juce_graphics.h>

//==============================================================================
// Every font of the product is made here (the editor's and the render tool's plots), in the
// default sans-serif typeface. JUCE 8 builds fonts from FontOptions; JUCE 7 has no FontOptions, and
// its Font (height) gives the same pixel size. This is the one place that knows the difference.
juce::Font makeOrvaneFont (float height, bool bold = false);
