#include "RenderInput.h"

#include "RenderInputChecks.h"

#include <functional>

namespace render
{
    namespace
    {
        // The input file as the decoder reads it, noting where the file's bytes ran out: a header
        // can claim hours of audio in a file that holds a fraction of a second (what a recorder
        // that crashed leaves behind), and the framework's readers then make up the rest as silence.
        class WatchedInputStream final : public juce::InputStream
        {
        public:
            explicit WatchedInputStream (std::unique_ptr<juce::InputStream> source) : stream (std::move (source)) {}

            juce::int64 getTotalLength() override { return stream->getTotalLength(); }
            bool isExhausted() override
            {
                // A decoder asks this before it reads more, and stops when the answer is yes.
                const auto exhausted = stream->isExhausted();
                readNothing = readNothing || exhausted;
                return exhausted;
            }
            juce::int64 getPosition() override { return stream->getPosition(); }
            bool setPosition (juce::int64 position) override
            {
                moved = moved || position != stream->getPosition();
                return stream->setPosition (position);
            }

            int read (void* destination, int maxBytes) override
            {
                const auto numRead = stream->read (destination, maxBytes);
                readShort = readShort || (maxBytes > 0 && numRead < maxBytes);
                readNothing = readNothing || (maxBytes > 0 && numRead <= 0);
                return numRead;
            }

            // A read that came back short: the decoder asked for bytes past the end of the file.
            bool readShort = false;
            // A read that came back empty, or the question whether the file is exhausted answered
            // yes: the decoder had used every byte and wanted more.
            bool readNothing = false;
            // The decoder went back or jumped ahead in the file.
            bool moved = false;

        private:
            std::unique_ptr<juce::InputStream> stream;

            JUCE_DECLARE_NON_COPYABLE (WatchedInputStream)
        };

        // Uncompressed formats read exactly the bytes of the samples asked for, so the first short
        // read is where the audio stops. A compressed decoder reads ahead in large pieces and comes
        // up short at the end of every file; it has run out only once a read brings nothing.
        bool hasRunDry (juce::AudioFormatReader& reader, const WatchedInputStream& stream)
        {
            return isCompressed (reader) ? stream.readNothing : stream.readShort;
        }

        // Read from start to end, a compressed decoder only ever moves forward through the file. The
        // framework's decoder seeks only when it failed to deliver the next frame before the end
        // of the file (damaged data it cannot get past), and from then on it makes up silence for
        // every block without getting any further.
        bool hasStalled (juce::AudioFormatReader& reader, const WatchedInputStream& stream)
        {
            return isCompressed (reader) && stream.moved && ! stream.readNothing;
        }

        // The framework's readers fill whatever the file could not supply with zeros: the real audio
        // of that last block ends at its last sample that is not zero. Exactly zero, since only
        // the reader's padding is to be cut; a quiet sample of the file is still audio.
        int lengthWithoutTrailingZeros (const juce::AudioBuffer<float>& block, int numSamples)
        {
            for (int i = numSamples; --i >= 0;)
                for (int channel = 0; channel < block.getNumChannels(); ++channel)
                    if (! std::equal_to<float>() (block.getSample (channel, i), 0.0f))
                        return i + 1;

            return 0;
        }
    } // namespace

    //==============================================================================
    Status openInputFile (const juce::File& inputFile, const juce::File& outputFile, const juce::File& plotFile,
                          std::unique_ptr<juce::AudioFormatReader>& reader)
    {
        if (const auto status = checkReadableFile (inputFile); ! status.ok())
            return status;

        if (const auto status = checkInputIsKept (inputFile, outputFile, plotFile); ! status.ok())
            return status;

        const auto quoted = inputFile.getFullPathName().quoted();
        auto stream = std::make_unique<juce::FileInputStream> (inputFile);

        if (stream->failedToOpen())
            return Status::io ("cannot read " + quoted + ": " + stream->getStatus().getErrorMessage());

        return openInputStream (std::move (stream), quoted, reader);
    }

    Status openInputStream (std::unique_ptr<juce::InputStream> stream, const juce::String& name,
                            std::unique_ptr<juce::AudioFormatReader>& reader)
    {
        if (const auto status = checkChunks (*stream, name); ! status.ok())
            return status;

        juce::AudioFormatManager formats;
        formats.registerFormat (new juce::WavAudioFormat(), true);
        formats.registerFormat (new juce::AiffAudioFormat(), false);
        formats.registerFormat (new juce::FlacAudioFormat(), false);
        reader.reset (formats.createReaderFor (std::make_unique<WatchedInputStream> (std::move (stream))));

        if (reader == nullptr)
            return Status::io ("cannot read " + name + ": not a WAV, AIFF or FLAC file this tool can decode");

        return checkInputFormat (*reader, name);
    }

    BlockReader readFromFile (juce::AudioFormatReader& reader)
    {
        auto* watched = dynamic_cast<WatchedInputStream*> (reader.input);

        // Whatever opening the file read (a decoder may scan it to its end for its length) is past.
        if (watched != nullptr)
            watched->readShort = watched->readNothing = watched->moved = false;

        // The length the file claimed when it was opened and checked: the framework's FLAC reader
        // can change its length in the middle of decoding a damaged stream (found by fuzzing), and
        // the render never goes past what the file claimed.
        const auto claimedLength = reader.lengthInSamples;

        return [&reader, watched, claimedLength, readPosition = (juce::int64) 0,
                ranDry = false] (juce::AudioBuffer<float>& block, int maxSamples) mutable
        {
            const auto count = ranDry ? 0 : (int) juce::jmin ((juce::int64) maxSamples, claimedLength - readPosition);

            if (count <= 0)
                return 0;

            if (! reader.read (&block, 0, count, readPosition, true, true))
                return -1;

            readPosition += count;

            if (watched == nullptr)
                return count;

            if (hasStalled (reader, *watched))
                return -1;

            if (! hasRunDry (reader, *watched))
                return count;

            ranDry = true;
            return lengthWithoutTrailingZeros (block, count);
        };
    }
} // namespace render
