#pragma once

#include "Lv2Ports.h"
#include "PluginEditor.h"

#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

//==============================================================================
// The editor as our LV2 UI, embedded in the host's window (ui:parent) and run from the host's
// idle calls. It talks to the plug-in through ports only: the UI keeps a processor of its own as
// the editor's model, whose parameters follow the host's port events and whose changes (knobs,
// switches, presets) go back as port writes, with touch gestures where the host offers them. The
// output level ports feed that model's levels, which the editor's meters read.
//
// The editor is drawn at the host's scale (ui:scaleFactor) times its own zoom. It sits in a window
// of ours that takes the scaled size, and every change of that size goes to the host (ui:resize).
class Lv2UiInstance final : private juce::AudioProcessorParameter::Listener, private juce::ComponentListener
{
public:
    // The features the UI uses besides its window.
    struct HostFeatures
    {
        const LV2UI_Resize* resize = nullptr;
        const LV2UI_Touch* touch = nullptr;
        const LV2_URID_Map* uridMap = nullptr;
        const LV2_Options_Option* options = nullptr;
    };

    Lv2UiInstance (LV2UI_Write_Function writeFunction, LV2UI_Controller controller, void* parentWindow,
                   const HostFeatures& hostFeatures);
    ~Lv2UiInstance() override;

    LV2UI_Widget getWidget() const;
    void portEvent (uint32_t port, uint32_t bufferSize, uint32_t format, const void* buffer);
    int idle();

    // opts:interface: the host's scale, given again whenever it changes.
    uint32_t getOptions (LV2_Options_Option* options);
    uint32_t setOptions (const LV2_Options_Option* options);

    AudioPluginAudioProcessor& getModel() noexcept { return model; }
    juce::AudioProcessorEditor* getEditor() noexcept { return editor.get(); }

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    // The editor's scale changed (the host's, or the user's zoom): the window follows.
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void fitWindowToEditor();
    bool readScale (const LV2_Options_Option& option);

    // Declared first: the framework stays initialised until everything below is gone.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    LV2UI_Write_Function writeFunction;
    LV2UI_Controller controller;
    HostFeatures host;
    LV2_URID scaleFactorUrid = 0;
    LV2_URID floatUrid = 0;
    float hostScale = 1.0f;

    AudioPluginAudioProcessor model;

    // Embedded in the host's window; holds the editor at its scale. Declared before the editor,
    // which leaves it first.
    juce::Component window;
    OwnedEditor editor;

    // True while a host value is being applied, so it is not written back to the host.
    bool applyingHostValue = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lv2UiInstance)
};

// The descriptor hosts get from lv2ui_descriptor (0).
const LV2UI_Descriptor* orvaneLv2UiDescriptor();
