#pragma once

#include "RenderStatus.h"
#include "UnfinishedFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>

//==============================================================================
// The files orvane-render writes, and its promise about them: an output appears under its name
// only once it is complete (it is written to a hidden temporary file beside it, listed with the
// unfinished files, and renamed into place), so a failed or interrupted render leaves nothing
// behind.
namespace render
{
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
