#pragma once

#include <lv2/core/lv2.h>

#include <cstring>

namespace lv2features
{
    // The data of the feature with this URI among the host's, or null when the host offers none.
    inline const void* find (const LV2_Feature* const* features, const char* uri)
    {
        if (features != nullptr)
            for (auto* const* feature = features; *feature != nullptr; ++feature)
                if (std::strcmp ((*feature)->URI, uri) == 0)
                    return (*feature)->data;

        return nullptr;
    }
} // namespace lv2features
