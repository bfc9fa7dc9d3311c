#pragma once

#include "RenderLoop.h"
#include "RenderStatus.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

//==============================================================================
// The input file as orvane-render opens and reads it: checked before and after it is decoded
// (RenderInputChecks), never overwritten by the render's own files, and read for what it really
// holds rather than what its header claims.
namespace render
{
    // An input file as it is checked and opened: refused when it is missing, a directory, would be
    // overwritten by the output or the plot (an empty plot file means no plot), cannot be decoded,
    // has more than two channels or no sample rate.
    Status openInputFile (const juce::File& inputFile, const juce::File& outputFile, const juce::File& plotFile,
                          std::unique_ptr<juce::AudioFormatReader>& reader);

    // The decoding and the checks of openInputFile, on any stream of a file's bytes ("name" names
    // it in messages).
    Status openInputStream (std::unique_ptr<juce::InputStream> stream, const juce::String& name,
                            std::unique_ptr<juce::AudioFormatReader>& reader);

    // Reads the file from its start, block by block. Where a reader opened by openInputFile runs
    // out of file before the length its header claims, reading ends with the last real sample
    // instead of going on in made-up silence; the caller sees fewer samples than the claim. A
    // decoder that stops making progress before the end of the file is a read error (-1).
    BlockReader readFromFile (juce::AudioFormatReader& reader);
} // namespace render
