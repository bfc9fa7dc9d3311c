/*
 * Tracks which parameters a restored LV2 state holds, and saves and restores them through the
 * host's store and retrieve callbacks. The keys are URIDs mapped once at construction. Restore
 * accepts a base64 legacy blob, which replaces the whole parameter tree and holds every parameter.
 * It also accepts one float per parameter under that parameter's own key, which holds just the
 * ones found. A held parameter is written on each save. The plug-in instance asks takesPortAsFound
 * once per flagged port and calls releaseToPort when the host moves that port, after which the
 * parameter is no longer saved.
 */
#include "Lv2State.h"

#include "SavedStateReader.h"

#include <lv2/atom/atom.h>

#include <cmath>
#include <cstring>
#include <utility>

namespace
{
    // A held value is saved under the plug-in's URI with the parameter's ID as fragment.
    juce::String heldValueKey (const ParameterDescription& parameter)
    {
        return juce::String (lv2ports::kPluginUri) + "#" + parameter.id;
    }
} // namespace

Lv2State::Lv2State (AudioPluginAudioProcessor& processorIn, const LV2_URID_Map* uridMap)
    : processor (processorIn), canMapKeys (uridMap != nullptr)
{
    for (size_t index = 0; index < lv2ports::kNumParameters; ++index)
        liveValues[index] = processor.parameters.getRawParameterValue (kParameters[index].id);

    if (! canMapKeys)
        return;

    const auto uridOf = [uridMap] (const char* uri)
    {
        return uridMap->map (uridMap->handle, uri);
    };
    atomFloat = uridOf (LV2_ATOM__Float);
    atomString = uridOf (LV2_ATOM__String);
    legacyState = uridOf (kLegacyStateKey);

    for (size_t index = 0; index < lv2ports::kNumParameters; ++index)
        heldValueKeys[index] = uridOf (heldValueKey (kParameters[index]).toRawUTF8());
}

bool Lv2State::takesPortAsFound (size_t parameterIndex) noexcept
{
    // Reads and clears the flag in one step, so each hold lets exactly one read of a connected
    // port pass unapplied.
    return std::exchange (takePortAsFound[parameterIndex], false);
}

void Lv2State::releaseToPort (size_t parameterIndex) noexcept
{
    heldByState[parameterIndex] = false;
}

void Lv2State::hold (size_t parameterIndex)
{
    heldByState[parameterIndex] = true;
    takePortAsFound[parameterIndex] = true;
}

//==============================================================================
LV2_State_Status Lv2State::save (LV2_State_Store_Function store, LV2_State_Handle handle) const
{
    // Without urid:map the keys were never mapped, so neither save nor restore can run.
    if (! canMapKeys)
        return LV2_STATE_ERR_NO_FEATURE;

    for (size_t index = 0; index < lv2ports::kNumParameters; ++index)
    {
        // Parameters the ports control are not saved here; only held ones are.
        if (! heldByState[index])
            continue;

        const auto value = liveValues[index]->load();
        store (handle, heldValueKeys[index], &value, sizeof (value), atomFloat,
               LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    }

    return LV2_STATE_SUCCESS;
}

LV2_State_Status Lv2State::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    if (! canMapKeys)
        return LV2_STATE_ERR_NO_FEATURE;

    // Both are tried, legacy first, so per-parameter values stored alongside a blob override the
    // blob's.
    const auto restoredLegacy = restoreLegacyState (retrieve, handle);
    const auto restoredHeld = restoreHeldValues (retrieve, handle);

    return restoredLegacy || restoredHeld ? LV2_STATE_SUCCESS : LV2_STATE_ERR_NO_PROPERTY;
}

bool Lv2State::restoreLegacyState (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    size_t size = 0;
    uint32_t type = 0, flags = 0;
    const auto* text = static_cast<const char*> (retrieve (handle, legacyState, &size, &type, &flags));

    if (text == nullptr || type != atomString)
        return false;

    juce::MemoryBlock blob;

    // strnlen bounds the text by the size the host gives, so a missing terminator cannot make the
    // read run past it.
    if (! blob.fromBase64Encoding (juce::String::fromUTF8 (text, (int) strnlen (text, size))))
        return false;

    // The same guarded reader as every other restore: a damaged blob changes nothing.
    const auto restored = readSavedState (blob.getData(), (int) blob.getSize(), processor.parameters);

    if (! restored.isValid())
        return false;

    processor.parameters.replaceState (restored);

    for (size_t index = 0; index < lv2ports::kNumParameters; ++index)
        hold (index);

    return true;
}

bool Lv2State::restoreHeldValues (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    bool restoredAny = false;

    for (size_t index = 0; index < lv2ports::kNumParameters; ++index)
    {
        size_t size = 0;
        uint32_t type = 0, flags = 0;
        const auto* data = retrieve (handle, heldValueKeys[index], &size, &type, &flags);

        // Entries of another type or width are skipped rather than misread.
        if (data == nullptr || type != atomFloat || size != sizeof (float))
            continue;

        float value;
        std::memcpy (&value, data, sizeof (value)); // the host's storage need not be aligned for a float

        if (! std::isfinite (value))
            continue;

        setPlainValueNotifyingHost (processor.parameters, kParameters[index].id, value);
        hold (index);
        restoredAny = true;
    }

    return restoredAny;
}
