/*
 * Adapts the reverb processor to the CLAP plug-in interface. The constructor fills clap_plugin_t
 * with lambdas that recover the instance from plugin_data and forward each call to its methods,
 * and getExtension hands out static tables whose entry points do the same. process copies the
 * input to the output and runs the processor in place, in pieces split at each parameter event's
 * frame. Parameter changes cross threads through per-parameter atomics. Host values set on the
 * audio thread reach the listeners later through notifyHostChanges. Editor changes queued by the
 * listener callbacks leave as output events from process or flush.
 */
#include "ClapPlugin.h"

#include "BlockPieces.h"
#include "ClapGui.h"
#include "ClapState.h"

#include <cmath>
#include <cstring>

namespace
{
    // The reverb's tail as the processor reports it to every format.
    uint32_t tailInSamples (const AudioPluginAudioProcessor& processor)
    {
        // A product of zero or less, as when no rate is set yet, reports no tail. Otherwise the
        // result is rounded up so the tail is never cut short: 2 s at 48000 Hz gives 96000.
        const auto samples = processor.getTailLengthSeconds() * processor.getSampleRate();
        return samples > 0.0 ? (uint32_t) std::ceil (samples) : 0;
    }

    constexpr uint32_t kNumChannels = 2;

    ClapPluginInstance& instanceOf (const clap_plugin_t* plugin)
    {
        // plugin_data is set to the instance in the constructor, so every callback reaches the
        // instance that owns its clap_plugin_t.
        return *ClapPluginInstance::fromClapPlugin (plugin);
    }
} // namespace

//==============================================================================
ClapPluginInstance::ClapPluginInstance (const clap_host_t* hostIn) : host (*hostIn)
{
    // Marks the calling thread as the framework's message thread before the processor and its
    // parameters are used here.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    const auto& processorParameters = processor.getParameters();
    jassert (processorParameters.size() == (int) kParameters.size());

    for (std::size_t index = 0; index < kParameters.size(); ++index)
    {
        // Both tables are filled by index in kParameters' order. The jassert checks only the
        // count, not the order.
        parameters[index] = dynamic_cast<juce::RangedAudioParameter*> (processorParameters[(int) index]);
        liveValues[index] = processor.parameters.getRawParameterValue (kParameters[index].id);
    }

    plugin.desc = orvaneClapDescriptor();
    plugin.plugin_data = this;
    plugin.init = [] (const clap_plugin_t* p)
    {
        return instanceOf (p).init();
    };
    plugin.destroy = [] (const clap_plugin_t* p)
    {
        // Destroy frees the whole instance, including the clap_plugin_t it is handed. The host
        // must not use that pointer afterwards.
        delete &instanceOf (p);
    };
    plugin.activate = [] (const clap_plugin_t* p, double rate, uint32_t minFrames, uint32_t maxFrames)
    {
        return instanceOf (p).activate (rate, minFrames, maxFrames);
    };
    plugin.deactivate = [] (const clap_plugin_t* p)
    {
        instanceOf (p).deactivate();
    };
    plugin.start_processing = [] (const clap_plugin_t* p)
    {
        return instanceOf (p).startProcessing();
    };
    plugin.stop_processing = [] (const clap_plugin_t* p)
    {
        instanceOf (p).stopProcessing();
    };
    plugin.reset = [] (const clap_plugin_t* p)
    {
        instanceOf (p).reset();
    };
    plugin.process = [] (const clap_plugin_t* p, const clap_process_t* process)
    {
        // A null process struct is reported as an error instead of being dereferenced.
        return process != nullptr ? instanceOf (p).process (*process) : CLAP_PROCESS_ERROR;
    };
    plugin.get_extension = [] (const clap_plugin_t* p, const char* id)
    {
        return instanceOf (p).getExtension (id);
    };
    plugin.on_main_thread = [] (const clap_plugin_t* p)
    {
        instanceOf (p).onMainThread();
    };

    // From here on, editor changes reach queueForHost through the listener callbacks.
    processor.addListener (this);
}

ClapPluginInstance::~ClapPluginInstance()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    // The editor is torn down first, while this thread is marked as the message thread and the
    // processor still exists.
    gui.reset();
    processor.removeListener (this);
}

ClapPluginInstance* ClapPluginInstance::fromClapPlugin (const clap_plugin_t* clapPlugin)
{
    return static_cast<ClapPluginInstance*> (clapPlugin->plugin_data);
}

bool ClapPluginInstance::init()
{
    // Hosts may offer nothing (a probe instance's host answers every query with null).
    if (host.get_extension != nullptr)
    {
        // Either pointer may stay null. Every later use checks for that.
        hostParams = static_cast<const clap_host_params_t*> (host.get_extension (&host, CLAP_EXT_PARAMS));
        hostState = static_cast<const clap_host_state_t*> (host.get_extension (&host, CLAP_EXT_STATE));
    }

    return true;
}

bool ClapPluginInstance::activate (double sampleRate, uint32_t, uint32_t maxFrames)
{
    // Refusing the activation leaves the instance inactive, so startProcessing also fails.
    if (! AudioPluginAudioProcessor::isSupportedSampleRate (sampleRate) || maxFrames < 1)
        return false;

    // The host's maximum is capped at kMaxPreparedFrames. With a cap of 1024 and a host maximum of
    // 4096, the processor is prepared for 1024 frames and processAudio splits longer runs.
    preparedFrames = juce::jmin (maxFrames, kMaxPreparedFrames);
    // Sets the rate before prepareToPlay, so getSampleRate, which the tail uses, reports it.
    processor.setRateAndBufferSizeDetails (sampleRate, (int) preparedFrames);
    processor.prepareToPlay (sampleRate, (int) preparedFrames);
    active = true;
    return true;
}

// Hosts may deactivate without stopping first: nothing here depends on the processing state.
void ClapPluginInstance::deactivate()
{
    active = false;
    // A zero prepared size makes processAudio do nothing if a block arrives while inactive.
    preparedFrames = 0;
    processor.releaseResources();
}

bool ClapPluginInstance::startProcessing()
{
    // Processing can start only after a successful activate.
    return active;
}

void ClapPluginInstance::stopProcessing() {}

// Hosts reset on the audio thread (after a jump in the timeline, say): the processor's own reset
// silences the tail without allocating.
void ClapPluginInstance::reset()
{
    processor.reset();
}

void ClapPluginInstance::onMainThread()
{
    notifyHostChanges();
}

//==============================================================================
clap_process_status ClapPluginInstance::process (const clap_process_t& process)
{
    // At least one input port and one output port are required.
    if (process.audio_inputs_count < 1 || process.audio_outputs_count < 1 || process.audio_inputs == nullptr
        || process.audio_outputs == nullptr)
        return CLAP_PROCESS_ERROR;

    const auto& input = process.audio_inputs[0];
    auto& output = process.audio_outputs[0];

    // Both main ports need at least two channels. Only the first two are read or written.
    if (input.data32 == nullptr || output.data32 == nullptr || input.channel_count < kNumChannels
        || output.channel_count < kNumChannels)
        return CLAP_PROCESS_ERROR;

    // Each piece raises these peaks. They start from silence for every block.
    blockPeaks.fill (0.0f);

    // The processor works in place: the input goes to the output first, unless they are one.
    for (uint32_t channel = 0; channel < kNumChannels; ++channel)
        if (output.data32[channel] != input.data32[channel])
            std::memmove (output.data32[channel], input.data32[channel], process.frames_count * sizeof (float));

    // Each parameter event takes effect at its own frame: the block is processed in pieces
    // between events, which sounds exactly as one piece would when nothing changes.
    const auto* events = process.in_events;
    // Without an input queue there are no events, and the whole block is processed in one run.
    const auto numEvents = events != nullptr ? events->size (events) : 0u;
    uint32_t position = 0;

    for (uint32_t eventIndex = 0; eventIndex < numEvents; ++eventIndex)
    {
        const auto* event = events->get (events, eventIndex);

        if (event == nullptr)
            continue;

        // Times past the block are clamped to its end. An event earlier than position takes effect
        // at position. For example, with 512 frames and events at 100 and 300, the runs are 0–100,
        // 100–300, and then 300–512 after the loop.
        const auto eventFrame = juce::jmin (event->time, process.frames_count);

        if (eventFrame > position)
        {
            processAudio (process, position, eventFrame - position);
            position = eventFrame;
        }

        // applyEvent ignores anything but a core parameter value event.
        applyEvent (*event);
    }

    // The frames after the last event, or the whole block if nothing split it.
    if (position < process.frames_count)
        processAudio (process, position, process.frames_count - position);

    // The meters read the peak of the whole block, as with a block processed in one piece.
    processor.outputLevelLeft.store (blockPeaks[0]);
    processor.outputLevelRight.store (blockPeaks[1]);

    // Editor changes made since the last block leave with this block's output events.
    sendPendingToHost (process.out_events);
    return CLAP_PROCESS_CONTINUE;
}

void ClapPluginInstance::processAudio (const clap_process_t& process, uint32_t start, uint32_t length)
{
    // Before activation or after deactivate, the block passes through as the copied input.
    if (preparedFrames == 0)
        return;

    const std::array<float*, 2> channels { process.audio_outputs[0].data32[0], process.audio_outputs[0].data32[1] };

    // Piece starts are relative to this run, hence start + pieceStart when locating the host's
    // frames.
    forEachPiece (length, preparedFrames, [&] (uint32_t pieceStart, uint32_t pieceLength)
    { processPiece (channels, start + pieceStart, pieceLength); });
}

void ClapPluginInstance::processPiece (std::array<float*, 2> channels, uint32_t start, uint32_t length)
{
    // Points into the host's buffers at the piece's offset. setDataToReferTo wraps them without
    // copying or allocating.
    std::array<float*, 2> piece { channels[0] + start, channels[1] + start };
    pieceBuffer.setDataToReferTo (piece.data(), (int) piece.size(), (int) length);
    processor.processBlock (pieceBuffer, noMidi);

    blockPeaks[0] = std::max (blockPeaks[0], processor.outputLevelLeft.load());
    blockPeaks[1] = std::max (blockPeaks[1], processor.outputLevelRight.load());
}

void ClapPluginInstance::applyEvent (const clap_event_header_t& event)
{
    // The size check comes before the cast, so a shorter event is never read as a value event.
    if (event.space_id != CLAP_CORE_EVENT_SPACE_ID || event.type != CLAP_EVENT_PARAM_VALUE
        || event.size < sizeof (clap_event_param_value_t))
        return;

    const auto& change = reinterpret_cast<const clap_event_param_value_t&> (event);

    // Unknown ids and non-finite values are dropped.
    if (const auto index = clapparams::indexOfClapId (change.param_id); index && std::isfinite (change.value))
        setParameterFromHost (*index, change.value);
}

// The parameter object and the processor's live value, both atomic: what the host-notifying
// setter would store, without its listeners' locks. The listeners hear of it on the main thread.
void ClapPluginInstance::setParameterFromHost (std::size_t index, double plainValue)
{
    auto& parameter = *parameters[index];
    // Converting to 0–1 clamps and snaps the plain value before it is stored.
    parameter.setValue (parameter.convertTo0to1 ((float) plainValue));
    // Reads back from the parameter rather than plainValue, so the processor sees the snapped,
    // clamped value.
    liveValues[index]->store (parameter.convertFrom0to1 (parameter.getValue()));
    changedByHost[index].store (true);
}

void ClapPluginInstance::notifyHostChanges()
{
    // While this is set, audioProcessorParameterChanged ignores the notifications below, so host
    // values are not echoed back. The previous value is restored on exit.
    const juce::ScopedValueSetter<bool> fromHost (applyingHostValues, true);

    // exchange clears and tests in one step. A flag the audio thread sets during this loop is
    // caught on the next call.
    for (std::size_t index = 0; index < kParameters.size(); ++index)
        if (changedByHost[index].exchange (false))
            parameters[index]->sendValueChangedMessageToListeners (parameters[index]->getValue());
}

//==============================================================================
void ClapPluginInstance::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float)
{
    // Only changes not coming from the host are queued. Gestures are always queued.
    if (! applyingHostValues)
        queueForHost (parameterIndex, valueChanged);
}

void ClapPluginInstance::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex)
{
    queueForHost (parameterIndex, gestureBegin);
}

void ClapPluginInstance::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex)
{
    queueForHost (parameterIndex, gestureEnd);
}

void ClapPluginInstance::queueForHost (int parameterIndex, uint32_t what)
{
    // Indices outside kParameters are ignored.
    if (parameterIndex < 0 || parameterIndex >= (int) kParameters.size())
        return;

    // Bits accumulate until sent. Several value changes before a flush become one event carrying
    // the latest live value.
    pendingToHost[(std::size_t) parameterIndex].fetch_or (what);
    requestHostFlush();
}

// Only from the main thread: the host then calls process or flush, which sends the events.
void ClapPluginInstance::requestHostFlush() const
{
    if (hostParams != nullptr && hostParams->request_flush != nullptr)
        hostParams->request_flush (&host);
}

// Each parameter's bits are taken and cleared. Without an output queue they are dropped.
void ClapPluginInstance::sendPendingToHost (const clap_output_events_t* out)
{
    for (std::size_t index = 0; index < kParameters.size(); ++index)
    {
        const auto pending = pendingToHost[index].exchange (0);

        if (pending == 0)
            continue;

        if (out == nullptr || out->try_push == nullptr)
            continue;

        const auto id = clapparams::kClapIds[index].clapId;

        const auto pushGesture = [&] (uint16_t type)
        {
            clap_event_param_gesture_t gesture {};
            // Fields: size, time 0 (the block's first frame), core space, the given type, and no
            // flags.
            gesture.header = { sizeof (gesture), 0, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
            gesture.param_id = id;
            out->try_push (out, &gesture.header);
        };

        // Begin, value and end are pushed in that order, so a whole gesture queued between flushes
        // still arrives in order.
        if ((pending & gestureBegin) != 0)
            pushGesture (CLAP_EVENT_PARAM_GESTURE_BEGIN);

        if ((pending & valueChanged) != 0)
        {
            clap_event_param_value_t change {};
            change.header = { sizeof (change), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
            change.param_id = id;
            // -1 in these fields means the change is not tied to a note, port, channel or key.
            change.note_id = -1;
            change.port_index = -1;
            change.channel = -1;
            change.key = -1;
            // Sends the current live value, not the value at the moment of the change.
            change.value = liveValues[index]->load();
            out->try_push (out, &change.header);
        }

        if ((pending & gestureEnd) != 0)
            pushGesture (CLAP_EVENT_PARAM_GESTURE_END);
    }
}

//==============================================================================
bool ClapPluginInstance::getParameterValue (clap_id id, double& value) const
{
    const auto index = clapparams::indexOfClapId (id);

    if (! index)
        return false;

    // Returns the processor's live value, which already includes host events applied on the audio
    // thread.
    value = liveValues[*index]->load();
    return true;
}

bool ClapPluginInstance::parameterValueToText (clap_id id, double value, char* display, uint32_t size) const
{
    const auto index = clapparams::indexOfClapId (id);

    if (! index || display == nullptr || size == 0 || ! std::isfinite (value))
        return false;

    const auto text = clapparams::textOf (*parameters[*index], value);
    // copyToUTF8 truncates to fit size bytes, including the terminator.
    text.copyToUTF8 (display, size);
    return true;
}

bool ClapPluginInstance::parameterTextToValue (clap_id id, const char* display, double& value) const
{
    const auto index = clapparams::indexOfClapId (id);

    if (! index || display == nullptr)
        return false;

    const auto read = clapparams::valueOf (*parameters[*index], juce::String::fromUTF8 (display));

    if (! read)
        return false;

    value = *read;
    return true;
}

// [active ? audio-thread : main-thread]: the events take effect at once; on the main thread the
// listeners hear of them straight away too.
void ClapPluginInstance::flushParameters (const clap_input_events_t* in, const clap_output_events_t* out)
{
    const auto numEvents = in != nullptr ? in->size (in) : 0u;

    for (uint32_t eventIndex = 0; eventIndex < numEvents; ++eventIndex)
        if (const auto* event = in->get (in, eventIndex))
            applyEvent (*event);

    sendPendingToHost (out);

    // Inactive means this runs on the main thread, so the listeners are told at once. While
    // active, the flags wait for the main thread.
    if (! active)
        notifyHostChanges();
}

//==============================================================================
bool ClapPluginInstance::saveState (const clap_ostream_t& stream)
{
    // Hands pending host values to the listeners first, so the saved state includes automation
    // applied on the audio thread.
    notifyHostChanges();
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return clapstate::writeAll (stream, blob);
}

bool ClapPluginInstance::loadState (const clap_istream_t& stream)
{
    juce::MemoryBlock blob;

    // A stream that cannot be read, or a blob the processor refuses, fails the load before
    // anything changes.
    if (! clapstate::readAll (stream, blob) || ! clapstate::isAccepted (blob, processor))
        return false;

    {
        // Restoring the state fires parameter changes. The guard keeps them from being sent back
        // to the host.
        const juce::ScopedValueSetter<bool> fromHost (applyingHostValues, true);
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
    }

    // Asks the host to read every value again after the restore.
    if (hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (&host, CLAP_PARAM_RESCAN_VALUES);

    return true;
}

//==============================================================================
// The extensions' entry points, each handing over to the instance.
namespace
{
    uint32_t parameterCount (const clap_plugin_t*)
    {
        return (uint32_t) kParameters.size();
    }

    bool parameterInfo (const clap_plugin_t*, uint32_t index, clap_param_info_t* info)
    {
        // Rejects an index past the table or a null output.
        if (index >= kParameters.size() || info == nullptr)
            return false;

        *info = clapparams::infoOf (index);
        return true;
    }

    bool parameterValue (const clap_plugin_t* plugin, clap_id id, double* value)
    {
        return value != nullptr && instanceOf (plugin).getParameterValue (id, *value);
    }

    bool valueToText (const clap_plugin_t* plugin, clap_id id, double value, char* display, uint32_t size)
    {
        return instanceOf (plugin).parameterValueToText (id, value, display, size);
    }

    bool textToValue (const clap_plugin_t* plugin, clap_id id, const char* display, double* value)
    {
        return value != nullptr && instanceOf (plugin).parameterTextToValue (id, display, *value);
    }

    void flush (const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out)
    {
        instanceOf (plugin).flushParameters (in, out);
    }

    const clap_plugin_params_t paramsExtension { parameterCount, parameterInfo, parameterValue,
                                                 valueToText,    textToValue,   flush };

    // One stereo main port each way. There is no mono layout to offer: the headers have no
    // extension through which a host could choose one.
    uint32_t audioPortCount (const clap_plugin_t*, bool)
    {
        // One main port in each direction.
        return 1;
    }

    bool audioPortInfo (const clap_plugin_t*, uint32_t index, bool isInput, clap_audio_port_info_t* info)
    {
        if (index != 0 || info == nullptr)
            return false;

        *info = {};
        info->id = 0;
        // info was zeroed first, so the copied name stays terminated.
        std::strncpy (info->name, isInput ? "Input" : "Output", sizeof (info->name) - 1);
        info->flags = CLAP_AUDIO_PORT_IS_MAIN;
        info->channel_count = kNumChannels;
        info->port_type = CLAP_PORT_STEREO;
        // Pairs with the other direction's port 0. process still handles separate input and output
        // buffers.
        info->in_place_pair = 0;
        return true;
    }

    const clap_plugin_audio_ports_t audioPortsExtension { audioPortCount, audioPortInfo };

    // The processor never delays its output.
    uint32_t latency (const clap_plugin_t*)
    {
        return 0;
    }

    const clap_plugin_latency_t latencyExtension { latency };

    uint32_t tail (const clap_plugin_t* plugin)
    {
        return tailInSamples (instanceOf (plugin).getProcessor());
    }

    const clap_plugin_tail_t tailExtension { tail };

    bool saveState (const clap_plugin_t* plugin, const clap_ostream_t* stream)
    {
        return stream != nullptr && instanceOf (plugin).saveState (*stream);
    }

    bool loadState (const clap_plugin_t* plugin, const clap_istream_t* stream)
    {
        return stream != nullptr && instanceOf (plugin).loadState (*stream);
    }

    const clap_plugin_state_t stateExtension { saveState, loadState };
} // namespace

const void* ClapPluginInstance::getExtension (const char* id) const
{
    // A null id matches no extension.
    if (id == nullptr)
        return nullptr;

    const auto is = [id] (const char* extension)
    {
        return std::strcmp (id, extension) == 0;
    };

    if (is (CLAP_EXT_PARAMS))
        return &paramsExtension;

    if (is (CLAP_EXT_AUDIO_PORTS))
        return &audioPortsExtension;

    if (is (CLAP_EXT_LATENCY))
        return &latencyExtension;

    if (is (CLAP_EXT_TAIL))
        return &tailExtension;

    if (is (CLAP_EXT_STATE))
        return &stateExtension;

    // The gui and timer tables are defined with ClapGui.
    if (is (CLAP_EXT_GUI))
        return &ClapGui::extension;

    if (is (CLAP_EXT_TIMER_SUPPORT))
        return &ClapGui::timerExtension;

    return nullptr;
}
