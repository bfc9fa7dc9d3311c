#include "RenderFiles.h"

#include <filesystem>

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

        juce::AudioFormatManager formats;
        formats.registerFormat (new juce::WavAudioFormat(), true);
        formats.registerFormat (new juce::AiffAudioFormat(), false);
        formats.registerFormat (new juce::FlacAudioFormat(), false);
        reader.reset (formats.createReaderFor (inputFile));
        const auto quoted = inputFile.getFullPathName().quoted();

        if (reader == nullptr)
            return Status::io ("cannot read " + quoted + ": not a WAV, AIFF or FLAC file this tool can decode");

        if (reader->numChannels < 1 || reader->numChannels > 2)
            return Status::io (quoted + " has " + juce::String (reader->numChannels)
                               + " channels; only mono and stereo files can be rendered");

        if (! (reader->sampleRate > 0.0))
            return Status::io (quoted + " has no valid sample rate");

        return {};
    }

    BlockReader readFromFile (juce::AudioFormatReader& reader)
    {
        return [&reader, readPosition = (juce::int64) 0] (juce::AudioBuffer<float>& block, int maxSamples) mutable
        {
            const auto count = (int) juce::jmin ((juce::int64) maxSamples, reader.lengthInSamples - readPosition);

            if (count <= 0)
                return 0;

            if (! reader.read (&block, 0, count, readPosition, true, true))
                return -1;

            readPosition += count;
            return count;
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
    }

    Status AudioFileOutput::open (const OutputFormat& format, double sampleRate, int numChannels)
    {
        const auto quoted = targetFile.getFullPathName().quoted();
        fileStream = std::make_unique<juce::FileOutputStream> (temporary.getFile());

        if (fileStream->failedToOpen())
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

        if (! temporary.overwriteTargetFileWithTemporary())
            return Status::io ("cannot replace " + quoted);

        return {};
    }

    bool writePngFile (const juce::Image& image, const juce::File& target)
    {
        juce::TemporaryFile temporaryPlot (target, juce::TemporaryFile::useHiddenFile);
        auto written = false;

        {
            juce::FileOutputStream plotStream (temporaryPlot.getFile());
            juce::PNGImageFormat png;
            written = plotStream.openedOk() && png.writeImageToStream (image, plotStream);
            plotStream.flush();
            written = written && plotStream.getStatus().wasOk();
        }

        return written && temporaryPlot.overwriteTargetFileWithTemporary();
    }
} // namespace render
