#pragma once

// The CLAP headers come from the build machine (Debian: /usr/share/dpf/distrho/src, package
// dpf-source), which has no umbrella header: the parts the adapter uses, in one place.
#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>
#include <clap/plugin.h>

#include "ClapTail.h"
