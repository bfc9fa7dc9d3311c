/*
 * Measures how fast a signal's tail decays and turns that into an RT60. BinAccumulator reduces
 * samples to per-bin peak and mean-energy values. measureDecay takes Schroeder's backward integral
 * of the energy from a start bin and finds the stretch between -5 and -25 dB. It rejects the
 * result when the raw energy itself does not fall by 10 dB over that stretch, then fits a
 * least-squares line whose slope gives the decay time. The Analysis overload starts at the first
 * bin after the input ends, and measureRt60 wraps a single-channel sample array.
 */
#include "DecayAnalysis.h"

#include <cmath>

namespace render
{
    namespace
    {
        // The straight part of a decay used for the fit, in dB below the start of the integral.
        constexpr double kFitStartDb = -5.0;
        constexpr double kFitEndDb = -25.0;
        // A line fit needs at least three points.
        constexpr int kMinFitBins = 3;

        // The energy itself must fall across the fitted range, by at least this much: the integral of
        // a signal that simply stops (a steady tone cut off, a frozen tail) also drops near its end.
        constexpr double kMinEnergyDropDb = 10.0;
        // Bins averaged at each end of the fit range for the energy-drop check.
        constexpr int kLevelWindowBins = 10;

        // Schroeder's backward integral: the energy still to come from each bin on, in dB below its
        // start. Empty when there is no finite energy to measure.
        std::vector<double> backwardIntegralDb (const std::vector<float>& energyBins, size_t startBin)
        {
            // Callers ensure startBin is below the size, so the vector is non-empty and front()
            // below is valid.
            std::vector<double> remaining (energyBins.size() - startBin);
            double sum = 0.0;

            // Sums from the tail backwards, so remaining[i] holds the energy from bin startBin+i
            // to the end. Energies {4,2,1,1} give {8,4,2,1}, then {0, -3.0, -6.0, -9.0} dB.
            for (auto bin = energyBins.size(); bin > startBin;)
            {
                --bin;
                sum += (double) energyBins[bin];
                remaining[bin - startBin] = sum;
            }

            const auto total = remaining.front();

            // The negated comparison also rejects a NaN total.
            if (! (total > 0.0) || ! std::isfinite (total))
                return {};

            for (auto& level : remaining)
                level = level > 0.0 ? 10.0 * std::log10 (level / total) : -1000.0;

            return remaining;
        }

        struct FitRange
        {
            size_t first = 0, last = 0;
        };

        // From the first point at or below -5 dB to the first at or below -25 dB.
        std::optional<FitRange> findFitRange (const std::vector<double>& levelsDb)
        {
            std::optional<size_t> first;

            for (size_t index = 0; index < levelsDb.size(); ++index)
            {
                if (! first && levelsDb[index] <= kFitStartDb)
                    first = index;

                if (levelsDb[index] <= kFitEndDb)
                {
                    // The range covers index - first + 1 points; first = 4 and index = 5 gives 2,
                    // which is too few, as happens when the integral drops steeply.
                    if (! first || (int) (index - *first) + 1 < kMinFitBins)
                        return std::nullopt;

                    return FitRange { *first, index };
                }
            }

            // A decay that never reaches -25 dB gives no range.
            return std::nullopt;
        }

        // The mean energy of a few bins from firstBin on, in dB.
        double windowLevelDb (const std::vector<float>& energyBins, size_t firstBin)
        {
            // The window is clipped at the end of the bins; firstBin is inside them, so at least
            // one bin is averaged.
            const auto end = juce::jmin (energyBins.size(), firstBin + (size_t) kLevelWindowBins);
            double energy = 0.0;

            for (auto bin = firstBin; bin < end; ++bin)
                energy += (double) energyBins[bin];

            // The floor of 1e-30 keeps log10 away from zero, giving -300 dB for silence.
            return 10.0 * std::log10 (juce::jmax (1.0e-30, energy / (double) (end - firstBin)));
        }

        // Least-squares line through the levels over the range; nothing unless it falls.
        std::optional<std::pair<double, double>> fitFallingLine (const std::vector<double>& levelsDb, FitRange range,
                                                                 double binSeconds)
        {
            double sumT = 0.0, sumL = 0.0, sumTT = 0.0, sumTL = 0.0;
            const auto count = (double) (range.last - range.first + 1);

            for (auto index = range.first; index <= range.last; ++index)
            {
                // Time runs from the start bin, so the intercept is the fitted level at startBin.
                const auto t = (double) index * binSeconds;
                const auto level = levelsDb[index];
                sumT += t;
                sumL += level;
                sumTT += t * t;
                sumTL += t * level;
            }

            // This is count squared times the variance of t, which is positive whenever the times
            // differ.
            const auto denominator = count * sumTT - sumT * sumT;

            if (denominator <= 0.0)
                return std::nullopt;

            const auto slope = (count * sumTL - sumT * sumL) / denominator;

            // Negated so that a NaN slope is rejected too.
            if (! (slope < 0.0))
                return std::nullopt;

            // The intercept is the mean level minus the slope times the mean time.
            return std::pair { slope, (sumL - slope * sumT) / count };
        }
    } // namespace

    int analysisBinSize (double sampleRate)
    {
        // At least one sample per bin, even for very low rates.
        return juce::jmax (1, juce::roundToInt (sampleRate * kAnalysisBinSeconds));
    }

    //==============================================================================
    BinAccumulator::BinAccumulator (int samplesPerBin, std::vector<float>& peaksToFill,
                                    std::vector<float>& energiesToFill)
        : binSize (samplesPerBin), peaks (peaksToFill), energies (energiesToFill)
    {
    }

    void BinAccumulator::add (const juce::AudioBuffer<float>& block, int numSamples)
    {
        const auto numChannels = block.getNumChannels();

        for (int i = 0; i < numSamples; ++i)
        {
            double sumOfSquares = 0.0;

            for (int channel = 0; channel < numChannels; ++channel)
            {
                const auto sample = block.getSample (channel, i);
                peak = juce::jmax (peak, std::abs (sample));
                sumOfSquares += (double) sample * (double) sample;
            }

            // Bin energy is the mean square across channels, so it is a per-channel power.
            energy += sumOfSquares / numChannels;

            // count carries over between add calls, so a bin can span several blocks.
            if (++count == binSize)
                flush();
        }
    }

    void BinAccumulator::flush()
    {
        // Nothing pending means no bin. With binSize 10 and 25 samples, add makes two bins and
        // flush makes a third of 5 samples.
        if (count == 0)
            return;

        peaks.push_back (peak);
        // Dividing by count makes a partial last bin a mean, not a short sum.
        energies.push_back ((float) (energy / count));
        count = 0;
        peak = 0.0f;
        energy = 0.0;
    }

    //==============================================================================
    std::optional<DecayFit> measureDecay (const std::vector<float>& energyBins, double binSeconds, juce::int64 startBin)
    {
        if (startBin < 0 || startBin >= (juce::int64) energyBins.size() || binSeconds <= 0.0)
            return std::nullopt;

        const auto levelsDb = backwardIntegralDb (energyBins, (size_t) startBin);

        if (levelsDb.empty())
            return std::nullopt;

        const auto range = findFitRange (levelsDb);

        if (! range)
            return std::nullopt;

        // This rejects signals that simply stop: the mean raw energy at the start of the range
        // must exceed that at its end by at least 10 dB.
        if (windowLevelDb (energyBins, (size_t) startBin + range->first)
                - windowLevelDb (energyBins, (size_t) startBin + range->last)
            < kMinEnergyDropDb)
            return std::nullopt;

        const auto line = fitFallingLine (levelsDb, *range, binSeconds);

        if (! line)
            return std::nullopt;

        DecayFit fit;
        fit.slopeDbPerSecond = line->first;
        // The slope is negative, so the time is positive; a slope of -120 dB/s gives kDecayRangeDb
        // / 120 seconds.
        fit.rt60Seconds = -kDecayRangeDb / line->first;
        fit.interceptDb = line->second;
        fit.startBin = startBin;
        // Fit bins are stored as absolute indices into energyBins, offset by startBin.
        fit.fitFirstBin = startBin + (juce::int64) range->first;
        fit.fitLastBin = startBin + (juce::int64) range->last;
        return fit;
    }

    std::optional<DecayFit> measureDecay (const Analysis& analysis)
    {
        // Ceiling division gives the first bin starting at or after the input's end. With
        // inputEndSample 1000 and binSize 480, (1000 + 479) / 480 = 3, and bin 3 starts at 1440.
        const auto startBin = (analysis.inputEndSample + analysis.binSize - 1) / analysis.binSize;
        // Each bin lasts binSize / sampleRate seconds.
        return measureDecay (analysis.outputEnergy, (double) analysis.binSize / analysis.sampleRate, startBin);
    }

    std::optional<double> measureRt60 (const float* samples, int numSamples, double sampleRate)
    {
        std::vector<float> peaks, energies;
        const auto binSize = analysisBinSize (sampleRate);
        BinAccumulator bins (binSize, peaks, energies);
        // The AudioBuffer constructor takes non-const channel pointers; this buffer is only read
        // from.
        auto* channels = const_cast<float*> (samples); // the buffer only reads
        const juce::AudioBuffer<float> buffer (&channels, 1, numSamples);
        bins.add (buffer, numSamples);
        // The flush adds the last partial bin, which add alone leaves pending.
        bins.flush();

        // Starts at bin 0, so the decay is measured from the start of the array.
        if (const auto fit = measureDecay (energies, (double) binSize / sampleRate, 0))
            return fit->rt60Seconds;

        return std::nullopt;
    }
} // namespace render
