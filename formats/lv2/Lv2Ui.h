#pragma once

#include "Lv2Ports.h"
#include "PluginEditor.h"

#include <lv2/ui/ui.h>

//==============================================================================
// The editor as our LV2 UI, embedded in the host's window (ui:parent) and run from the host's
// idle calls. It talks to the plug-in through ports only: the UI keeps a processor of its own as
// the editor's model, whose parameters follow the host's port events and whose changes (knobs,
// switches, presets) go back as port writes, with touch gestures where the host offers them. The
// output level ports feed that model's levels, which the editor's meters read.
class Lv2UiInstance final : private juce::AudioProcessorParameter::Listener
{
public:
    Lv2UiInstance (LV2UI_Write_Function writeFunction, LV2UI_Controller controller, void* parentWindow,
                   const LV2UI_Resize* resize, const LV2UI_Touch* touch);
    ~Lv2UiInstance() override;

    LV2UI_Widget getWidget() const;
    void portEvent (uint32_t port, uint32_t bufferSize, uint32_t format, const void* buffer);
    int idle();

    AudioPluginAudioProcessor& getModel() noexcept { return model; }
    juce::AudioProcessorEditor* getEditor() noexcept { return editor.get(); }

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    // Declared first: the framework stays initialised until everything below is gone.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    LV2UI_Write_Function writeFunction;
    LV2UI_Controller controller;
    const LV2UI_Touch* touch;

    AudioPluginAudioProcessor model;
    OwnedEditor editor;

    // True while a host value is being applied, so it is not written back to the host.
    bool applyingHostValue = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lv2UiInstance)
};

// The descriptor hosts get from lv2ui_descriptor (0).
const LV2UI_Descriptor* orvaneLv2UiDescriptor();
