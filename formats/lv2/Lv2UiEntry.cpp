#include "Lv2Ui.h"

// The only symbol the UI binary exports.
LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    return index == 0 ? orvaneLv2UiDescriptor() : nullptr;
}
