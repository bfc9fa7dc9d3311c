/*
 * Draws a 1000 by 520 image of a render's analysis. It has a dB grid from 0 to -100 dBFS against
 * time, the output's peak envelope as a filled area, input and output RMS lines, a dashed marker
 * where the input ends, the fitted decay line, titles with the RT60 and a legend. drawPlot builds
 * a PlotPainter over the image and calls its stages in order: background and grid, levels, titles,
 * legend, so each stage paints over the earlier ones. PlotPainter maps seconds and dB to pixels
 * inside one fixed plot area and reduces the analysis's per-bin values to one level per pixel
 * column.
 */
#include "RenderPlot.h"

#include "OrvaneLookAndFeel.h"

#include <cmath>
#include <tuple>

namespace render
{
    namespace
    {
        constexpr int kWidth = 1000;
        constexpr int kHeight = 520;
        constexpr float kTopDb = 0.0f;
        // Levels outside 0 to -100 dB are clamped to the plot's edges by yForDb.
        constexpr float kBottomDb = -100.0f;
        // From 0 down to -100 in 10 dB steps gives 11 horizontal grid lines.
        constexpr float kGridStepDb = 10.0f;

        // The widest time step that still gives a dozen grid lines or fewer.
        double chooseTimeStep (double totalSeconds)
        {
            double timeStep = 0.05;

            // The first candidate giving twelve lines or fewer wins. For 3.2 s: 0.05 gives 64, 0.1
            // gives 32, 0.2 gives 16 and 0.5 gives 6.4, so 0.5. Past 7200 s the loop ends on 600
            // with more than twelve lines.
            for (auto candidate : { 0.05, 0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 30.0, 60.0, 120.0, 300.0, 600.0 })
            {
                timeStep = candidate;

                if (totalSeconds / candidate <= 12.0)
                    break;
            }

            return timeStep;
        }

        //==============================================================================
        class PlotPainter final
        {
        public:
            // binSeconds divides by at least 1 Hz, and totalSeconds is at least one bin, so the
            // time axis never has zero length.
            PlotPainter (juce::Image& image, const Analysis& analysisToDraw)
                : g (image),
                  analysis (analysisToDraw),
                  binSeconds ((double) analysis.binSize / juce::jmax (1.0, analysis.sampleRate)),
                  totalSeconds (juce::jmax (binSeconds, (double) analysis.totalSamples / analysis.sampleRate))
            {
            }

            void drawBackgroundAndGrid();
            void drawLevels (const std::optional<DecayFit>& decay);
            void drawTitles (const juce::String& title, const juce::String& settingsLine,
                             const std::optional<DecayFit>& decay);
            void drawLegend();

        private:
            float xForSeconds (double seconds) const
            {
                // 0 s sits at the plot area's left edge and totalSeconds at its right edge; later
                // times land further right, where the clip in drawLevels hides them.
                return plotArea.getX() + plotArea.getWidth() * (float) (seconds / totalSeconds);
            }

            float yForDb (double db) const
            {
                // For example, -50 dB gives (0 + 50) / 100 = 0.5, halfway down the plot area, and
                // -130 dB is clamped to its bottom edge.
                const auto clamped = juce::jlimit ((double) kBottomDb, (double) kTopDb, db);
                return plotArea.getY() + plotArea.getHeight() * (float) ((kTopDb - clamped) / (kTopDb - kBottomDb));
            }

            juce::Path envelopePath (const std::vector<float>& values, bool isEnergy, bool closed) const;
            void drawInputEnd();
            void drawDecayFit (const DecayFit& decay);

            // Margins: 70 px on the left for the dB labels, 84 on top for the titles, 24 on the
            // right and 56 below for the time labels, leaving a 906 by 380 area.
            const juce::Rectangle<float> plotArea { 70.0f, 84.0f, (float) kWidth - 70.0f - 24.0f,
                                                    (float) kHeight - 84.0f - 56.0f };
            const juce::Colour background { 0xff16161a };
            const juce::Colour panel { 0xff1f1f26 };
            const juce::Colour grid { 0xff34343e };
            const juce::Colour text { 0xffd8d8e0 };
            const juce::Colour dimText { 0xff8a8a96 };
            const juce::Colour inputColour { 0xff5aa9e6 };
            const juce::Colour outputColour { 0xffff8a3d };
            const juce::Colour fitColour { 0xfff2f2f2 };

            juce::Graphics g;
            const Analysis& analysis;
            const double binSeconds, totalSeconds;

            JUCE_DECLARE_NON_COPYABLE (PlotPainter)
        };

        void PlotPainter::drawBackgroundAndGrid()
        {
            g.fillAll (background);
            g.setColour (panel);
            g.fillRect (plotArea);
            g.setFont (makeOrvaneFont (12.0f));

            // The steps are whole multiples of 10, exact in float, so the loop ends exactly at
            // -100.
            for (auto db = kTopDb; db >= kBottomDb; db -= kGridStepDb)
            {
                const auto y = yForDb (db);
                g.setColour (grid);
                g.drawHorizontalLine (juce::roundToInt (y), plotArea.getX(), plotArea.getRight());
                g.setColour (dimText);
                g.drawText (juce::String ((int) db),
                            juce::Rectangle<float> (0.0f, y - 8.0f, plotArea.getX() - 8.0f, 16.0f),
                            juce::Justification::centredRight);
            }

            const auto timeStep = chooseTimeStep (totalSeconds);

            // The small epsilon keeps the last line at totalSeconds despite rounding as the steps
            // accumulate.
            for (auto seconds = 0.0; seconds <= totalSeconds + 1.0e-9; seconds += timeStep)
            {
                const auto x = xForSeconds (seconds);
                g.setColour (grid);
                g.drawVerticalLine (juce::roundToInt (x), plotArea.getY(), plotArea.getBottom());
                g.setColour (dimText);
                // Steps under 0.1 s get two decimals, steps under 1 s get one and longer steps get
                // none, for example "0.05", "0.5", "2".
                g.drawText (juce::String (seconds, timeStep < 1.0 ? (timeStep < 0.1 ? 2 : 1) : 0),
                            juce::Rectangle<float> (x - 30.0f, plotArea.getBottom() + 4.0f, 60.0f, 16.0f),
                            juce::Justification::centred);
            }

            g.drawText (
                "time (s)",
                juce::Rectangle<float> (plotArea.getX(), plotArea.getBottom() + 24.0f, plotArea.getWidth(), 16.0f),
                juce::Justification::centred);
            g.drawText ("dBFS", juce::Rectangle<float> (0.0f, plotArea.getY() - 24.0f, plotArea.getX() - 8.0f, 16.0f),
                        juce::Justification::centredRight);
        }

        // Per pixel column, the RMS level of the bins under it (isEnergy), or their peak.
        juce::Path PlotPainter::envelopePath (const std::vector<float>& values, bool isEnergy, bool closed) const
        {
            const auto columns = (int) plotArea.getWidth();
            const auto totalBins = (double) totalSeconds / binSeconds;
            juce::Path path;
            auto started = false;

            for (int column = 0; column < columns; ++column)
            {
                // Each column takes the bins in its fraction of the total and at least one. With
                // 453 bins over 906 columns, columns 0 and 1 both take bin 0, so each bin spans
                // two columns.
                const auto firstBin = (size_t) (column * totalBins / columns);
                const auto endBin = juce::jmax (firstBin + 1, (size_t) ((column + 1) * totalBins / columns));

                // The path ends where the values run out, even if columns remain.
                if (firstBin >= values.size())
                    break;

                double accumulated = 0.0;
                size_t count = 0;

                for (auto bin = firstBin; bin < juce::jmin (endBin, values.size()); ++bin, ++count)
                    accumulated = isEnergy ? accumulated + values[bin] : juce::jmax (accumulated, (double) values[bin]);

                const auto level = isEnergy ? accumulated / (double) count : accumulated;
                // Energies are powers and use 10 log10, while peaks are amplitudes and use 20
                // log10, so a mean energy of 0.01 and a peak of 0.1 both come out at -20 dB. A
                // level of zero or below is drawn at the bottom.
                const auto db = level > 0.0 ? (isEnergy ? 10.0 : 20.0) * std::log10 (level) : (double) kBottomDb;
                const auto x = plotArea.getX() + (float) column;

                if (! started)
                {
                    // A closed path starts on the bottom edge so that the filled shape is bounded
                    // by the axis.
                    path.startNewSubPath (x, closed ? plotArea.getBottom() : yForDb (db));
                    started = true;
                }

                path.lineTo (x, yForDb (db));
            }

            if (closed && started)
            {
                // It drops to the bottom at the last column drawn and closes back along the bottom
                // edge.
                path.lineTo (path.getCurrentPosition().x, plotArea.getBottom());
                path.closeSubPath();
            }

            return path;
        }

        void PlotPainter::drawLevels (const std::optional<DecayFit>& decay)
        {
            g.saveState();
            // Clipped to the plot area so that lines running past it, such as a fit longer than
            // the render, stay inside. The state is restored before the frame is drawn over the
            // edges.
            g.reduceClipRegion (plotArea.toNearestInt());
            g.setColour (outputColour.withAlpha (0.16f));
            // The peak fill is drawn first so that the RMS lines lie on top of it.
            g.fillPath (envelopePath (analysis.outputPeak, false, true));
            g.setColour (inputColour);
            g.strokePath (envelopePath (analysis.inputEnergy, true, false), juce::PathStrokeType (1.6f));
            g.setColour (outputColour);
            g.strokePath (envelopePath (analysis.outputEnergy, true, false), juce::PathStrokeType (1.6f));
            drawInputEnd();

            if (decay)
                drawDecayFit (*decay);

            g.restoreState();
            g.setColour (grid);
            g.drawRect (plotArea, 1.0f);
        }

        // Where the input ends and the measured decay starts.
        void PlotPainter::drawInputEnd()
        {
            const auto x = xForSeconds ((double) analysis.inputEndSample / analysis.sampleRate);
            g.setColour (dimText);
            const float endDashes[] = { 4.0f, 4.0f };
            g.drawDashedLine ({ x, plotArea.getY(), x, plotArea.getBottom() }, endDashes, 2, 1.0f);
            g.setFont (makeOrvaneFont (12.0f));
            g.drawText ("input ends", juce::Rectangle<float> (x + 4.0f, plotArea.getBottom() - 20.0f, 80.0f, 14.0f),
                        juce::Justification::centredLeft);
        }

        // The fitted line, at the level of the output's energy where the decay starts, down 60 dB.
        void PlotPainter::drawDecayFit (const DecayFit& decay)
        {
            const auto startIndex = (size_t) decay.startBin;
            double startEnergy = 0.0;
            // The start level is the mean output energy of up to ten bins from the fit's start
            // bin.
            const auto startCount = juce::jmin ((size_t) 10, analysis.outputEnergy.size() - startIndex);

            for (size_t i = 0; i < startCount; ++i)
                startEnergy += analysis.outputEnergy[startIndex + i];

            // The floor of 1e-30 keeps log10 finite when those bins hold no energy.
            const auto startDb = 10.0 * std::log10 (juce::jmax (1.0e-30, startEnergy / (double) startCount));
            const auto t0 = (double) decay.startBin * binSeconds;
            // The line starts at the measured level offset by the fit's intercept and falls
            // kDecayRangeDb over rt60Seconds, so its slope is the fitted decay rate.
            const auto lineStartDb = startDb + decay.interceptDb;
            const auto t1 = t0 + decay.rt60Seconds;
            const float fitDashes[] = { 8.0f, 5.0f };
            g.setColour (fitColour);
            g.drawDashedLine (
                { xForSeconds (t0), yForDb (lineStartDb), xForSeconds (t1), yForDb (lineStartDb - kDecayRangeDb) },
                fitDashes, 2, 1.6f);
        }

        void PlotPainter::drawTitles (const juce::String& title, const juce::String& settingsLine,
                                      const std::optional<DecayFit>& decay)
        {
            g.setColour (text);
            g.setFont (makeOrvaneFont (20.0f, true));
            // The title and settings line get the plot width less 260 px, leaving room for the
            // RT60 at the right; longer text is cut with an ellipsis.
            g.drawText (title, juce::Rectangle<float> (plotArea.getX(), 12.0f, plotArea.getWidth() - 260.0f, 26.0f),
                        juce::Justification::centredLeft, true);
            g.setFont (makeOrvaneFont (13.0f));
            g.setColour (dimText);
            g.drawText (settingsLine,
                        juce::Rectangle<float> (plotArea.getX(), 40.0f, plotArea.getWidth() - 260.0f, 18.0f),
                        juce::Justification::centredLeft, true);

            g.setFont (makeOrvaneFont (24.0f, true));
            g.setColour (outputColour);
            // Two decimals, for example "RT60 1.85 s"; with no fit the text says it is not
            // measurable.
            g.drawText (decay ? "RT60 " + juce::String (decay->rt60Seconds, 2) + " s"
                              : juce::String ("RT60 not measurable"),
                        juce::Rectangle<float> (plotArea.getRight() - 300.0f, 12.0f, 300.0f, 30.0f),
                        juce::Justification::centredRight);
            g.setFont (makeOrvaneFont (12.0f));
            g.setColour (dimText);
            g.drawText ("from the decay after the input ends (fit -5 to -25 dB)",
                        juce::Rectangle<float> (plotArea.getRight() - 360.0f, 42.0f, 360.0f, 16.0f),
                        juce::Justification::centredRight);
        }

        void PlotPainter::drawLegend()
        {
            auto legendX = plotArea.getX() + 12.0f;
            const auto legendY = plotArea.getY() + 10.0f;

            // Four entries 120 px apart, starting 12 px inside the plot area. The peak swatch uses
            // alpha 0.4 rather than the fill's 0.16 so that it stays visible as a small bar.
            for (auto [label, colour, dashed] :
                 { std::tuple<const char*, juce::Colour, bool> { "input RMS", inputColour, false },
                   { "output RMS", outputColour, false },
                   { "output peak", outputColour.withAlpha (0.4f), false },
                   { "decay fit", fitColour, true } })
            {
                g.setColour (colour);

                if (dashed)
                {
                    const float dashes[] = { 6.0f, 4.0f };
                    g.drawDashedLine ({ legendX, legendY + 6.0f, legendX + 22.0f, legendY + 6.0f }, dashes, 2, 1.6f);
                }
                else
                {
                    g.fillRect (juce::Rectangle<float> (legendX, legendY + 4.0f, 22.0f, 4.0f));
                }

                g.setColour (text);
                g.drawText (label, juce::Rectangle<float> (legendX + 28.0f, legendY, 100.0f, 13.0f),
                            juce::Justification::centredLeft);
                legendX += 120.0f;
            }
        }
    } // namespace

    juce::Image drawPlot (const Analysis& analysis, const std::optional<DecayFit>& decay, const juce::String& title,
                          const juce::String& settingsLine)
    {
        // Cleared to transparent; the background fill in the first stage then covers all of it.
        juce::Image image (juce::Image::ARGB, kWidth, kHeight, true);
        PlotPainter painter (image, analysis);
        painter.drawBackgroundAndGrid();
        painter.drawLevels (decay);
        painter.drawTitles (title, settingsLine, decay);
        painter.drawLegend();
        return image;
    }
} // namespace render
