/*
 * Sets up and drives one plug-in instance the way an LV2 host would. UridMap hands out numeric ids
 * for URIs, and StateStore keeps saved state as bytes per key so it can be restored later.
 * option() packs a number into the bytes of an option. Host builds the feature array from these,
 * instantiates the plug-in and connects every port to its own buffers. A test then calls
 * activate() and run(), writing controls through control() between runs and reading results from
 * audio, levelLeft and levelRight.
 */
#pragma once

#include "Lv2Plugin.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>

#include <map>
#include <string>
#include <vector>

// A minimal LV2 host for the adapter's tests: it instantiates the plug-in through its descriptor,
// as a real host does, with only the features a test asks for, and owns every port buffer.
namespace lv2test
{
    class UridMap
    {
    public:
        LV2_URID map (const char* uri)
        {
            // emplace leaves an existing entry alone, so a URI keeps its first id; a new one gets
            // size + 1, so ids start at 1 and 0 is never given out. Mapping "a", "b", "a" gives 1,
            // 2, 1.
            const auto [entry, added] = ids.emplace (uri, (LV2_URID) ids.size() + 1);
            return entry->second;
        }

        // The handle is this object, so the map must outlive any instance that was given the
        // feature.
        LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle handle, const char* uri)
        {
            return static_cast<UridMap*> (handle)->map (uri);
        } };

    private:
        std::map<std::string, LV2_URID> ids;
    };

    // A state store that keeps what the plug-in saves and hands it back on restore.
    struct StateStore
    {
        struct Entry
        {
            std::vector<char> value;
            uint32_t type = 0;
        };

        std::map<uint32_t, Entry> entries;

        static LV2_State_Status store (LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                                       uint32_t type, uint32_t)
        {
            // operator[] creates the entry on first store; storing the same key again replaces
            // both its bytes and its type.
            auto& entry = static_cast<StateStore*> (handle)->entries[key];
            entry.value.assign (static_cast<const char*> (value), static_cast<const char*> (value) + size);
            entry.type = type;
            return LV2_STATE_SUCCESS;
        }

        static const void* retrieve (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                                     uint32_t* flags)
        {
            auto& entries = static_cast<StateStore*> (handle)->entries;
            const auto found = entries.find (key);

            // An unknown key yields nullptr and leaves size, type and flags unwritten.
            if (found == entries.end())
                return nullptr;

            *size = found->second.value.size();
            *type = found->second.type;
            *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
            // Points into the stored vector, so it stays valid only until that key is stored again
            // or the store is destroyed.
            return found->second.value.data();
        }
    };

    // One option the host passes: its key, its value's type and the value's bytes.
    struct OptionSpec
    {
        const char* key;
        const char* type;
        std::vector<char> bytes;
    };

    template <typename Number>
    OptionSpec option (const char* key, const char* type, Number value)
    {
        // Copies the value's raw bytes, so the size follows Number's type: an int32_t gives 4
        // bytes and a double gives 8.
        const auto* bytes = reinterpret_cast<const char*> (&value);
        return { key, type, std::vector<char> (bytes, bytes + sizeof (value)) };
    }

    class Host
    {
    public:
        // offerMap: whether urid:map is offered; options, when any, go with the options feature.
        Host (double sampleRate, bool offerMap, std::vector<OptionSpec> options = {}, int maxFrames = 8192)
            : optionSpecs (std::move (options))
        {
            if (offerMap)
                featureList.push_back ({ LV2_URID__map, &uris.feature });

            if (! optionSpecs.empty())
            {
                // Each option points at its spec's bytes; optionSpecs is not changed after this,
                // so those pointers stay valid.
                for (auto& spec : optionSpecs)
                    optionList.push_back ({ LV2_OPTIONS_INSTANCE, 0, uris.map (spec.key), (uint32_t) spec.bytes.size(),
                                            uris.map (spec.type), spec.bytes.data() });

                // The all-zero option marks the end of the options array.
                optionList.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });
                featureList.push_back ({ LV2_OPTIONS__options, optionList.data() });
            }

            std::vector<const LV2_Feature*> pointers;

            for (auto& feature : featureList)
                pointers.push_back (&feature);

            pointers.push_back (nullptr);

            descriptor = orvaneLv2Descriptor();
            // Instantiated with an empty bundle path and a null-terminated feature list.
            handle = descriptor->instantiate (descriptor, sampleRate, "", pointers.data());

            // The buffers are sized before connect_port takes their addresses, so a run must not
            // exceed maxFrames frames.
            for (auto& channel : audio)
                channel.assign ((size_t) maxFrames, 0.0f);

            // Every port is connected before the first run.
            for (uint32_t port = 0; port < lv2ports::kNumPorts; ++port)
                descriptor->connect_port (handle, port, portBuffer (port));

            // The defaults a host reads from the Turtle.
            for (size_t index = 0; index < controls.size(); ++index)
                controls[index] = lv2ports::kPorts[lv2ports::portOfParameter ((int) index)].defaultValue;
        }

        ~Host() { descriptor->cleanup (handle); }

        Lv2PluginInstance& instance() { return *static_cast<Lv2PluginInstance*> (handle); }
        void activate() { descriptor->activate (handle); }
        void run (uint32_t frames) { descriptor->run (handle, frames); }

        // controls is indexed in the processor's parameter order, so the id is found by a linear
        // search. An unknown id asserts and, without assertions, returns the first control.
        float& control (const char* parameterId)
        {
            const auto& parameters = instance().getProcessor().getParameters();

            for (int index = 0; index < parameters.size(); ++index)
                if (dynamic_cast<juce::RangedAudioParameter*> (parameters[index])->paramID == parameterId)
                    return controls[(size_t) index];

            jassertfalse;
            return controls[0];
        }

        float plainValue (const char* parameterId)
        {
            // Reads the value the processor holds, which shows whether a control write reached it.
            return instance().getProcessor().parameters.getRawParameterValue (parameterId)->load();
        }

        LV2_URID map (const char* uri) { return uris.map (uri); }

        LV2_State_Status save (StateStore& store)
        {
            return stateInterface()->save (handle, StateStore::store, &store, 0, nullptr);
        }

        LV2_State_Status restore (StateStore& store)
        {
            return stateInterface()->restore (handle, StateStore::retrieve, &store, 0, nullptr);
        }

        // Ports 0-1 in, 2-3 out: separate buffers unless a test ties them together.
        std::array<std::vector<float>, 4> audio;
        std::array<float, lv2ports::kNumParameters> controls {};
        // A level of -1 shows that the plug-in has not yet written that output port.
        float levelLeft = -1.0f, levelRight = -1.0f;

    private:
        void* portBuffer (uint32_t port)
        {
            const auto& description = lv2ports::kPorts[port];

            switch (description.kind)
            {
                // Inputs take audio slots from 0, and outputs follow them after kNumAudioChannels
                // slots.
                case lv2ports::PortKind::audioInput: return audio[description.slot].data();
                case lv2ports::PortKind::audioOutput:
                    return audio[lv2ports::kNumAudioChannels + description.slot].data();
                case lv2ports::PortKind::controlInput: return &controls[description.slot];
                // Output slot 0 is the left level and every other slot is the right.
                case lv2ports::PortKind::controlOutput: return description.slot == 0 ? &levelLeft : &levelRight;
            }

            // Reached only for a kind that the switch does not list.
            return nullptr;
        }

        const LV2_State_Interface* stateInterface() const
        {
            // Asks the plug-in for its state extension by URI; save and restore both call through
            // the result.
            return static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));
        }

        UridMap uris;
        std::vector<OptionSpec> optionSpecs;
        std::vector<LV2_Options_Option> optionList;
        std::vector<LV2_Feature> featureList;
        const LV2_Descriptor* descriptor = nullptr;
        LV2_Handle handle = nullptr;
    };
} // namespace lv2test
