#pragma once

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstring>

//==============================================================================
// The LV2 features and extensions the plug-in and the UI know, each as the URI the code compares
// with what a host passes and as the prefixed name the Turtle declares it by. The code looks
// them up through these, and the Turtle writer prints the lists below, so the bundle promises
// exactly what the binaries ask for and offer.
namespace lv2features
{
    struct Term
    {
        const char* uri;
        const char* prefixedName;
    };

    inline constexpr Term kUridMap { LV2_URID__map, "urid:map" };

    inline constexpr Term kHardRealTime { LV2_CORE__hardRTCapable, "lv2:hardRTCapable" };
    inline constexpr Term kBoundedBlockLength { LV2_BUF_SIZE__boundedBlockLength, "bufsz:boundedBlockLength" };
    inline constexpr Term kOptions { LV2_OPTIONS__options, "opts:options" };
    inline constexpr Term kMaxBlockLength { LV2_BUF_SIZE__maxBlockLength, "bufsz:maxBlockLength" };
    inline constexpr Term kNominalBlockLength { LV2_BUF_SIZE__nominalBlockLength, "bufsz:nominalBlockLength" };
    inline constexpr Term kStateInterface { LV2_STATE__interface, "state:interface" };

    // The plug-in requires nothing. It is real-time safe and takes any block length; urid:map
    // (for the state) and the options (for the block length) are used when the host offers them.
    inline constexpr std::array kPluginOptionalFeatures { kHardRealTime, kBoundedBlockLength, kOptions, kUridMap };
    inline constexpr std::array kPluginOptions { kMaxBlockLength, kNominalBlockLength };
    inline constexpr std::array kPluginExtensions { kStateInterface };

    inline constexpr Term kUiParent { LV2_UI__parent, "ui:parent" };
    inline constexpr Term kUiIdleInterface { LV2_UI__idleInterface, "ui:idleInterface" };
    inline constexpr Term kUiResize { LV2_UI__resize, "ui:resize" };
    inline constexpr Term kUiTouch { LV2_UI__touch, "ui:touch" };
    inline constexpr Term kUiNoUserResize { LV2_UI__noUserResize, "ui:noUserResize" };
    inline constexpr Term kUiScaleFactor { LV2_UI__scaleFactor, "ui:scaleFactor" };
    inline constexpr Term kOptionsInterface { LV2_OPTIONS__interface, "opts:interface" };

    // The UI needs a window to embed in and the host's idle calls to run in; it reports its size
    // and the knobs' gestures where the host listens, and has one design that users do not drag
    // to another size. It is drawn at the host's scale (ui:scaleFactor, given with the options at
    // the start and through opts:interface later), which needs urid:map to read.
    inline constexpr std::array kUiRequiredFeatures { kUiIdleInterface, kUiParent };
    inline constexpr std::array kUiOptionalFeatures { kUiResize, kUiTouch, kUiNoUserResize, kUridMap, kOptions };
    inline constexpr std::array kUiOptions { kUiScaleFactor };
    inline constexpr std::array kUiExtensions { kUiIdleInterface, kOptionsInterface };

    inline bool isTerm (const char* uri, const Term& term)
    {
        return uri != nullptr && std::strcmp (uri, term.uri) == 0;
    }

    // The data of this feature among the host's, or null when the host does not offer it.
    inline const void* find (const LV2_Feature* const* features, const Term& feature)
    {
        if (features != nullptr)
            for (auto* const* offered = features; *offered != nullptr; ++offered)
                if (isTerm ((*offered)->URI, feature))
                    return (*offered)->data;

        return nullptr;
    }
} // namespace lv2features
