#include "RenderFiles.h"
#include "UnfinishedFiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

namespace render
{
    namespace
    {
        // Lets an audio writer own a stream while the file itself stays ours, so that its status can
        // still be checked after the writer has finished the file (headers, FLAC metadata).
        class ForwardingStream final : public juce::OutputStream
        {
        public:
            explicit ForwardingStream (juce::OutputStream& destination) : target (destination) {}

            void flush() override { target.flush(); }
            bool setPosition (juce::int64 position) override { return target.setPosition (position); }
            juce::int64 getPosition() override { return target.getPosition(); }
            bool write (const void* data, size_t numBytes) override { return target.write (data, numBytes); }

        private:
            juce::OutputStream& target;

            JUCE_DECLARE_NON_COPYABLE (ForwardingStream)
        };

        // The one place that creates an audio writer: the raw-stream overload is deprecated in newer
        // framework versions but is the one available in all of them.
        std::unique_ptr<juce::AudioFormatWriter> createWriter (juce::AudioFormat& format,
                                                               std::unique_ptr<juce::OutputStream>& stream,
                                                               double sampleRate, int numChannels, int bitDepth)
        {
            JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
            std::unique_ptr<juce::AudioFormatWriter> writer (
                format.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bitDepth, {}, 0));
            JUCE_END_IGNORE_WARNINGS_GCC_LIKE

            if (writer != nullptr)
                stream.release(); // now owned by the writer

            return writer;
        }

        //==============================================================================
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

        bool isCompressed (const juce::AudioFormatReader& reader)
        {
            return reader.getFormatName().containsIgnoreCase ("flac");
        }

        constexpr int kMinFlacBits = 4, kMaxSampleBits = 32;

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
        // of that last block ends at its last sample that is not zero.
        int lengthWithoutTrailingZeros (const juce::AudioBuffer<float>& block, int numSamples)
        {
            for (int i = numSamples; --i >= 0;)
                for (int channel = 0; channel < block.getNumChannels(); ++channel)
                    if (block.getSample (channel, i) != 0.0f)
                        return i + 1;

            return 0;
        }

        // "44100", "1000000000", "0.5": a rate as a header gives it, without an exponent.
        juce::String rateText (double rate)
        {
            constexpr double largestWholeRate = 1.0e15;

            if (std::abs (rate) < largestWholeRate && rate == std::floor (rate))
                return juce::String ((juce::int64) rate);

            return juce::String (rate);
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

        Status tooManyChannels (const juce::String& name, int numChannels)
        {
            return Status::io (name + " has " + juce::String (numChannels)
                               + " channels; only mono and stereo files can be rendered");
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

        // Walks the chunks of a WAV or AIFF file without reading their contents (any other file
        // passes): the first chunk that claims more bytes than the file holds, other than the
        // audio, refuses the file, as does a WAV format chunk of more than two channels.
        Status checkChunks (juce::InputStream& stream, const juce::String& name)
        {
            constexpr int containerHeaderSize = 12, chunkHeaderSize = 8;
            char header[containerHeaderSize] = {};
            const auto start = stream.getPosition();
            const auto total = stream.getTotalLength();
            const auto layout = stream.read (header, containerHeaderSize) == containerHeaderSize
                                    ? chunkLayoutOf (header)
                                    : std::nullopt;
            Status status;

            for (auto position = start + containerHeaderSize;
                 layout && status.ok() && position + chunkHeaderSize <= total;)
            {
                char chunkHeader[chunkHeaderSize];

                if (! stream.setPosition (position) || stream.read (chunkHeader, chunkHeaderSize) != chunkHeaderSize)
                    break;

                const auto size =
                    (juce::int64) (layout->bigEndian ? juce::ByteOrder::bigEndianInt (chunkHeader + 4)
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

    Status checkWritableTarget (const juce::File& file, const juce::String& what, bool force)
    {
        if (file.isDirectory())
            return Status::io ("cannot write " + what + " " + file.getFullPathName().quoted() + ": it is a directory");

        if (file.exists() && ! force)
            return Status::io (file.getFullPathName().quoted() + " already exists; add --force to replace it");

        if (! file.getParentDirectory().isDirectory())
            return Status::io ("cannot write " + what + " " + file.getFullPathName().quoted() + ": the directory "
                               + file.getParentDirectory().getFullPathName().quoted() + " does not exist");

        return {};
    }

    //==============================================================================
    juce::String OutputFormat::description() const
    {
        if (isFlac)
            return juce::String (bitDepth) + "-bit FLAC";

        return bitDepth == 32 ? juce::String ("32-bit float WAV") : juce::String (bitDepth) + "-bit WAV";
    }

    Status chooseOutputFormat (const juce::File& file, const juce::String& pathAsGiven, int requestedBits,
                               OutputFormat& format)
    {
        const auto extension = file.getFileExtension().toLowerCase();
        format.isFlac = extension == ".flac";

        if (! format.isFlac && extension != ".wav" && extension != ".wave")
            return Status::usage ("OUTPUT must end in .wav or .flac, not " + pathAsGiven.quoted());

        format.bitDepth = requestedBits != 0 ? requestedBits : (format.isFlac ? 24 : 32);

        if (format.isFlac && format.bitDepth == 32)
            return Status::usage ("FLAC holds 16 or 24 bits; use --bits 16 or 24, or a .wav OUTPUT for 32-bit float");

        return {};
    }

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

    //==============================================================================
    AudioFileOutput::AudioFileOutput (const juce::File& target)
        : targetFile (target), temporary (target, juce::TemporaryFile::useHiddenFile)
    {
    }

    AudioFileOutput::~AudioFileOutput()
    {
        // The writer first: it finishes the file through the stream, before the temporary goes.
        writer.reset();
        fileStream.reset();

        if (! committed)
            settleUnfinishedFile (temporary, false);
    }

    Status AudioFileOutput::open (const OutputFormat& format, double sampleRate, int numChannels)
    {
        const auto quoted = targetFile.getFullPathName().quoted();
        fileStream = createUnfinishedFile (temporary.getFile());

        if (! fileStream->openedOk())
            return Status::io ("cannot write " + quoted + ": " + fileStream->getStatus().getErrorMessage());

        std::unique_ptr<juce::OutputStream> stream = std::make_unique<ForwardingStream> (*fileStream);
        juce::WavAudioFormat wavFormat;
        juce::FlacAudioFormat flacFormat;
        writer = createWriter (format.isFlac ? static_cast<juce::AudioFormat&> (flacFormat) : wavFormat, stream,
                               sampleRate, numChannels, format.bitDepth);

        if (writer == nullptr)
            return Status::io ("cannot write " + quoted + " as " + juce::String (format.bitDepth) + "-bit "
                               + (format.isFlac ? "FLAC" : "WAV") + " at " + juce::String (sampleRate) + " Hz");

        return {};
    }

    bool AudioFileOutput::write (const juce::AudioBuffer<float>& block, int numSamples)
    {
        return writer != nullptr && writer->writeFromAudioSampleBuffer (block, 0, numSamples);
    }

    Status AudioFileOutput::commit()
    {
        const auto quoted = targetFile.getFullPathName().quoted();
        writer.reset(); // completes the file's headers
        fileStream->flush();

        if (fileStream->getStatus().failed())
            return Status::io ("cannot write " + quoted + ": " + fileStream->getStatus().getErrorMessage());

        fileStream.reset();
        committed = true;

        if (! settleUnfinishedFile (temporary, true))
            return Status::io ("cannot replace " + quoted);

        return {};
    }

    bool writePngFile (const juce::Image& image, const juce::File& target)
    {
        juce::TemporaryFile temporaryPlot (target, juce::TemporaryFile::useHiddenFile);
        auto written = false;

        {
            const auto plotStream = createUnfinishedFile (temporaryPlot.getFile());
            juce::PNGImageFormat png;
            written = plotStream->openedOk() && png.writeImageToStream (image, *plotStream);
            plotStream->flush();
            written = written && plotStream->getStatus().wasOk();
        }

        return settleUnfinishedFile (temporaryPlot, written);
    }
} // namespace render
