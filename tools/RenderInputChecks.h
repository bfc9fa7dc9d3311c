#pragma once

#include "RenderStatus.h"

#include <juce_audio_formats/juce_audio_formats.h>

//==============================================================================
// The checks every input file passes, since each comes from the user and may be damaged: the
// framework's readers trust what a header says, so a few wrong bytes can make them set aside
// gigabytes, loop for ever or number channels past their type. A file is checked as a path (it
// exists and is never overwritten), as chunks before it is decoded, and as a format after.
namespace render
{
    // True when both name one file: two spellings of a path, a hard link or a symbolic link.
    bool isSameFile (const juce::File& a, const juce::File& b);

    // The input exists and is a file, not a directory.
    Status checkReadableFile (const juce::File& file);

    // Neither the output nor the plot (an empty plot file means no plot) would overwrite the input.
    Status checkInputIsKept (const juce::File& inputFile, const juce::File& outputFile, const juce::File& plotFile);

    // Before decoding: walks the chunks of a WAV or AIFF file without reading their contents (any
    // other file passes), and leaves the stream where it found it. "name" names the input.
    Status checkChunks (juce::InputStream& stream, const juce::String& name);

    // After decoding: the format can be rendered: mono or stereo, a sample size the reader
    // converts, a sample rate the processor supports (the message names the rate), a length that
    // is not negative.
    Status checkInputFormat (const juce::AudioFormatReader& reader, const juce::String& name);

    // The reader decodes a compressed format (FLAC), whose decoder reads ahead in large pieces.
    bool isCompressed (const juce::AudioFormatReader& reader);
} // namespace render
