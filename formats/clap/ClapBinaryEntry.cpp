#include "ClapPlugin.h"

// The only symbol the plug-in binary exports.
const clap_plugin_entry_t clap_entry = *orvaneClapEntry();
