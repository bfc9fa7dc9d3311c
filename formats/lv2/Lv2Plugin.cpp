#include "Lv2Plugin.h"

#include "Lv2Features.h"
#include "SavedStateReader.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    juce::String heldValueKey (const juce::String& parameterId)
    {
        return juce::String (lv2ports::kPluginUri) + "#" + parameterId;
    }

    template <typename Number>
    Number readUnaligned (const void* data)
    {
        Number number;
        std::memcpy (&number, data, sizeof (Number));
        return number;
    }
} // namespace

//==============================================================================
Lv2PluginInstance::Lv2PluginInstance (double rate, const LV2_Feature* const* features) : sampleRate (rate)
{
    const auto& processorParameters = processor.getParameters();
    jassert (processorParameters.size() == (int) lv2ports::kNumParameters);

    for (int index = 0; index < (int) lv2ports::kNumParameters; ++index)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processorParameters[index]);
        parameters[(size_t) index] = parameter;
        liveValues[(size_t) index] = processor.parameters.getRawParameterValue (parameter->paramID);
    }

    uridMap = static_cast<const LV2_URID_Map*> (lv2features::find (features, LV2_URID__map));
    mapUrids();
    blockLength =
        chooseBlockLength (static_cast<const LV2_Options_Option*> (lv2features::find (features, LV2_OPTIONS__options)));

    lastPortValue.fill (std::numeric_limits<float>::quiet_NaN());
}

Lv2PluginInstance::~Lv2PluginInstance() = default;

void Lv2PluginInstance::mapUrids()
{
    if (uridMap == nullptr)
        return;

    const auto uridOf = [map = uridMap] (const char* uri)
    {
        return map->map (map->handle, uri);
    };
    auto& mapped = urids;
    mapped.atomInt = uridOf (LV2_ATOM__Int);
    mapped.atomLong = uridOf (LV2_ATOM__Long);
    mapped.atomFloat = uridOf (LV2_ATOM__Float);
    mapped.atomDouble = uridOf (LV2_ATOM__Double);
    mapped.atomString = uridOf (LV2_ATOM__String);
    mapped.maxBlockLength = uridOf (LV2_BUF_SIZE__maxBlockLength);
    mapped.nominalBlockLength = uridOf (LV2_BUF_SIZE__nominalBlockLength);
    mapped.legacyState = uridOf (kLegacyStateKey);

    for (size_t index = 0; index < lv2ports::kNumParameters; ++index)
        mapped.heldValue[index] = uridOf (heldValueKey (parameters[index]->paramID).toRawUTF8());
}

// Hosts hand the block lengths over as 32- or 64-bit integers, and a few as floats.
std::optional<int> Lv2PluginInstance::readBlockLength (const LV2_Options_Option& option) const
{
    if (option.value == nullptr)
        return {};

    double length = 0.0;

    if ((option.type == urids.atomInt || option.type == urids.atomLong) && option.size == sizeof (int32_t))
        length = readUnaligned<int32_t> (option.value);
    else if ((option.type == urids.atomInt || option.type == urids.atomLong) && option.size == sizeof (int64_t))
        length = (double) readUnaligned<int64_t> (option.value);
    else if ((option.type == urids.atomFloat || option.type == urids.atomDouble) && option.size == sizeof (float))
        length = readUnaligned<float> (option.value);
    else if ((option.type == urids.atomFloat || option.type == urids.atomDouble) && option.size == sizeof (double))
        length = readUnaligned<double> (option.value);
    else
        return {};

    if (! std::isfinite (length) || length < 1.0)
        return {};

    return (int) std::min (length, (double) kMaxPreparedBlockLength);
}

int Lv2PluginInstance::chooseBlockLength (const LV2_Options_Option* options) const
{
    if (options == nullptr || uridMap == nullptr)
        return kDefaultBlockLength;

    std::optional<int> maximum, nominal;

    for (auto* option = options; option->key != 0 || option->value != nullptr; ++option)
    {
        if (option->context != LV2_OPTIONS_INSTANCE)
            continue;

        if (option->key == urids.maxBlockLength)
            maximum = readBlockLength (*option);
        else if (option->key == urids.nominalBlockLength)
            nominal = readBlockLength (*option);
    }

    return maximum.value_or (nominal.value_or (kDefaultBlockLength));
}

//==============================================================================
void Lv2PluginInstance::connectPort (uint32_t port, void* data)
{
    if (port < lv2ports::kAudioOut)
        audioIn[port - lv2ports::kAudioIn] = static_cast<const float*> (data);
    else if (port < lv2ports::kFirstParameter)
        audioOut[port - lv2ports::kAudioOut] = static_cast<float*> (data);
    else if (lv2ports::isParameterPort (port))
        parameterPorts[(size_t) lv2ports::parameterIndexOf (port)] = static_cast<const float*> (data);
    else if (port == lv2ports::kLevelLeft)
        levelLeftPort = static_cast<float*> (data);
    else if (port == lv2ports::kLevelRight)
        levelRightPort = static_cast<float*> (data);
}

void Lv2PluginInstance::activate()
{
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
    readControlPorts();

    for (size_t channel = 0; channel < lv2ports::kNumAudioChannels; ++channel)
        if (audioIn[channel] == nullptr || audioOut[channel] == nullptr)
            return;

    // The processor works in place; hosts may also hand us the same buffer for input and output.
    for (size_t channel = 0; channel < lv2ports::kNumAudioChannels; ++channel)
        if (audioOut[channel] != audioIn[channel])
            std::memmove (audioOut[channel], audioIn[channel], numFrames * sizeof (float));

    if (prepared)
        processAudio (numFrames);
}

void Lv2PluginInstance::processAudio (uint32_t numFrames)
{
    float peakLeft = 0.0f, peakRight = 0.0f;

    // Pieces of the prepared length keep the counts inside int whatever the host asks; the
    // processor sounds the same however a run is cut.
    for (uint32_t start = 0; start < numFrames; start += (uint32_t) blockLength)
    {
        const auto length = (int) std::min<uint32_t> ((uint32_t) blockLength, numFrames - start);
        std::array<float*, lv2ports::kNumAudioChannels> piece { audioOut[0] + start, audioOut[1] + start };
        ioBuffer.setDataToReferTo (piece.data(), (int) lv2ports::kNumAudioChannels, length);
        processor.processBlock (ioBuffer, noMidi);

        peakLeft = std::max (peakLeft, processor.outputLevelLeft.load());
        peakRight = std::max (peakRight, processor.outputLevelRight.load());
    }

    if (levelLeftPort != nullptr)
        *levelLeftPort = peakLeft;

    if (levelRightPort != nullptr)
        *levelRightPort = peakRight;
}

void Lv2PluginInstance::readControlPorts()
{
    for (size_t index = 0; index < lv2ports::kNumParameters; ++index)
    {
        if (parameterPorts[index] == nullptr)
            continue;

        const auto value = *parameterPorts[index];

        if (adoptPortValue[index])
        {
            adoptPortValue[index] = false;
            lastPortValue[index] = value;
            continue;
        }

        // A NaN from the host is no value at all; NaN as the last value means "apply".
        if (value == lastPortValue[index] || ! std::isfinite (value))
            continue;

        lastPortValue[index] = value;
        heldByState[index] = false;
        setParameterFromPort ((int) index, value);
    }
}

// The parameter object and the processor's live value, both atomic: what the host-notifying
// setter would store, without its listener locks.
void Lv2PluginInstance::setParameterFromPort (int index, float plainValue)
{
    auto& parameter = *parameters[(size_t) index];
    parameter.setValue (parameter.convertTo0to1 (plainValue));
    liveValues[(size_t) index]->store (parameter.convertFrom0to1 (parameter.getValue()));
}

//==============================================================================
LV2_State_Status Lv2PluginInstance::save (LV2_State_Store_Function store, LV2_State_Handle handle)
{
    if (uridMap == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;

    for (size_t index = 0; index < lv2ports::kNumParameters; ++index)
    {
        if (! heldByState[index])
            continue;

        const auto value = liveValues[index]->load();
        store (handle, urids.heldValue[index], &value, sizeof (value), urids.atomFloat,
               LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    }

    return LV2_STATE_SUCCESS;
}

LV2_State_Status Lv2PluginInstance::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    if (uridMap == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;

    const auto restoredLegacy = restoreLegacyState (retrieve, handle);
    const auto restoredHeld = restoreHeldValues (retrieve, handle);

    return restoredLegacy || restoredHeld ? LV2_STATE_SUCCESS : LV2_STATE_ERR_NO_PROPERTY;
}

bool Lv2PluginInstance::restoreLegacyState (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    size_t size = 0;
    uint32_t type = 0, flags = 0;
    const auto* text = static_cast<const char*> (retrieve (handle, urids.legacyState, &size, &type, &flags));

    if (text == nullptr || type != urids.atomString)
        return false;

    juce::MemoryBlock blob;

    if (! blob.fromBase64Encoding (juce::String::fromUTF8 (text, (int) strnlen (text, size))))
        return false;

    // The same guarded reader as every other restore: a damaged blob changes nothing.
    const auto restored = readSavedState (blob.getData(), (int) blob.getSize(), processor.parameters);

    if (! restored.isValid())
        return false;

    processor.parameters.replaceState (restored);
    holdAll();
    return true;
}

bool Lv2PluginInstance::restoreHeldValues (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    bool restoredAny = false;

    for (size_t index = 0; index < lv2ports::kNumParameters; ++index)
    {
        size_t size = 0;
        uint32_t type = 0, flags = 0;
        const auto* data = retrieve (handle, urids.heldValue[index], &size, &type, &flags);

        if (data == nullptr || type != urids.atomFloat || size != sizeof (float))
            continue;

        const auto value = readUnaligned<float> (data);

        if (! std::isfinite (value))
            continue;

        setPlainValueNotifyingHost (processor.parameters, parameters[index]->paramID, value);
        heldByState[index] = true;
        adoptPortValue[index] = true;
        restoredAny = true;
    }

    return restoredAny;
}

void Lv2PluginInstance::holdAll()
{
    for (size_t index = 0; index < lv2ports::kNumParameters; ++index)
    {
        heldByState[index] = true;
        adoptPortValue[index] = true;
    }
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
        return instanceOf (handle)->save (store, stateHandle);
    }

    LV2_State_Status restoreState (LV2_Handle handle, LV2_State_Retrieve_Function retrieve,
                                   LV2_State_Handle stateHandle, uint32_t, const LV2_Feature* const*)
    {
        return instanceOf (handle)->restore (retrieve, stateHandle);
    }

    const void* extensionData (const char* uri)
    {
        static const LV2_State_Interface stateInterface { saveState, restoreState };
        return std::strcmp (uri, LV2_STATE__interface) == 0 ? &stateInterface : nullptr;
    }
} // namespace

const LV2_Descriptor* orvaneLv2Descriptor()
{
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
