// A JACK client for end-to-end checks of the effect running in a real-time host: it patches itself
// around the host's JACK client, plays an impulse and a noise burst through it, records what comes
// back and checks it against the effect's expected mix.
//
// Usage: orvane_jack_probe <target client> <expected mix> [seconds to wait for the target]
// Prints what it measured; exits 0 when every check passed, 1 when one failed, 2 on a setup error.

#include "ProbeAnalysis.h"
#include "ProbeClient.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
    constexpr const char* kClientName = "orvane-probe";
    constexpr double kDefaultWaitSeconds = 60.0;
    constexpr double kMaxLatencySeconds = 0.5;

    // A loaded machine may run the server's clock late; give the recording that much more time.
    constexpr double kPlaybackTimeFactor = 4.0;
    constexpr double kPlaybackExtraSeconds = 10.0;

    constexpr int kExitFailed = 1;
    constexpr int kExitSetupError = 2;

    void printFindings (const Findings& findings, double expectedMix, int xruns)
    {
        if (findings.impulseFound)
        {
            std::printf ("round trip: %ld frames = %.2f periods\n", findings.latencyFrames, findings.latencyPeriods);
            std::printf ("dry gain of the returned impulse: left %.6f, right %.6f (expected %.6f)\n",
                         double (findings.dryGainLeft), double (findings.dryGainRight), 1.0 - expectedMix);
            std::printf ("impulse tail: %.1f dBFS 50 ms after it, %.1f dBFS 1 s after it\n",
                         findings.impulseTailEarlyDb, findings.impulseTailOneSecondDb);
            std::printf ("burst tail: %.1f dBFS as it ends, %.1f dBFS 1 s later\n", findings.burstTailStartDb,
                         findings.burstTailOneSecondDb);
            std::printf ("largest difference from the sent signal: %g\n", double (findings.maxDifference));
        }

        std::printf ("xruns reported by the server: %d\n", xruns);

        for (const auto& failure : findings.failures)
            std::printf ("FAIL: %s\n", failure.c_str());
    }

    // Pings the target until a ping comes back, so that the test signal meets a running host.
    std::string waitForAudio (ProbeClient& probe, double expectedMix, double timeoutSeconds)
    {
        const auto pilot = makePilot (probe.sampleRate(), kMaxLatencySeconds);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (timeoutSeconds);
        StereoSignal recorded (0);

        do
        {
            if (auto error = probe.play (pilot, recorded, timeoutSeconds); ! error.empty())
                return error;

            if (pilotReturned (recorded, expectedMix))
                return {};
        } while (std::chrono::steady_clock::now() < deadline);

        return "the target passed no audio through within the time allowed";
    }

    int setupError (const std::string& error)
    {
        std::printf ("FAIL: %s\n", error.c_str());
        return kExitSetupError;
    }
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 3 || argc > 4)
    {
        std::fprintf (stderr, "usage: %s <target client> <expected mix> [seconds to wait]\n", argv[0]);
        return kExitSetupError;
    }

    // Line by line, so that what the probe saw survives if it has to be killed.
    std::setvbuf (stdout, nullptr, _IOLBF, 0);

    const std::string target = argv[1];
    const auto expectedMix = std::atof (argv[2]);
    const auto waitSeconds = argc == 4 ? std::atof (argv[3]) : kDefaultWaitSeconds;

    if (! (expectedMix >= 0.0 && expectedMix < 1.0))
        return setupError ("the expected mix must be at least 0 and below 1");

    ProbeClient probe;

    if (auto error = probe.open (kClientName, waitSeconds); ! error.empty())
        return setupError (error);

    std::printf ("server: %.0f Hz, period %d frames\n", probe.sampleRate(), probe.periodFrames());

    if (auto error = probe.findTarget (target, waitSeconds); ! error.empty())
        return setupError (error);

    std::printf ("target %s: %s\n", target.c_str(), probe.describeTarget().c_str());

    if (auto error = probe.connectToTarget (waitSeconds); ! error.empty())
        return setupError (error);

    if (auto error = waitForAudio (probe, expectedMix, waitSeconds); ! error.empty())
        return setupError (error);

    const auto stimulus = makeStimulus (probe.sampleRate(), kMaxLatencySeconds);
    const auto seconds = double (stimulus.signal.size()) / probe.sampleRate();
    StereoSignal recorded (0);

    if (auto error = probe.play (stimulus.signal, recorded, seconds * kPlaybackTimeFactor + kPlaybackExtraSeconds);
        ! error.empty())
        return setupError (error);

    const auto findings = analyse (stimulus, recorded, expectedMix, probe.sampleRate(), probe.periodFrames());
    printFindings (findings, expectedMix, probe.xruns());

    std::printf ("%s\n", findings.passed() ? "PASS" : "FAILED");
    return findings.passed() ? 0 : kExitFailed;
}
