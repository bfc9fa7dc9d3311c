/*
 * Turns a recording of the stimulus into Findings: analyse counts non-finite samples, then finds
 * where the impulse came back to get the latency and the dry gains. With that latency it compares
 * the aligned recording with the sent signal and measures RMS levels of the tails at fixed
 * offsets. At mix 0 any difference fails; above 0 the tails' levels and decay are checked instead.
 * Each check appends a text to failures rather than stopping, so one run reports every problem;
 * only a missing or early impulse ends the analysis, since every later measure needs the latency.
 */
#include "ProbeAnalysis.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace
{
    // Length of each RMS window; at 48 kHz framesIn gives 4800 frames.
    constexpr double kWindowSeconds = 0.1;
    constexpr double kEarlyTailSeconds = 0.05;
    constexpr double kLateTailSeconds = 1.0;

    // The dry part of the returned impulse is (1 - mix) times the sent one; the mix travels as a
    // 32-bit float, so a few ulps of error are all there can be.
    constexpr float kDryGainTolerance = 1.0e-4f;

    // The default room at the default mix gives an early tail near -45 dBFS from the probe's
    // impulse and decays by some 60 dB per second: wide margins on both.
    constexpr double kMinEarlyTailDb = -70.0;
    constexpr double kMinBurstTailDb = -60.0;
    constexpr double kMinDecayDb = 20.0;

    // Returned for an empty window or pure silence instead of log10 (0); low enough to fail both
    // level checks, and two silent windows give a decay of 0 dB, which fails too.
    constexpr double kSilenceDb = -200.0;

    std::size_t framesIn (double seconds, double sampleRate)
    {
        // Rounds to the nearest frame: 0.05 s at 22050 Hz is 1102.5, giving 1103.
        return static_cast<std::size_t> (seconds * sampleRate + 0.5);
    }

    std::string describe (const char* what, double value)
    {
        std::ostringstream text;
        text << what << value;
        return text.str();
    }

    long countNonFinite (const StereoSignal& signal)
    {
        long count = 0;

        for (std::size_t i = 0; i < signal.size(); ++i)
            count += (std::isfinite (signal.left[i]) && std::isfinite (signal.right[i])) ? 0 : 1;

        return count;
    }

    // RMS over both channels of the returned signal, shifted back by the round trip.
    double levelDb (const StereoSignal& recorded, long latency, std::size_t start, std::size_t length)
    {
        double sum = 0.0;
        std::size_t count = 0;

        // Starts latency frames later so the window covers what sent frames start to start +
        // length produced; it stops at the recording's end, so a window running past it averages
        // fewer frames.
        for (auto i = start + static_cast<std::size_t> (latency); i < recorded.size() && count < length; ++i, ++count)
            sum += double (recorded.left[i]) * recorded.left[i] + double (recorded.right[i]) * recorded.right[i];

        if (count == 0 || sum <= 0.0)
            return kSilenceDb;

        // Mean square over 2 * count samples, as a power in dB: constant samples of ±0.1 give a
        // mean square of 0.01 and so -20 dBFS.
        return 10.0 * std::log10 (sum / double (2 * count));
    }

    // Where a sent one-sample pulse came back: the first returned frame above half its dry part.
    std::vector<float>::const_iterator findReturned (const StereoSignal& recorded, float level, double expectedMix)
    {
        // Half the expected dry amplitude: at mix 0.3 with kImpulseLevel 0.5 the threshold is 0.5
        // * 0.5 * 0.7 = 0.175. Only the left channel is searched.
        const auto threshold = 0.5f * level * static_cast<float> (1.0 - expectedMix);
        return std::find_if (recorded.left.begin(), recorded.left.end(),
                             [threshold] (float sample) { return std::abs (sample) > threshold; });
    }

    void locateImpulse (const Stimulus& stimulus, const StereoSignal& recorded, double expectedMix, Findings& findings)
    {
        const auto found = findReturned (recorded, kImpulseLevel, expectedMix);

        if (found == recorded.left.end())
        {
            // For the message only: the larger magnitude of the most negative and the most
            // positive sample is the peak returned.
            const auto [lowest, highest] = std::minmax_element (recorded.left.begin(), recorded.left.end());
            findings.failures.push_back (describe ("the impulse never came back; largest returned magnitude ",
                                                   std::max (std::abs (*lowest), std::abs (*highest))));
            return;
        }

        const auto arrival = static_cast<long> (found - recorded.left.begin());
        // Arrival frame minus send frame: sent at 12000 and found at 13024 gives a round trip of
        // 1024 frames.
        findings.latencyFrames = arrival - static_cast<long> (stimulus.impulseAt);

        // Anything above the threshold before the impulse was sent cannot be its return, and every
        // later step shifts the recording by this latency.
        if (findings.latencyFrames < 0)
        {
            findings.failures.push_back (describe ("signal came back before the impulse was sent, frames early: ",
                                                   double (-findings.latencyFrames)));
            return;
        }

        findings.impulseFound = true;
        // Both ratios are taken at the frame where the left channel crossed the threshold.
        findings.dryGainLeft = recorded.left[std::size_t (arrival)] / kImpulseLevel;
        findings.dryGainRight = recorded.right[std::size_t (arrival)] / kImpulseLevel;
    }

    void checkDryGain (double expectedMix, Findings& findings)
    {
        // Narrowed to float so that double-to-float rounding alone does not count against the
        // tolerance.
        const auto expected = static_cast<float> (1.0 - expectedMix);

        for (const auto gain : { findings.dryGainLeft, findings.dryGainRight })
            if (std::abs (gain - expected) > kDryGainTolerance)
                findings.failures.push_back (describe ("dry part of the returned impulse is off; gain ", gain));
    }

    void measureDifference (const Stimulus& stimulus, const StereoSignal& recorded, Findings& findings)
    {
        const auto& sent = stimulus.signal;
        const auto latency = static_cast<std::size_t> (findings.latencyFrames);

        // Sent frame i is compared with returned frame i + latency until the recording runs out,
        // so the last latency frames of the sent signal have no counterpart.
        for (std::size_t i = 0; i + latency < recorded.size(); ++i)
        {
            findings.maxDifference =
                std::max (findings.maxDifference, std::abs (recorded.left[i + latency] - sent.left[i]));
            findings.maxDifference =
                std::max (findings.maxDifference, std::abs (recorded.right[i + latency] - sent.right[i]));
        }
    }

    void measureTails (const Stimulus& stimulus, const StereoSignal& recorded, double sampleRate, Findings& findings)
    {
        const auto window = framesIn (kWindowSeconds, sampleRate);
        const auto early = framesIn (kEarlyTailSeconds, sampleRate);
        const auto late = framesIn (kLateTailSeconds, sampleRate);
        const auto latency = findings.latencyFrames;

        // Offsets are in sent frames and levelDb adds the latency: at 48 kHz the early impulse
        // window covers sent frames impulseAt + 2400 up to impulseAt + 7199.
        findings.impulseTailEarlyDb = levelDb (recorded, latency, stimulus.impulseAt + early, window);
        findings.impulseTailOneSecondDb = levelDb (recorded, latency, stimulus.impulseAt + late, window);
        findings.burstTailStartDb = levelDb (recorded, latency, stimulus.burstEnd, window);
        findings.burstTailOneSecondDb = levelDb (recorded, latency, stimulus.burstEnd + late, window);
    }

    void checkTails (Findings& findings)
    {
        if (findings.impulseTailEarlyDb < kMinEarlyTailDb)
            findings.failures.push_back (
                describe ("no reverberant tail after the impulse; dBFS ", findings.impulseTailEarlyDb));

        if (findings.burstTailStartDb < kMinBurstTailDb)
            findings.failures.push_back (
                describe ("no reverberant tail after the burst; dBFS ", findings.burstTailStartDb));

        // Decay is the drop between the two windows: -45 dBFS falling to -80 dBFS is 35 dB and
        // passes, a drop below 20 dB fails.
        if (findings.impulseTailEarlyDb - findings.impulseTailOneSecondDb < kMinDecayDb)
            findings.failures.push_back (
                describe ("the impulse's tail does not decay; dBFS after 1 s ", findings.impulseTailOneSecondDb));

        if (findings.burstTailStartDb - findings.burstTailOneSecondDb < kMinDecayDb)
            findings.failures.push_back (
                describe ("the burst's tail does not decay; dBFS after 1 s ", findings.burstTailOneSecondDb));
    }
} // namespace

bool pilotReturned (const StereoSignal& recorded, double expectedMix)
{
    // The same half-dry-level test as for the impulse, at the pilot's level: 0.5 * 1e-4 * (1 -
    // mix).
    return findReturned (recorded, kPilotLevel, expectedMix) != recorded.left.end();
}

Findings analyse (const Stimulus& stimulus, const StereoSignal& recorded, double expectedMix, double sampleRate,
                  int periodFrames)
{
    Findings findings;
    findings.nonFiniteSamples = countNonFinite (recorded);

    if (findings.nonFiniteSamples > 0)
        findings.failures.push_back (describe ("non-finite samples returned: ", double (findings.nonFiniteSamples)));

    locateImpulse (stimulus, recorded, expectedMix, findings);

    // Without a latency no aligned measure means anything; impulseFound stays false, which also
    // keeps the details from being printed.
    if (! findings.impulseFound)
        return findings;

    // Guards a zero period: 1536 frames over a 512-frame period are 3 periods.
    findings.latencyPeriods = double (findings.latencyFrames) / double (std::max (1, periodFrames));
    checkDryGain (expectedMix, findings);
    measureDifference (stimulus, recorded, findings);
    measureTails (stimulus, recorded, sampleRate, findings);

    // At mix 0 the check requires the input back sample for sample and skips the tails; above 0
    // the tails are checked and the difference is only reported.
    if (expectedMix <= 0.0)
    {
        if (findings.maxDifference > 0.0f)
            findings.failures.push_back (describe (
                "at mix 0 the input did not come back unchanged; largest difference ", findings.maxDifference));
    }
    else
    {
        checkTails (findings);
    }

    return findings;
}
