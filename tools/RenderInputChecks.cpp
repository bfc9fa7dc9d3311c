#include "RenderInputChecks.h"

#include "PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

namespace render
{
    namespace
    {
        constexpr int kMinFlacBits = 4, kMaxSampleBits = 32;

        // "44100", "1000000000", "0.5": a rate as a header gives it, without an exponent.
        juce::String rateText (double rate)
        {
            constexpr double largestWholeRate = 1.0e15;

            // Exactly whole (std::equal_to: no tolerance meant): a header's integer rate converts to
            // a double without loss, so any fraction is the header's own and is shown.
            if (std::abs (rate) < largestWholeRate && std::equal_to<double>() (rate, std::floor (rate)))
                return juce::String ((juce::int64) rate);

            return juce::String (rate);
        }

        Status tooManyChannels (const juce::String& name, int numChannels)
        {
            return Status::io (name + " has " + juce::String (numChannels)
                               + " channels; only mono and stereo files can be rendered");
        }

        //==============================================================================
        // The framework's WAV and AIFF readers take every chunk's size from its header and set
        // aside that much memory before reading it, so a few damaged bytes can ask for gigabytes
        // (and a cue list of that size takes minutes to parse). Every chunk before the audio must
        // therefore fit in the file; the audio chunk itself may claim more than the file holds (a
        // recording cut short), and what follows it is read only when it does fit.
        struct ChunkLayout
        {
            bool bigEndian;
            const char* audioChunk;
        };

        std::optional<ChunkLayout> chunkLayoutOf (const char* header)
        {
            if (std::memcmp (header, "RIFF", 4) == 0 || std::memcmp (header, "RF64", 4) == 0)
                return ChunkLayout { false, "data" };

            if (std::memcmp (header, "FORM", 4) == 0)
                return ChunkLayout { true, "SSND" };

            return std::nullopt;
        }

        // The framework's WAV reader gives each channel beyond the named speakers a number of its
        // own, which past a few hundred channels is no longer a value of its type.
        Status checkFormatChunk (juce::InputStream& stream, const juce::String& name)
        {
            constexpr int channelCountOffset = 2;
            char fields[4];

            if (stream.read (fields, (int) sizeof (fields)) != (int) sizeof (fields))
                return {};

            const auto numChannels = (int) juce::ByteOrder::littleEndianShort (fields + channelCountOffset);
            return numChannels > 2 ? tooManyChannels (name, numChannels) : Status();
        }
    } // namespace

    //==============================================================================
    bool isSameFile (const juce::File& a, const juce::File& b)
    {
        namespace fs = std::filesystem;
        std::error_code error;
        const fs::path pathA (a.getFullPathName().toStdString());
        const fs::path pathB (b.getFullPathName().toStdString());

        if (fs::exists (pathA, error) && fs::exists (pathB, error))
            return fs::equivalent (pathA, pathB, error);

        return fs::weakly_canonical (pathA, error) == fs::weakly_canonical (pathB, error);
    }

    Status checkReadableFile (const juce::File& file)
    {
        const auto quoted = file.getFullPathName().quoted();

        if (file.isDirectory())
            return Status::io ("cannot read " + quoted + ": it is a directory");

        if (! file.existsAsFile())
            return Status::io ("cannot read " + quoted + ": no such file");

        return {};
    }

    Status checkInputIsKept (const juce::File& inputFile, const juce::File& outputFile, const juce::File& plotFile)
    {
        const auto quoted = inputFile.getFullPathName().quoted();

        if (isSameFile (inputFile, outputFile))
            return Status::io ("OUTPUT is the input file " + quoted + "; refusing to overwrite the input");

        if (plotFile != juce::File() && isSameFile (inputFile, plotFile))
            return Status::io ("the plot would overwrite the input file " + quoted);

        return {};
    }

    //==============================================================================
    // The first chunk that claims more bytes than the file holds, other than the audio, refuses
    // the file, as does a WAV format chunk of more than two channels.
    Status checkChunks (juce::InputStream& stream, const juce::String& name)
    {
        constexpr int containerHeaderSize = 12, chunkHeaderSize = 8;
        char header[containerHeaderSize] = {};
        const auto start = stream.getPosition();
        const auto total = stream.getTotalLength();
        const auto layout =
            stream.read (header, containerHeaderSize) == containerHeaderSize ? chunkLayoutOf (header) : std::nullopt;
        Status status;

        for (auto position = start + containerHeaderSize; layout && status.ok() && position + chunkHeaderSize <= total;)
        {
            char chunkHeader[chunkHeaderSize];

            if (! stream.setPosition (position) || stream.read (chunkHeader, chunkHeaderSize) != chunkHeaderSize)
                break;

            const auto size = (juce::int64) (layout->bigEndian ? juce::ByteOrder::bigEndianInt (chunkHeader + 4)
                                                               : juce::ByteOrder::littleEndianInt (chunkHeader + 4));

            // A writer may leave out the pad byte after an odd-sized last chunk.
            if (position + chunkHeaderSize + size > total)
            {
                const auto isPrintable =
                    std::all_of (chunkHeader, chunkHeader + 4, [] (char c) { return c >= ' ' && c <= '~'; });
                const auto chunk = isPrintable ? juce::String (chunkHeader, 4).quoted() + " chunk"
                                               : "chunk at byte " + juce::String (position);

                if (std::memcmp (chunkHeader, layout->audioChunk, 4) != 0)
                    status = Status::io ("cannot read " + name + ": its " + chunk
                                         + " claims more bytes than the file holds (the file is damaged)");

                break;
            }

            if (! layout->bigEndian && std::memcmp (chunkHeader, "fmt ", 4) == 0)
                status = checkFormatChunk (stream, name);

            position += chunkHeaderSize + size + (size & 1);
        }

        stream.setPosition (start);
        return status;
    }

    Status checkInputFormat (const juce::AudioFormatReader& reader, const juce::String& name)
    {
        if (reader.numChannels < 1 || reader.numChannels > 2)
            return tooManyChannels (name, (int) reader.numChannels);

        // The framework's WAV and AIFF readers convert 8, 16, 24 and 32-bit samples; given any other
        // size they convert nothing, and one of more than a few hundred bits a frame makes them
        // loop for ever. A FLAC decoder delivers every size from 4 to 32 bits.
        const auto bits = (int) reader.bitsPerSample;
        const auto bitsSupported = isCompressed (reader) ? (bits >= kMinFlacBits && bits <= kMaxSampleBits)
                                                         : (bits == 8 || bits == 16 || bits == 24 || bits == 32);

        if (! bitsSupported)
            return Status::io (name + " holds samples of " + juce::String (bits)
                               + " bits, which this tool cannot decode");

        if (! AudioPluginAudioProcessor::isSupportedSampleRate (reader.sampleRate))
            return Status::io (name + " has a sample rate of " + rateText (reader.sampleRate)
                               + " Hz; the reverb runs at " + juce::String (AudioPluginAudioProcessor::minSampleRate)
                               + " to " + juce::String (AudioPluginAudioProcessor::maxSampleRate) + " Hz");

        if (reader.lengthInSamples < 0)
            return Status::io (name + " claims a negative length");

        return {};
    }

    bool isCompressed (const juce::AudioFormatReader& reader)
    {
        return reader.getFormatName().containsIgnoreCase ("flac");
    }
} // namespace render
