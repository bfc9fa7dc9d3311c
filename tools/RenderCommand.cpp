/*
 * Drives one run of the render command: runCommandLine parses the arguments, answers --help and
 * --list-presets itself, and otherwise builds a RenderJob whose prepare, render and report steps
 * run in that order, each returning a Status that ends the chain at the first failure. prepare
 * resolves parameter settings, the output format, the input (a file reader or a synthesised
 * buffer) and both targets before anything is written. render streams the input through the
 * processor into the output while a ProgressBar redraws on stderr and an Analysis gathers levels.
 * report measures the decay, writes the optional plot and prints the summary line, and fail turns
 * a failed Status into a stderr message and its exit code.
 */
#include "RenderCommand.h"

#include "RenderInput.h"
#include "RenderOptions.h"
#include "RenderOutput.h"
#include "RenderPlot.h"
#include "RenderSettings.h"

#include <cmath>

namespace render
{
    namespace
    {
        // Only renders long enough to keep someone waiting get a progress bar.
        constexpr double kProgressMinSeconds = 5.0;
        constexpr int kProgressBarWidth = 30;

        // "0.20 s", "12 min 5 s", "6 h 45 min": a length as someone reading a warning thinks of it.
        juce::String durationText (double seconds)
        {
            constexpr int secondsPerMinute = 60, secondsPerHour = 3600;

            // Under a minute two decimals are kept, so 0.2 gives "0.20 s"; longer lengths drop the
            // fraction.
            if (seconds < secondsPerMinute)
                return juce::String (seconds, 2) + " s";

            // Truncated, not rounded: 725.9 s becomes 725 and prints as 12 min 5 s, and 24300 s
            // prints as 6 h 45 min with the seconds left out.
            const auto whole = (juce::int64) seconds;

            if (whole < secondsPerHour)
                return juce::String (whole / secondsPerMinute) + " min " + juce::String (whole % secondsPerMinute)
                       + " s";

            return juce::String (whole / secondsPerHour) + " h "
                   + juce::String ((whole % secondsPerHour) / secondsPerMinute) + " min";
        }

        juce::String decibelText (float gain)
        {
            // Zero and negative gains have no logarithm, so silence prints as -inf rather than as
            // the -1000 floor; 0.5 gives -6.0 dBFS.
            if (gain <= 0.0f)
                return "-inf dBFS";

            return juce::String (juce::Decibels::gainToDecibels (gain, -1000.0f), 1) + " dBFS";
        }

        //==============================================================================
        // A bar on stderr, redrawn in place, only where someone is watching and the render takes a while.
        class ProgressBar final
        {
        public:
            // Visibility is fixed here: stderr must be a terminal and the input longer than
            // kProgressMinSeconds, so 240000 samples at 48000 Hz, exactly 5 s, get no bar.
            ProgressBar (const Console& consoleToUse, juce::int64 inputSamples, double rate)
                : console (consoleToUse),
                  inputLength (inputSamples),
                  sampleRate (rate),
                  visible (console.errIsTerminal && (double) inputLength / sampleRate > kProgressMinSeconds)
            {
            }

            void update (juce::int64 inputDone, juce::int64 tailDone)
            {
                if (! visible)
                    return;

                // An empty input counts as fully read, which also keeps the division away from
                // zero.
                const auto fraction =
                    inputLength > 0 ? juce::jlimit (0.0, 1.0, (double) inputDone / (double) inputLength) : 1.0;
                // Packs the whole percent and the whole tenths of a second of tail into one int,
                // so the bar is redrawn only when either changes: 42 % with 16800 tail samples at
                // 48000 Hz gives 42 + 3 * 1000 = 3042.
                const auto step = (int) (fraction * 100.0) + (int) ((double) tailDone / (0.1 * sampleRate)) * 1000;

                if (step == lastStep)
                    return;

                lastStep = step;
                // Cells round to the nearest: 0.42 of 30 is 12.6, so 13 '#' and 17 '-'.
                const auto filled = (int) std::lround (fraction * kProgressBarWidth);
                // The leading carriage return and the lack of a newline make each draw overwrite
                // the previous one on the same terminal line.
                line = "\r[" + juce::String::repeatedString ("#", filled)
                       + juce::String::repeatedString ("-", kProgressBarWidth - filled) + "] "
                       + juce::String ((int) (fraction * 100.0)).paddedLeft (' ', 3) + "%  "
                       + juce::String ((double) inputDone / sampleRate, 1) + " / "
                       + juce::String ((double) inputLength / sampleRate, 1) + " s";

                if (tailDone > 0)
                    line << "  + tail " << juce::String ((double) tailDone / sampleRate, 1) << " s";

                console.err (line);
            }

            // Blanks exactly the last drawn line and returns the cursor to its start, so the next
            // message begins in column 0; if nothing was ever drawn it prints nothing.
            void erase()
            {
                if (line.isNotEmpty())
                    console.err ("\r" + juce::String::repeatedString (" ", line.length()) + "\r");
            }

        private:
            const Console& console;
            const juce::int64 inputLength;
            const double sampleRate;
            const bool visible;
            // -1 matches no real step, so the first update always draws.
            int lastStep = -1;
            juce::String line;

            JUCE_DECLARE_NON_COPYABLE (ProgressBar)
        };

        //==============================================================================
        // What is rendered: an input file, or a synthesised signal.
        struct Input
        {
            // A non-null reader means a file input; otherwise synthesised holds the whole signal.
            std::unique_ptr<juce::AudioFormatReader> reader;
            juce::AudioBuffer<float> synthesised;
            double sampleRate = 48000.0;
            int numChannels = 2;
            juce::int64 length = 0;
            juce::String title;       // for the plot
            juce::String messageName; // for messages

            // Chooses the source by whether a file reader was opened.
            BlockReader blockReader() const
            {
                return reader != nullptr ? readFromFile (*reader) : readFromBuffer (synthesised);
            }
        };

        // Fills input either from the synthesis options or from a file; names are set before the
        // file is opened so they are ready for messages, and rate, channels and length are copied
        // from the reader only after openInputFile succeeds.
        Status openInput (const Options& options, const juce::File& outputFile, const juce::File& plotFile,
                          Input& input)
        {
            if (options.synth != SynthKind::none)
            {
                input.sampleRate = options.synthSampleRate;
                input.numChannels = options.synthChannels;
                input.synthesised = synthesise (options.synth, input.sampleRate, input.numChannels);
                input.length = input.synthesised.getNumSamples();
                input.title = "synthesised " + synthName (options.synth);
                input.messageName = "the " + input.title;
                return {};
            }

            // Relative paths are resolved against the working directory.
            const auto inputFile = juce::File::getCurrentWorkingDirectory().getChildFile (options.inputPath);
            input.title = inputFile.getFileName();
            input.messageName = inputFile.getFullPathName().quoted();

            if (const auto status = openInputFile (inputFile, outputFile, plotFile, input.reader); ! status.ok())
                return status;

            input.sampleRate = input.reader->sampleRate;
            input.numChannels = (int) input.reader->numChannels;
            input.length = input.reader->lengthInSamples;
            return {};
        }

        // The tail length is the difference of the two counts: 3.5 s in total with 1.2 s of input
        // shows as 2.30 s tail. Any channel count other than 1 is called stereo.
        juce::String summaryLine (const juce::File& outputFile, const OutputFormat& format, const Analysis& analysis,
                                  int numChannels, const std::optional<DecayFit>& decay)
        {
            const auto sampleRate = analysis.sampleRate;
            juce::String summary;
            summary << outputFile.getFileName() << ": " << juce::String ((double) analysis.totalSamples / sampleRate, 2)
                    << " s (" << juce::String ((double) analysis.inputSamples / sampleRate, 2) << " s input + "
                    << juce::String ((double) (analysis.totalSamples - analysis.inputSamples) / sampleRate, 2)
                    << " s tail), " << juce::String (sampleRate) << " Hz " << (numChannels == 1 ? "mono" : "stereo")
                    << ", " << format.description() << ", peak " << decibelText (analysis.outputPeakValue);

            // Only integer formats clip at full scale; a 32-bit float file keeps values above 1.0,
            // so it is never marked.
            if (format.bitDepth != 32 && analysis.outputPeakValue > 1.0f)
                summary << " (clipped)";

            if (decay)
                summary << ", RT60 " << juce::String (decay->rt60Seconds, 2) << " s";

            return summary + "\n";
        }

        //==============================================================================
        // One render from parsed options to the summary; each step stops at the first problem.
        class RenderJob final
        {
        public:
            RenderJob (const Options& optionsToUse, const Console& consoleToUse)
                : options (optionsToUse), console (consoleToUse)
            {
            }

            Status run()
            {
                // Member-function pointers run the three steps in order; the first non-ok status
                // is returned and the later steps never run.
                for (auto step : { &RenderJob::prepare, &RenderJob::render, &RenderJob::report })
                    if (const auto status = (this->*step)(); ! status.ok())
                        return status;

                return {};
            }

        private:
            Status prepare();
            Status render();
            Status report();

            const Options& options;
            const Console& console;
            // Owned by the job, so the settings applied in prepare are still in effect during
            // render and report can describe them in the plot.
            AudioPluginAudioProcessor processor;
            juce::File outputFile, plotFile;
            OutputFormat format;
            Input input;
            Analysis analysis;

            JUCE_DECLARE_NON_COPYABLE (RenderJob)
        };

        // Everything is checked before anything is written: settings, formats, the input, the targets.
        Status RenderJob::prepare()
        {
            std::vector<ParameterSetting> settings;

            if (const auto status = resolveSettings (processor, options, settings); ! status.ok())
                return status;

            const auto cwd = juce::File::getCurrentWorkingDirectory();
            outputFile = cwd.getChildFile (options.outputPath);

            if (const auto status = chooseOutputFormat (outputFile, options.outputPath, options.bitDepth, format);
                ! status.ok())
                return status;

            // An empty File stands for no plot; later steps compare against juce::File() to skip
            // it.
            plotFile = options.plotPath.isNotEmpty() ? cwd.getChildFile (options.plotPath) : juce::File();

            if (const auto status = openInput (options, outputFile, plotFile, input); ! status.ok())
                return status;

            // Targets are checked only after the input opens, so a bad input is reported first.
            if (const auto status = checkWritableTarget (outputFile, "OUTPUT", options.force); ! status.ok())
                return status;

            if (plotFile != juce::File())
                if (const auto status = checkWritableTarget (plotFile, "the plot", options.force); ! status.ok())
                    return status;

            juce::MemoryBlock state;

            if (options.statePath.isNotEmpty())
                if (const auto status = loadStateFile (processor, cwd.getChildFile (options.statePath), state);
                    ! status.ok())
                    return status;

            // Runs last, once every check has passed, so a failed check leaves the processor
            // untouched.
            applySettings (processor, state, settings);
            return {};
        }

        Status RenderJob::render()
        {
            AudioFileOutput output (outputFile);

            if (const auto status = output.open (format, input.sampleRate, input.numChannels); ! status.ok())
                return status;

            ProgressBar progressBar (console, input.length, input.sampleRate);
            const RenderSetup setup { input.sampleRate, input.numChannels, options.blockSize, options.tail,
                                      input.messageName };
            // The writer and progress lambdas capture locals by reference; renderStream runs them
            // only during this call, before output and progressBar go out of scope.
            const auto status = renderStream (processor, setup, input.blockReader(),
                                              [&output] (const juce::AudioBuffer<float>& block, int numSamples)
            { return output.write (block, numSamples); }, analysis,
                                              [&progressBar] (juce::int64 inputDone, juce::int64 tailDone)
            { progressBar.update (inputDone, tailDone); }, console.cancel);
            // Erased before any warning or error is printed, so the text does not land on the
            // bar's line.
            progressBar.erase();

            // Read and write failures get the output path appended; interruptions and other codes
            // pass through unchanged.
            if (status.exitCode == exitIoError)
                return Status::io (status.message + " (" + outputFile.getFullPathName().quoted() + " left untouched)");

            if (! status.ok())
                return status;

            // The reader stops where the file's data ends; a header that claimed more is reported,
            // not padded with silence.
            if (input.reader != nullptr && analysis.inputSamples < input.length)
                console.err ("orvane-render: warning: " + input.messageName + " claims "
                             + durationText ((double) input.length / input.sampleRate) + " of audio but holds only "
                             + durationText ((double) analysis.inputSamples / input.sampleRate)
                             + "; rendered what it holds\n");

            // The commit's status becomes the step's result, so a failed final write still fails
            // the render.
            return output.commit();
        }

        Status RenderJob::report()
        {
            // Measured whether or not a plot is wanted, since the summary line shows the RT60 too.
            const auto decay = measureDecay (analysis);

            if (plotFile != juce::File())
            {
                const auto image = drawPlot (analysis, decay, juce::String (kProductName) + ": " + input.title,
                                             settingsSummary (processor, options.presetName));

                if (! writePngFile (image, plotFile))
                    return Status::io ("cannot write the plot " + plotFile.getFullPathName().quoted());
            }

            console.out (summaryLine (outputFile, format, analysis, input.numChannels, decay));
            return {};
        }

        int fail (const Console& console, const Status& status)
        {
            auto message = "orvane-render: " + status.message + "\n";

            // Only usage errors get the hint about --help; file errors are printed alone.
            if (status.exitCode == exitUsageError)
                message << "run orvane-render --help for the options\n";

            console.err (message);
            return status.exitCode;
        }
    } // namespace

    //==============================================================================
    int runCommandLine (const juce::StringArray& args, const Console& console)
    {
        // No arguments at all prints the full usage on stderr, not stdout, and exits with the
        // usage code.
        if (args.isEmpty())
        {
            console.err (usageText());
            return exitUsageError;
        }

        Options options;

        if (const auto status = parseArguments (args, options); ! status.ok())
            return fail (console, status);

        if (options.showHelp || options.listPresets)
        {
            // When both flags are given, help wins.
            console.out (options.showHelp ? usageText() : presetListText());
            return exitSuccess;
        }

        RenderJob job (options, console);

        if (const auto status = job.run(); ! status.ok())
            return fail (console, status);

        return exitSuccess;
    }
} // namespace render
