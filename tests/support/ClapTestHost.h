/*
 * A small CLAP host that tests and benchmarks use to drive the plug-in through its entry and
 * factory, either the entry linked into the binary or a built file's clap_entry. Instance asks the
 * factory for the plug-in, handing over its Host's clap_host_t. Each C struct here (event lists,
 * streams, host, host extensions) keeps a pointer back to its owning object in ctx or host_data,
 * and its static lambdas cast that pointer back. So each owning object must stay at one address
 * while the plug-in can reach it. Host counts or records what the plug-in asks of it, which tests
 * read afterwards.
 */
#pragma once

#include "ClapPlugin.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

//==============================================================================
// A minimal CLAP host for the adapter's tests and the benchmarks. It reaches the plug-in through
// a clap_plugin_entry_t, as a real host does: the one linked into the test (what the binary is
// built from), or, when ORVANE_CLAP_BINARY names a built .clap, that file's exported clap_entry.
// It offers a few host extensions (params, state, gui, timer-support) and records what the
// plug-in asks of them, or, as a probing host does, none at all.
namespace claptest
{
    // The built file's entry when ORVANE_CLAP_BINARY names one, else the linked one. Loaded once
    // and kept for the whole run, as hosts keep a plug-in file loaded.
    inline const clap_plugin_entry_t* entry()
    {
        // Runs once per process; every later call returns the same pointer, and a loaded library
        // is never unloaded.
        static const clap_plugin_entry_t* const chosen = []() -> const clap_plugin_entry_t*
        {
            const auto* path = std::getenv ("ORVANE_CLAP_BINARY");

            // An unset or empty variable selects the linked entry and skips init, so the
            // built-file branch alone calls init.
            if (path == nullptr || *path == '\0')
                return orvaneClapEntry();

#if defined(_WIN32)
            auto* library = LoadLibraryA (path);
            auto* symbol = library != nullptr ? (void*) GetProcAddress (library, "clap_entry") : nullptr;
#else
            auto* library = dlopen (path, RTLD_NOW | RTLD_LOCAL);
            auto* symbol = library != nullptr ? dlsym (library, "clap_entry") : nullptr;
#endif
            // A missing library or missing symbol leaves this null, and the null entry is cached
            // like any other result.
            auto* found = static_cast<const clap_plugin_entry_t*> (symbol);

            // A failed init also yields null, so factory() and Instance see the same "no plug-in"
            // case.
            if (found != nullptr && ! found->init (path))
                return nullptr;

            return found;
        }();

        return chosen;
    }

    inline const clap_plugin_factory_t* factory()
    {
        const auto* pluginEntry = entry();
        // Null when no entry was found; Instance then never creates a plug-in.
        return pluginEntry != nullptr
                   ? static_cast<const clap_plugin_factory_t*> (pluginEntry->get_factory (CLAP_PLUGIN_FACTORY_ID))
                   : nullptr;
    }

    //==============================================================================
    // An input event list the host fills before a process call.
    class InputEvents
    {
    public:
        void addParameterValue (uint32_t frame, clap_id id, double value)
        {
            clap_event_param_value_t event {};
            // The header's time is the frame offset within the block; flags are 0.
            event.header = { sizeof (event), frame, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
            event.param_id = id;
            // In CLAP, -1 in these four fields is a wildcard, so the change applies to the whole
            // parameter and not to one note, port, channel or key.
            event.note_id = -1;
            event.port_index = -1;
            event.channel = -1;
            event.key = -1;
            event.value = value;
            events.push_back (event);
        }

        void clear() { events.clear(); }

        // Hosts hand events over in time order.
        auto begin() { return events.begin(); }
        auto end() { return events.end(); }

        // ctx is this object's address, so the list reads whichever InputEvents it was built in;
        // copying an InputEvents copies that pointer too.
        clap_input_events_t list { this, [] (const clap_input_events_t* l)
        { return (uint32_t) static_cast<InputEvents*> (l->ctx)->events.size(); },
                                   [] (const clap_input_events_t* l, uint32_t index) -> const clap_event_header_t*
        {
            auto& queued = static_cast<InputEvents*> (l->ctx)->events;
            // Out-of-range indices give null instead of reading past the vector.
            return index < queued.size() ? &queued[index].header : nullptr;
        } };

    private:
        std::vector<clap_event_param_value_t> events;
    };

    // What the plug-in sends the host, kept as (type, parameter, value).
    struct OutputEvent
    {
        uint16_t type;
        clap_id parameter;
        double value;
    };

    class OutputEvents
    {
    public:
        std::vector<OutputEvent> received;

        clap_output_events_t list { this, [] (const clap_output_events_t* l, const clap_event_header_t* event)
        {
            auto& kept = static_cast<OutputEvents*> (l->ctx)->received;

            // Only parameter values and gesture begin or end are kept; every other event type is
            // dropped, yet still reported as accepted.
            if (event->type == CLAP_EVENT_PARAM_VALUE)
            {
                const auto* change = reinterpret_cast<const clap_event_param_value_t*> (event);
                kept.push_back ({ event->type, change->param_id, change->value });
            }
            else if (event->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || event->type == CLAP_EVENT_PARAM_GESTURE_END)
            {
                const auto* gesture = reinterpret_cast<const clap_event_param_gesture_t*> (event);
                // Gestures carry no value, so 0.0 fills the slot.
                kept.push_back ({ event->type, gesture->param_id, 0.0 });
            }

            return true;
        } };
    };

    //==============================================================================
    struct MemoryOutputStream
    {
        std::vector<char> bytes;

        clap_ostream_t stream { this, [] (const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t
        {
            auto& written = static_cast<MemoryOutputStream*> (s->ctx)->bytes;
            // Every write is taken whole, so the plug-in never sees a short write.
            written.insert (written.end(), static_cast<const char*> (data), static_cast<const char*> (data) + size);
            return (int64_t) size;
        } };
    };

    // Hands its bytes out in small pieces, as some hosts' streams do.
    struct MemoryInputStream
    {
        explicit MemoryInputStream (std::vector<char> contents) : bytes (std::move (contents)) {}

        std::vector<char> bytes;
        std::size_t position = 0;
        static constexpr uint64_t kMaxPiece = 100;

        clap_istream_t stream { this, [] (const clap_istream_t* s, void* data, uint64_t size) -> int64_t
        {
            auto& self = *static_cast<MemoryInputStream*> (s->ctx);
            // Each read gives at most 100 bytes and then 0 at the end. For example, 250 bytes read
            // with requests of 4096 come back as 100, 100, 50 and then 0, which ends the stream.
            const auto count = std::min ({ size, kMaxPiece, (uint64_t) (self.bytes.size() - self.position) });
            // An empty stream has no bytes to copy from (its data() may be null).
            if (count > 0)
                std::memcpy (data, self.bytes.data() + self.position, (std::size_t) count);

            self.position += (std::size_t) count;
            return (int64_t) count;
        } };
    };

    //==============================================================================
    // The host side of one instance: what it offers and what the plug-in asked of it.
    class Host
    {
    public:
        // offerExtensions false: every get_extension answers null, as a probing host's does.
        explicit Host (bool offerExtensions = true) : offers (offerExtensions)
        {
            // The static callbacks below find this Host again through host_data.
            host.host_data = this;
            host.name = "OrvaneReverb test host";
            host.vendor = "Vantorika";
            host.url = "";
            host.version = "1";
            host.get_extension = [] (const clap_host_t* h, const char* id)
            {
                return self (h).extension (id);
            };
            // Restart and process requests are accepted and ignored.
            host.request_restart = [] (const clap_host_t*) {
            };
            host.request_process = [] (const clap_host_t*) {
            };
            host.request_callback = [] (const clap_host_t* h)
            {
                // Callback requests are only counted; the test decides when to call
                // on_main_thread.
                ++self (h).callbackRequests;
            };
        }

        // The callbacks are left null here and filled in by the constructor.
        clap_host_t host { CLAP_VERSION_INIT, nullptr, nullptr, nullptr, nullptr,
                           nullptr,           nullptr, nullptr, nullptr, nullptr };

        int rescans = 0, flushRequests = 0, callbackRequests = 0;
        std::vector<std::pair<uint32_t, uint32_t>> resizeRequests;
        std::map<clap_id, uint32_t> timers;

    private:
        static Host& self (const clap_host_t* h) { return *static_cast<Host*> (h->host_data); }

        const void* extension (const char* id)
        {
            // A probing host answers null for every id, including the four below.
            if (! offers || id == nullptr)
                return nullptr;

            // Ids are compared by content, because the plug-in's string need not be the same
            // pointer as the macro's.
            if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
                return &params;

            if (std::strcmp (id, CLAP_EXT_STATE) == 0)
                return &state;

            if (std::strcmp (id, CLAP_EXT_GUI) == 0)
                return &gui;

            if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0)
                return &timerSupport;

            return nullptr;
        }

        bool offers;
        clap_id nextTimer = 1;

        // The order follows clap_host_params_t: rescan is counted, clear is ignored, and
        // request_flush is counted.
        const clap_host_params_t params { [] (const clap_host_t* h, clap_param_rescan_flags)
        { ++self (h).rescans; }, [] (const clap_host_t*, clap_id, clap_param_clear_flags) {}, [] (const clap_host_t* h)
        {
            ++self (h).flushRequests;
        } };
        // mark_dirty is ignored.
        const clap_host_state_t state { [] (const clap_host_t*) {
        } };
        const clap_host_gui_t gui { [] (const clap_host_t*) {},
                                    [] (const clap_host_t* h, uint32_t width, uint32_t height)
                                    {
            // Each resize request is recorded and granted; the host never resizes anything itself.
            self (h).resizeRequests.emplace_back (width, height);
            return true;
                                   },
                                    [] (const clap_host_t*) { return true; }, [] (const clap_host_t*) { return true; },
                                    [] (const clap_host_t*, bool) {
                                    } };
        // Timer ids start at 1 and only increase, so an id is never reused after unregister.
        const clap_host_timer_support_t timerSupport { [] (const clap_host_t* h, uint32_t periodMs, clap_id* id)
        {
            auto& timerHost = self (h);
            *id = timerHost.nextTimer++;
            timerHost.timers[*id] = periodMs;
            return true;
        }, [] (const clap_host_t* h, clap_id id)
        {
            // Unregistering succeeds only for an id that is currently registered.
            return self (h).timers.erase (id) == 1;
        } };
    };

    //==============================================================================
    // One plug-in instance with its host, created through the factory and initialised.
    class Instance
    {
    public:
        explicit Instance (bool offerExtensions = true) : host (offerExtensions)
        {
            if (const auto* pluginFactory = factory())
                plugin = pluginFactory->create_plugin (pluginFactory, &host.host, orvaneClapDescriptor()->id);

            // Ready only when creation and init both succeeded.
            initialised = plugin != nullptr && plugin->init (plugin);
        }

        ~Instance()
        {
            // The plug-in is destroyed even when init failed, because creation alone made it.
            if (plugin != nullptr)
                plugin->destroy (plugin);
        }

        bool isReady() const { return initialised; }

        template <typename Extension>
        const Extension* extension (const char* id) const
        {
            return static_cast<const Extension*> (plugin->get_extension (plugin, id));
        }

        // These three dereference get_extension's result, so call them only when the plug-in
        // offers that extension.
        const clap_plugin_params_t& params() const { return *extension<clap_plugin_params_t> (CLAP_EXT_PARAMS); }
        const clap_plugin_state_t& state() const { return *extension<clap_plugin_state_t> (CLAP_EXT_STATE); }
        const clap_plugin_gui_t& gui() const { return *extension<clap_plugin_gui_t> (CLAP_EXT_GUI); }

        bool activate (double sampleRate, uint32_t maxFrames)
        {
            // Minimum frames is 1. start_processing runs only once activate has succeeded.
            return plugin->activate (plugin, sampleRate, 1, maxFrames) && plugin->start_processing (plugin);
        }

        void deactivate() { plugin->deactivate (plugin); }

        // Processes one block in place in the two channels, with the given input events.
        clap_process_status process (float* left, float* right, uint32_t frames, InputEvents* events = nullptr)
        {
            // Input and output share one pointer array, so the plug-in processes in place.
            std::array<float*, 2> channels { left, right };
            clap_audio_buffer_t input { channels.data(), nullptr, 2, 0, 0 };
            clap_audio_buffer_t output { channels.data(), nullptr, 2, 0, 0 };
            // With no events given, an empty list stands in, so in_events is never null.
            InputEvents none;
            clap_process_t process {};
            // steady_time is the frame count processed so far; with blocks of 256 the calls see 0,
            // 256, 512 and so on.
            process.steady_time = steadyTime;
            process.frames_count = frames;
            process.audio_inputs = &input;
            process.audio_outputs = &output;
            process.audio_inputs_count = 1;
            process.audio_outputs_count = 1;
            process.in_events = events != nullptr ? &events->list : &none.list;
            // outputEvents is never cleared here, so what the plug-in sends builds up across
            // calls.
            process.out_events = &outputEvents.list;
            steadyTime += frames;
            return plugin->process (plugin, &process);
        }

        double value (clap_id id) const
        {
            // If get_value fails or writes nothing, -1 is returned; its bool result is not
            // checked.
            double result = -1.0;
            params().get_value (plugin, id, &result);
            return result;
        }

        std::vector<char> save() const
        {
            MemoryOutputStream out;
            // A failed save returns an empty vector, the same as an empty saved state would.
            return state().save (plugin, &out.stream) ? out.bytes : std::vector<char>();
        }

        bool load (std::vector<char> bytes) const
        {
            MemoryInputStream in (std::move (bytes));
            // The bytes reach the plug-in in pieces of at most 100.
            return state().load (plugin, &in.stream);
        }

        void runTimers()
        {
            const auto* timerSupport = extension<clap_plugin_timer_support_t> (CLAP_EXT_TIMER_SUPPORT);

            // The loop walks a copy of the map, so an on_timer that registers or unregisters
            // timers cannot break the iteration. timerSupport is used unchecked, so the plug-in
            // must offer timer support.
            for (const auto& [id, period] : std::map<clap_id, uint32_t> (host.timers))
                timerSupport->on_timer (plugin, id);
        }

        Host host;
        // Null when no factory was found or create_plugin refused.
        const clap_plugin_t* plugin = nullptr;
        OutputEvents outputEvents;

    private:
        bool initialised = false;
        int64_t steadyTime = 0;
    };
} // namespace claptest
