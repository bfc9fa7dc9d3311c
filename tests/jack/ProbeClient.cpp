/*
 * Runs the probe's JACK side: open connects to a server and registers two output and two input
 * ports, findTarget waits for the target's two inputs and two outputs, connectToTarget wires both
 * directions and removes other feeds into the target, and play hands a signal to the process
 * callback and waits until it has been recorded. The calls go in that order, each retrying on a 20
 * ms poll until its own deadline. The caller's thread and JACK's callbacks share the atomics and
 * the playing and recording pointers, which the running flag hands over; serverGone, set on
 * shutdown, cuts short the waits after open.
 */
#include "ProbeClient.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
    using Clock = std::chrono::steady_clock;

    constexpr auto kPollInterval = std::chrono::milliseconds (20);

    Clock::time_point deadlineAfter (double seconds)
    {
        // duration_cast turns fractional seconds into the clock's ticks, so 0.5 works as well as
        // whole seconds.
        return Clock::now() + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (seconds));
    }

    // The names of the target's audio ports in one direction, in the order it registered them.
    std::vector<std::string> portsOf (jack_client_t* client, const std::string& targetClient, unsigned long flags)
    {
        std::vector<std::string> names;
        // The colon keeps a target named "fx" from matching the ports of a client named "fx2".
        const auto prefix = targetClient + ":";

        if (const auto** ports = jack_get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags))
        {
            for (auto** port = ports; *port != nullptr; ++port)
                if (std::strncmp (*port, prefix.c_str(), prefix.size()) == 0)
                    names.emplace_back (*port);

            // jack_get_ports returns a null-terminated array that is freed with jack_free, or null
            // when no port matches.
            jack_free (ports);
        }

        return names;
    }

    std::string joined (const std::vector<std::string>& names)
    {
        std::string text;

        for (const auto& name : names)
            text += (text.empty() ? "" : " ") + name;

        // "none" makes an empty side visible in the error message.
        return text.empty() ? "none" : text;
    }
} // namespace

ProbeClient::~ProbeClient()
{
    // Only an opened client is torn down, deactivated first so that no callback runs while it
    // closes.
    if (client != nullptr)
    {
        jack_deactivate (client);
        jack_client_close (client);
    }
}

std::string ProbeClient::open (const char* clientName, double timeoutSeconds)
{
    const auto deadline = deadlineAfter (timeoutSeconds);
    jack_status_t status {};

    // The server may still be starting up: try again until the deadline.
    while ((client = jack_client_open (clientName, JackNoStartServer, &status)) == nullptr)
    {
        if (Clock::now() > deadline)
            return "no JACK server to connect to (status " + std::to_string (int (status)) + ")";

        std::this_thread::sleep_for (kPollInterval);
    }

    // Short names within this client; per channel, index 0 is the output we play into, 1 the input
    // we record from.
    const char* portNames[kNumChannels][2] = { { "out_1", "in_1" }, { "out_2", "in_2" } };

    for (int channel = 0; channel < kNumChannels; ++channel)
    {
        outputs[size_t (channel)] =
            jack_port_register (client, portNames[channel][0], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        inputs[size_t (channel)] =
            jack_port_register (client, portNames[channel][1], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);

        if (outputs[size_t (channel)] == nullptr || inputs[size_t (channel)] == nullptr)
            return "could not register the probe's ports";
    }

    // Each callback gets this as its argument, so the object must stay in place (copying is
    // deleted) and outlive the client; they are set before jack_activate, so the first cycle
    // already reaches process.
    jack_set_process_callback (client, processCallback, this);
    jack_set_xrun_callback (client, xrunCallback, this);
    jack_on_shutdown (client, shutdownCallback, this);

    if (jack_activate (client) != 0)
        return "could not activate the probe's client";

    return {};
}

std::string ProbeClient::findTarget (const std::string& targetClient, double timeoutSeconds)
{
    const auto deadline = deadlineAfter (timeoutSeconds);

    for (;;)
    {
        const auto ins = portsOf (client, targetClient, JackPortIsInput);
        const auto outs = portsOf (client, targetClient, JackPortIsOutput);

        // Exactly two of each: a target with one port yet, or with extra ones, keeps the loop
        // polling. The copies map the ports to channels in the order they were listed.
        if (ins.size() == kNumChannels && outs.size() == kNumChannels)
        {
            std::copy (ins.begin(), ins.end(), targetInputs.begin());
            std::copy (outs.begin(), outs.end(), targetOutputs.begin());
            return {};
        }

        // Once the server is gone no more ports will appear, so waiting out the deadline would
        // gain nothing.
        if (Clock::now() > deadline || serverGone.load())
            return "expected two audio inputs and two audio outputs of client " + targetClient
                   + "; inputs: " + joined (ins) + "; outputs: " + joined (outs);

        std::this_thread::sleep_for (kPollInterval);
    }
}

std::string ProbeClient::connectToTarget (double timeoutSeconds)
{
    const auto deadline = deadlineAfter (timeoutSeconds);

    // A host registers its ports before it activates its client, and the server refuses to
    // connect the ports of an inactive client: try again until the deadline.
    for (;;)
    {
        auto error = connectAll();

        // On a timeout the last error is returned, so the message names the connection that still
        // failed.
        if (error.empty() || Clock::now() > deadline || serverGone.load())
            return error;

        std::this_thread::sleep_for (kPollInterval);
    }
}

std::string ProbeClient::connectAll()
{
    const auto connect = [this] (const char* source, const char* destination)
    {
        const auto result = jack_connect (client, source, destination);
        // EEXIST means the connection is already there, as after a partial earlier pass, and
        // counts as made.
        return result == 0 || result == EEXIST;
    };

    for (size_t channel = 0; channel < kNumChannels; ++channel)
    {
        const auto* ourOutput = jack_port_name (outputs[channel]);
        const auto* ourInput = jack_port_name (inputs[channel]);

        if (! connect (ourOutput, targetInputs[channel].c_str()))
            return "could not connect " + std::string (ourOutput) + " to " + targetInputs[channel];

        if (! connect (targetOutputs[channel].c_str(), ourInput))
            return "could not connect " + targetOutputs[channel] + " to " + ourInput;

        // Runs after our own connection exists, and that one is spared by name.
        if (auto error = disconnectOthersFrom (targetInputs[channel], ourOutput); ! error.empty())
            return error;
    }

    return {};
}

// Whatever else feeds the target (a host's automatic connections to the server's capture ports)
// would add to what it returns; after our connection is made, the probe is its only source.
std::string ProbeClient::disconnectOthersFrom (const std::string& targetInput, const char* ourOutput)
{
    std::string error;

    // Lists the name of every port connected to the target's input; a null result means none is.
    if (const auto** sources = jack_port_get_all_connections (client, jack_port_by_name (client, targetInput.c_str())))
    {
        for (auto** source = sources; *source != nullptr; ++source)
            if (std::strcmp (*source, ourOutput) != 0 && jack_disconnect (client, *source, targetInput.c_str()) != 0)
                error = "could not disconnect " + std::string (*source) + " from " + targetInput;

        jack_free (sources);
    }

    return error;
}

std::string ProbeClient::play (const StereoSignal& signal, StereoSignal& recorded, double timeoutSeconds)
{
    // Sized like the signal and zeroed, so each played frame has its recording slot at the same
    // index.
    recorded = StereoSignal (signal.size());
    playing = &signal;
    recording = &recorded;
    // Reset before running goes up, so the callback starts at frame 0 and a finished flag from an
    // earlier play is cleared.
    position.store (0);
    finished.store (false);
    running.store (true); // publishes the three members above to the process callback

    const auto deadline = deadlineAfter (timeoutSeconds);

    // The callback sets finished after copying the last frame; this thread only polls for it.
    while (! finished.load())
    {
        if (serverGone.load())
            return "the JACK server went away while the probe was playing";

        if (Clock::now() > deadline)
        {
            // Deactivating waits for a running process callback, which then never touches the
            // caller's buffers again.
            running.store (false);
            jack_deactivate (client);
            return "the server's clock ran too slowly: " + std::to_string (position.load()) + " of "
                   + std::to_string (signal.size()) + " frames played";
        }

        std::this_thread::sleep_for (kPollInterval);
    }

    return {};
}

std::string ProbeClient::describeTarget() const
{
    // The four names are empty until findTarget has succeeded.
    return "inputs " + targetInputs[0] + " " + targetInputs[1] + ", outputs " + targetOutputs[0] + " "
           + targetOutputs[1];
}

int ProbeClient::processCallback (jack_nframes_t numFrames, void* probe)
{
    static_cast<ProbeClient*> (probe)->process (numFrames);
    return 0;
}

int ProbeClient::xrunCallback (void* probe)
{
    // Runs on a JACK thread, hence the atomic counter that xruns() reads.
    ++static_cast<ProbeClient*> (probe)->xrunCount;
    return 0;
}

void ProbeClient::shutdownCallback (void* probe)
{
    // Only raises the flag; the waiting loops on the caller's thread see it on their next poll.
    static_cast<ProbeClient*> (probe)->serverGone.store (true);
}

void ProbeClient::process (jack_nframes_t numFrames)
{
    // Outputs are zeroed first on every cycle, so they send silence between plays and after the
    // signal ends within a period.
    std::array<float*, kNumChannels> out {};
    std::array<const float*, kNumChannels> in {};

    for (size_t channel = 0; channel < kNumChannels; ++channel)
    {
        out[channel] = static_cast<float*> (jack_port_get_buffer (outputs[channel], numFrames));
        in[channel] = static_cast<const float*> (jack_port_get_buffer (inputs[channel], numFrames));
        std::fill (out[channel], out[channel] + numFrames, 0.0f);
    }

    // Reading running as true makes the members that play set before raising it visible here.
    if (! running.load())
        return;

    const auto total = playing->size();
    const auto start = position.load();
    // The last cycle copies only what is left: 1000 frames in 256-frame periods take four cycles,
    // of 256, 256, 256 and 232 frames.
    const auto count = std::min (std::size_t (numFrames), total - start);

    std::copy_n (playing->left.data() + start, count, out[0]);
    std::copy_n (playing->right.data() + start, count, out[1]);
    // Input frame k of a cycle lands at the same index as output frame k, so the recording lags
    // the signal by exactly the round trip.
    std::copy_n (in[0], count, recording->left.data() + start);
    std::copy_n (in[1], count, recording->right.data() + start);
    position.store (start + count);

    // running drops before finished rises, so once play sees finished, no later cycle touches the
    // caller's buffers.
    if (start + count == total)
    {
        running.store (false);
        finished.store (true);
    }
}
