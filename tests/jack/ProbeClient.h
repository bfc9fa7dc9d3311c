#pragma once

#include "ProbeSignal.h"

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <string>

// A JACK client with two audio outputs and two audio inputs that patches itself around another
// client (ours out -> its in, its out -> ours in), plays a signal into it and records what comes
// back, frame for frame in its process callback. It connects to the server that libjack picks
// (JACK_DEFAULT_SERVER names it) and never starts one. Every call runs on the caller's thread;
// only the process, xrun and shutdown callbacks run on JACK's threads.
class ProbeClient final
{
public:
    ProbeClient() = default;
    ~ProbeClient();

    // Each of these returns an empty string on success, else what went wrong.
    std::string open (const char* clientName, double timeoutSeconds);
    std::string findTarget (const std::string& targetClient, double timeoutSeconds);
    std::string connectToTarget (double timeoutSeconds);
    std::string play (const StereoSignal& signal, StereoSignal& recorded, double timeoutSeconds);

    double sampleRate() const { return double (jack_get_sample_rate (client)); }
    int periodFrames() const { return int (jack_get_buffer_size (client)); }
    int xruns() const noexcept { return xrunCount.load(); }
    std::string describeTarget() const;

private:
    static constexpr int kNumChannels = 2;

    static int processCallback (jack_nframes_t numFrames, void* probe);
    static int xrunCallback (void* probe);
    static void shutdownCallback (void* probe);

    void process (jack_nframes_t numFrames);
    std::string connectAll();
    std::string disconnectOthersFrom (const std::string& targetInput, const char* ourOutput);

    jack_client_t* client = nullptr;
    std::array<jack_port_t*, kNumChannels> outputs {}, inputs {};
    std::array<std::string, kNumChannels> targetInputs, targetOutputs;

    // Set before running is raised, read only by the process callback while it is up.
    const StereoSignal* playing = nullptr;
    StereoSignal* recording = nullptr;

    std::atomic<bool> running { false };
    std::atomic<bool> finished { false };
    std::atomic<bool> serverGone { false };
    std::atomic<int> xrunCount { 0 };
    std::atomic<std::size_t> position { 0 }; // frames played; written by the process callback only

    ProbeClient (const ProbeClient&) = delete;
    ProbeClient& operator= (const ProbeClient&) = delete;
};
