#pragma once

#include "RenderLoop.h"
#include "RenderStatus.h"
#include "UnfinishedFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>

//==============================================================================
// The files orvane-render reads and writes, and its two promises about them: the input is never
// overwritten, and an output appears under its name only once it is complete (it is written to a
// hidden temporary file beside it and renamed into place), so a failed or interrupted render
// leaves nothing behind.
namespace render
{
    // True when both name one file: two spellings of a path, a hard link or a symbolic link.
    bool isSameFile (const juce::File& a, const juce::File& b);

    // An output may be written there: not a directory, in a directory that exists, and not an
    // existing file unless force is given. "what" names it in the message ("OUTPUT", "the plot").
    Status checkWritableTarget (const juce::File& file, const juce::String& what, bool force);

    //==============================================================================
    struct OutputFormat
    {
        bool isFlac = false;
        int bitDepth = 32;

        // "32-bit float WAV", "24-bit WAV", "16-bit FLAC".
        juce::String description() const;
    };

    // The format follows the file's extension (.wav, .wave or .flac); requestedBits 0 means the
    // format's default: 32-bit float for WAV, 24 bits for FLAC (which holds no floats).
    Status chooseOutputFormat (const juce::File& file, const juce::String& pathAsGiven, int requestedBits,
                               OutputFormat& format);

    //==============================================================================
    // An input file as it is checked and opened: refused when it is missing, a directory, would be
    // overwritten by the output or the plot (an empty plot file means no plot), cannot be decoded,
    // has more than two channels or no sample rate.
    Status openInputFile (const juce::File& inputFile, const juce::File& outputFile, const juce::File& plotFile,
                          std::unique_ptr<juce::AudioFormatReader>& reader);

    // The decoding and the checks of openInputFile, on any stream of a file's bytes ("name" names
    // it in messages).
    Status openInputStream (std::unique_ptr<juce::InputStream> stream, const juce::String& name,
                            std::unique_ptr<juce::AudioFormatReader>& reader);

    // The decoded format can be rendered: mono or stereo, a sample rate the processor supports
    // (the message names the rate), a length that is not negative. "name" names the input.
    Status checkInputFormat (const juce::AudioFormatReader& reader, const juce::String& name);

    // Reads the file from its start, block by block. Where a reader opened by openInputFile runs
    // out of file before the length its header claims, reading ends with the last real sample
    // instead of going on in made-up silence; the caller sees fewer samples than the claim. A
    // decoder that stops making progress before the end of the file is a read error (-1).
    BlockReader readFromFile (juce::AudioFormatReader& reader);

    //==============================================================================
    // An audio file written beside its target under a hidden name, which replaces the target only
    // in commit(); dropped without commit(), it leaves nothing behind.
    class AudioFileOutput final
    {
    public:
        explicit AudioFileOutput (const juce::File& target);
        ~AudioFileOutput();

        Status open (const OutputFormat& format, double sampleRate, int numChannels);
        bool write (const juce::AudioBuffer<float>& block, int numSamples);

        // Completes the file's headers and moves it into place.
        Status commit();

    private:
        juce::File targetFile;
        juce::TemporaryFile temporary;
        std::unique_ptr<UnfinishedFileStream> fileStream;
        std::unique_ptr<juce::AudioFormatWriter> writer;
        bool committed = false;

        JUCE_DECLARE_NON_COPYABLE (AudioFileOutput)
    };

    // A PNG written the same way: complete under its name, or not there at all.
    bool writePngFile (const juce::Image& image, const juce::File& target);
} // namespace render
