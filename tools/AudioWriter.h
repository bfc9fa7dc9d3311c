#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

//==============================================================================
// The one place that creates an audio writer, for the render tool and its tests alike: the
// framework's way of handing a writer its stream changes between versions (the raw-pointer call
// is deprecated in newer ones), and a change of version should touch this unit only.
namespace render
{
    // A writer of the format onto the stream, with no metadata. When it is made it owns the
    // stream and the pointer is left empty; when the format refuses the settings it returns null
    // and the stream stays with the caller.
    std::unique_ptr<juce::AudioFormatWriter> createAudioWriter (juce::AudioFormat& format,
                                                                std::unique_ptr<juce::OutputStream>& stream,
                                                                double sampleRate, int numChannels, int bitDepth);
} // namespace render
