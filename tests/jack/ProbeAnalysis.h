#pragma once

#include "ProbeSignal.h"

#include <string>
#include <vector>

// What the probe concludes from the audio that came back from the effect under test: where the
// impulse returned (the round trip's latency), how loud its dry part is, and, depending on the
// effect's expected mix, either a decaying reverberant tail after the impulse and after the burst
// (mix above 0) or the sent signal returned sample for sample (mix 0).

struct Findings
{
    bool impulseFound = false;
    long latencyFrames = 0;
    double latencyPeriods = 0.0;
    float dryGainLeft = 0.0f, dryGainRight = 0.0f; // returned impulse over sent impulse
    long nonFiniteSamples = 0;

    // RMS levels in dB relative to full scale, over both channels, of 100 ms windows.
    double impulseTailEarlyDb = 0.0;     // 50 ms after the impulse
    double impulseTailOneSecondDb = 0.0; // 1 s after the impulse
    double burstTailStartDb = 0.0;       // right after the burst ends
    double burstTailOneSecondDb = 0.0;   // 1 s after the burst ends

    float maxDifference = 0.0f; // largest |returned - sent| after alignment
    std::vector<std::string> failures;

    bool passed() const noexcept { return failures.empty(); }
};

// Whether the pilot's ping came back, at the dry level that the expected mix gives it.
bool pilotReturned (const StereoSignal& recorded, double expectedMix);

// expectedMix is the effect's mix, 0 (dry) up to but excluding 1; periodFrames the server's period.
Findings analyse (const Stimulus& stimulus, const StereoSignal& recorded, double expectedMix, double sampleRate,
                  int periodFrames);
