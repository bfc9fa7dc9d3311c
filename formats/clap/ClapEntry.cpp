/*
 * Publishes the plug-in's CLAP entry point and its one factory. The entry's init, on Windows,
 * records the module handle of this binary; get_factory hands out only the plug-in factory, which
 * lists a single descriptor and creates instances only for that descriptor's ID on a compatible
 * host. Descriptor and entry are function-local statics, built on the first call and returned by
 * address, so every caller shares the same objects.
 */
#include "ClapPlugin.h"

#include <cstring>

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace
{
    // Hosts key projects on this ID: fixed for good, like the LV2 URI.
    constexpr const char* kPluginId = "audio.vantorika.orvanereverb";

    // CLAP reads the feature list up to its terminating nullptr, so the nullptr must stay last.
    const char* const kFeatures[] { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_REVERB,
                                    CLAP_PLUGIN_FEATURE_STEREO, nullptr };

    const clap_plugin_t* createPlugin (const clap_plugin_factory_t*, const clap_host_t* host, const char* pluginId)
    {
        // A missing host, an unknown ID or an incompatible CLAP version gives nullptr, which the
        // host takes as a failed creation.
        if (host == nullptr || pluginId == nullptr || std::strcmp (pluginId, kPluginId) != 0
            || ! clap_version_is_compatible (host->clap_version))
            return nullptr;

        // The instance lives on the heap, and the host is handed only its clap_plugin_t.
        return (new ClapPluginInstance (host))->getClapPlugin();
    }

    // The count is fixed at 1, so index 0 is the only one that yields a descriptor.
    const clap_plugin_factory_t pluginFactory {
        [] (const clap_plugin_factory_t*) { return 1u; },
        [] (const clap_plugin_factory_t*, uint32_t index) { return index == 0 ? orvaneClapDescriptor() : nullptr; },
        createPlugin,
    };

    bool initEntry (const char*)
    {
#if JUCE_WINDOWS
        // The framework registers its window class and finds its resources through the module
        // it runs in: this file, not the host's program.
        static const char anchorInThisModule = 0;
        HMODULE module = nullptr;
        // Passing the address of a static that lives in this binary makes the lookup return this
        // module; the unchanged-refcount flag means no matching release is needed. If the call
        // fails, module stays nullptr.
        GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR> (&anchorInThisModule), &module);
        juce::Process::setCurrentModuleInstanceHandle (module);
#endif
        // Init always reports success.
        return true;
    }

    void deinitEntry() {}

    const void* getFactory (const char* factoryId)
    {
        // A null ID or any other factory ID gives nullptr.
        return factoryId != nullptr && std::strcmp (factoryId, CLAP_PLUGIN_FACTORY_ID) == 0 ? &pluginFactory : nullptr;
    }
} // namespace

const clap_plugin_descriptor_t* orvaneClapDescriptor()
{
    // The two empty strings are the descriptor's URL and manual URL, left blank.
    static const clap_plugin_descriptor_t descriptor {
        CLAP_VERSION_INIT,
        kPluginId,
        kProductName,
        kMakerName,
        kMakerWebsite,
        "",
        "",
        kVersionText,
        kProductSummary,
        const_cast<const char**> (kFeatures),
    };

    return &descriptor;
}

const clap_plugin_entry_t* orvaneClapEntry()
{
    static const clap_plugin_entry_t entry { CLAP_VERSION_INIT, initEntry, deinitEntry, getFactory };
    return &entry;
}
