#pragma once

#include <clap/plugin.h>

//==============================================================================
// The tail extension, which the CLAP headers we build against (1.1.1, from Debian's dpf-source)
// do not carry. Declared here as CLAP's own documentation defines it, so that hosts learn how
// long the plug-in keeps sounding after its input stops.
static CLAP_CONSTEXPR const char CLAP_EXT_TAIL[] = "clap.tail";

extern "C"
{
    typedef struct clap_plugin_tail
    {
        // The tail's length in samples; INT32_MAX or more means an endless tail.
        // [main-thread, audio-thread]
        uint32_t (CLAP_ABI* get) (const clap_plugin_t* plugin);
    } clap_plugin_tail_t;
}
