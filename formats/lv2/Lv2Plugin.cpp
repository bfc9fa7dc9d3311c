/*
 * Adapts the audio processor to LV2's C entry points, whose callbacks cast the host's handle back
 * to an instance and forward to it. Construction finds urid:map and the options among the host's
 * features and picks the block length that activate prepares the processor with. Each run reads
 * the control ports into parameters, copies input to output, and processes the output in place in
 * pieces of at most that length. It then writes the pieces' peaks to the level ports. Save and
 * restore go through the owned Lv2State, which also decides when a port's value is taken without
 * being applied.
 */
#include "Lv2Plugin.h"

#include "BlockPieces.h"
#include "Lv2Features.h"

#include <lv2/atom/atom.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace
{
    // Copies the bytes instead of dereferencing a cast pointer, because host option data need not
    // be aligned for Number.
    template <typename Number>
    Number readUnaligned (const void* data)
    {
        Number number;
        std::memcpy (&number, data, sizeof (Number));
        return number;
    }

    // Exact on purpose: the port has moved when the host wrote any other float into it, however
    // close. NaN equals nothing, which makes it the "not read yet" mark. std::equal_to compares
    // without the float-equality warning, as the framework's exactlyEqual does from JUCE 8 on.
    bool isSameFloat (float portValue, float lastValue)
    {
        return std::equal_to<float>() (portValue, lastValue);
    }
} // namespace

//==============================================================================
Lv2PluginInstance::Lv2PluginInstance (double rate, const LV2_Feature* const* features)
    : sampleRate (rate),
      uridMap (static_cast<const LV2_URID_Map*> (lv2features::find (features, lv2features::kUridMap))),
      state (processor, uridMap)
{
    const auto& processorParameters = processor.getParameters();
    jassert (processorParameters.size() == (int) lv2ports::kNumParameters);

    // Each parameter and its live atomic are cached once here, so run never looks them up by ID;
    // the index here is the parameter slot of the port table.
    for (size_t index = 0; index < lv2ports::kNumParameters; ++index)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processorParameters[(int) index]);
        parameters[index] = parameter;
        liveValues[index] = processor.parameters.getRawParameterValue (parameter->paramID);
    }

    mapOptionTypes();
    blockLength = chooseBlockLength (
        static_cast<const LV2_Options_Option*> (lv2features::find (features, lv2features::kOptions)));

    lastPortValue.fill (std::numeric_limits<float>::quiet_NaN());
}

Lv2PluginInstance::~Lv2PluginInstance() = default;

void Lv2PluginInstance::mapOptionTypes()
{
    // Without urid:map every URID stays 0, and chooseBlockLength returns the default before
    // comparing any of them.
    if (uridMap == nullptr)
        return;

    const auto uridOf = [map = uridMap] (const char* uri)
    {
        return map->map (map->handle, uri);
    };
    auto& mapped = optionTypes;
    mapped.atomInt = uridOf (LV2_ATOM__Int);
    mapped.atomLong = uridOf (LV2_ATOM__Long);
    mapped.atomFloat = uridOf (LV2_ATOM__Float);
    mapped.atomDouble = uridOf (LV2_ATOM__Double);
    mapped.maxBlockLength = uridOf (lv2features::kMaxBlockLength.uri);
    mapped.nominalBlockLength = uridOf (lv2features::kNominalBlockLength.uri);
}

// Hosts hand the block lengths over as 32- or 64-bit integers, and a few as floats.
std::optional<int> Lv2PluginInstance::readBlockLength (const LV2_Options_Option& option) const
{
    if (option.value == nullptr)
        return {};

    const auto& types = optionTypes;
    const auto isInteger = option.type == types.atomInt || option.type == types.atomLong;
    const auto isFloat = option.type == types.atomFloat || option.type == types.atomDouble;
    double length = 0.0;

    // The size must fit the type: an Int of 4 bytes reads as int32 and a Long of 8 as int64; any
    // other pairing is refused rather than misread.
    if (isInteger && option.size == sizeof (int32_t))
        length = readUnaligned<int32_t> (option.value);
    else if (isInteger && option.size == sizeof (int64_t))
        length = (double) readUnaligned<int64_t> (option.value);
    else if (isFloat && option.size == sizeof (float))
        length = readUnaligned<float> (option.value);
    else if (isFloat && option.size == sizeof (double))
        length = readUnaligned<double> (option.value);
    else
        return {};

    // Non-finite values and lengths under one frame are refused; the rest are capped and
    // truncated, so 65536 becomes 8192 and 512.7 becomes 512.
    if (! std::isfinite (length) || length < 1.0)
        return {};

    return (int) std::min (length, (double) kMaxPreparedBlockLength);
}

int Lv2PluginInstance::chooseBlockLength (const LV2_Options_Option* options) const
{
    if (options == nullptr || uridMap == nullptr)
        return kDefaultBlockLength;

    std::optional<int> maximum, nominal;

    // The list ends at an entry with key 0 and a null value. A later entry with the same key
    // replaces the earlier reading, even when it reads as empty.
    for (auto* option = options; option->key != 0 || option->value != nullptr; ++option)
    {
        if (option->context != LV2_OPTIONS_INSTANCE)
            continue;

        if (option->key == optionTypes.maxBlockLength)
            maximum = readBlockLength (*option);
        else if (option->key == optionTypes.nominalBlockLength)
            nominal = readBlockLength (*option);
    }

    // A maximum of 1024 with a nominal 256 gives 1024; a nominal 256 alone gives 256; neither
    // gives 4096.
    return maximum.value_or (nominal.value_or (kDefaultBlockLength));
}

//==============================================================================
void Lv2PluginInstance::connectPort (uint32_t port, void* data)
{
    if (port >= lv2ports::kNumPorts)
        return;

    using lv2ports::PortKind;
    // slot picks the element within the port's kind, so the table alone decides which array a port
    // index lands in.
    const auto& description = lv2ports::kPorts[port];

    switch (description.kind)
    {
        case PortKind::audioInput: audioIn[description.slot] = static_cast<const float*> (data); break;
        case PortKind::audioOutput: audioOut[description.slot] = static_cast<float*> (data); break;
        case PortKind::controlInput: parameterPorts[description.slot] = static_cast<const float*> (data); break;
        case PortKind::controlOutput: levelPorts[description.slot] = static_cast<float*> (data); break;
    }
}

void Lv2PluginInstance::activate()
{
    // Rate and block length are set before prepareToPlay; prepared then lets run process.
    processor.setRateAndBufferSizeDetails (sampleRate, blockLength);
    processor.prepareToPlay (sampleRate, blockLength);
    prepared = true;
}

void Lv2PluginInstance::deactivate()
{
    processor.releaseResources();
    prepared = false;
}

void Lv2PluginInstance::run (uint32_t numFrames)
{
    // Ports are read before the audio checks, so parameter changes take effect even in a run that
    // skips processing.
    readControlPorts();

    // With any audio port unconnected the run stops here, and the level ports keep their old
    // values.
    for (size_t channel = 0; channel < lv2ports::kNumAudioChannels; ++channel)
        if (audioIn[channel] == nullptr || audioOut[channel] == nullptr)
            return;

    // The processor works in place; hosts may also hand us the same buffer for input and output.
    for (size_t channel = 0; channel < lv2ports::kNumAudioChannels; ++channel)
        if (audioOut[channel] != audioIn[channel])
            std::memmove (audioOut[channel], audioIn[channel], numFrames * sizeof (float));

    // When unprepared, the output keeps the copied input unchanged.
    if (prepared)
        processAudio (numFrames);
}

void Lv2PluginInstance::processAudio (uint32_t numFrames)
{
    Levels peaks {};

    // Pieces of the prepared length keep the counts inside int whatever the host asks.
    forEachPiece (numFrames, (uint32_t) blockLength,
                  [&] (uint32_t start, uint32_t length) { processPiece (start, length, peaks); });

    for (size_t channel = 0; channel < levelPorts.size(); ++channel)
        if (levelPorts[channel] != nullptr)
            *levelPorts[channel] = peaks[channel];
}

void Lv2PluginInstance::processPiece (uint32_t start, uint32_t length, Levels& peaks)
{
    std::array<float*, lv2ports::kNumAudioChannels> piece {};

    for (size_t channel = 0; channel < piece.size(); ++channel)
        piece[channel] = audioOut[channel] + start;

    // The buffer refers to the host's output memory offset by start, so processBlock works on it
    // in place.
    ioBuffer.setDataToReferTo (piece.data(), (int) piece.size(), (int) length);
    processor.processBlock (ioBuffer, noMidi);

    // The processor's output levels are read after each piece, and the highest per channel across
    // the whole run is kept.
    for (size_t channel = 0; channel < peaks.size(); ++channel)
        peaks[channel] = std::max (peaks[channel], outputLevels[channel]->load());
}

void Lv2PluginInstance::readControlPorts()
{
    for (size_t index = 0; index < lv2ports::kNumParameters; ++index)
    {
        if (parameterPorts[index] == nullptr)
            continue;

        const auto value = *parameterPorts[index];

        // A port flagged by a restored state is recorded without being applied, so the restored
        // value stays until the host writes a different one.
        if (state.takesPortAsFound (index))
        {
            lastPortValue[index] = value;
            continue;
        }

        // A NaN or infinity from the host is no value at all.
        if (isSameFloat (value, lastPortValue[index]) || ! std::isfinite (value))
            continue;

        // A real change ends the state's hold on this parameter, so it is no longer saved as held.
        lastPortValue[index] = value;
        state.releaseToPort (index);
        setParameterFromPort (index, value);
    }
}

// The parameter object and the processor's live value, both atomic: what the host-notifying
// setter would store, without its listener locks.
void Lv2PluginInstance::setParameterFromPort (size_t index, float plainValue)
{
    auto& parameter = *parameters[index];
    parameter.setValue (parameter.convertTo0to1 (plainValue));
    // The live value is what the parameter reports after setValue, not the raw port float.
    liveValues[index]->store (parameter.convertFrom0to1 (parameter.getValue()));
}

//==============================================================================
namespace
{
    Lv2PluginInstance* instanceOf (LV2_Handle handle)
    {
        return static_cast<Lv2PluginInstance*> (handle);
    }

    LV2_State_Status saveState (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle stateHandle,
                                uint32_t, const LV2_Feature* const*)
    {
        return instanceOf (handle)->getState().save (store, stateHandle);
    }

    LV2_State_Status restoreState (LV2_Handle handle, LV2_State_Retrieve_Function retrieve,
                                   LV2_State_Handle stateHandle, uint32_t, const LV2_Feature* const*)
    {
        return instanceOf (handle)->getState().restore (retrieve, stateHandle);
    }

    const void* extensionData (const char* uri)
    {
        // Only the state interface is offered; other URIs get null. It is static so the pointer
        // outlives the call.
        static const LV2_State_Interface stateInterface { saveState, restoreState };
        return lv2features::isTerm (uri, lv2features::kStateInterface) ? &stateInterface : nullptr;
    }
} // namespace

const LV2_Descriptor* orvaneLv2Descriptor()
{
    // Static, so each call returns the same address; the handle is the instance pointer made by
    // new in instantiate and deleted in cleanup.
    static const LV2_Descriptor descriptor {
        lv2ports::kPluginUri,
        [] (const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) -> LV2_Handle
    { return new Lv2PluginInstance (rate, features); },
        [] (LV2_Handle handle, uint32_t port, void* data) { instanceOf (handle)->connectPort (port, data); },
        [] (LV2_Handle handle) { instanceOf (handle)->activate(); },
        [] (LV2_Handle handle, uint32_t frames) { instanceOf (handle)->run (frames); },
        [] (LV2_Handle handle) { instanceOf (handle)->deactivate(); },
        [] (LV2_Handle handle) { delete instanceOf (handle); },
        extensionData,
    };

    return &descriptor;
}
