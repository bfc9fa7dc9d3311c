#include "Lv2Plugin.h"

// The only symbol the plug-in binary exports.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 ? orvaneLv2Descriptor() : nullptr;
}
