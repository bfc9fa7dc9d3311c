#include "Lv2Ui.h"

#include "Lv2Features.h"
#include "Lv2UiEventLoop.h"

#include <cstring>

namespace
{
    juce::RangedAudioParameter& parameterAt (AudioPluginAudioProcessor& processor, int index)
    {
        return *dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
    }
} // namespace

//==============================================================================
Lv2UiInstance::Lv2UiInstance (LV2UI_Write_Function writeFunctionIn, LV2UI_Controller controllerIn, void* parentWindow,
                              const LV2UI_Resize* resize, const LV2UI_Touch* touchIn)
    : writeFunction (writeFunctionIn), controller (controllerIn), touch (touchIn)
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    for (auto* parameter : model.getParameters())
        parameter->addListener (this);

    editor = openEditor (model);
    editor->setVisible (true);
    editor->addToDesktop (0, parentWindow);

    if (resize != nullptr && resize->ui_resize != nullptr)
        resize->ui_resize (resize->handle, editor->getWidth(), editor->getHeight());
}

Lv2UiInstance::~Lv2UiInstance()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    for (auto* parameter : model.getParameters())
        parameter->removeListener (this);

    editor.reset();
}

LV2UI_Widget Lv2UiInstance::getWidget() const
{
    return editor->getWindowHandle();
}

void Lv2UiInstance::portEvent (uint32_t port, uint32_t bufferSize, uint32_t format, const void* buffer)
{
    if (format != 0 || bufferSize != sizeof (float) || buffer == nullptr)
        return;

    float value;
    std::memcpy (&value, buffer, sizeof (value));

    if (! std::isfinite (value))
        return;

    if (port >= lv2ports::kNumPorts)
        return;

    const auto& description = lv2ports::kPorts[port];

    if (description.kind == lv2ports::PortKind::controlOutput)
    {
        auto& level = description.slot == 0 ? model.outputLevelLeft : model.outputLevelRight;
        level.store (value);
    }
    else if (description.kind == lv2ports::PortKind::controlInput)
    {
        const juce::ScopedValueSetter<bool> fromHost (applyingHostValue, true);
        setPlainValueNotifyingHost (model.parameters, kParameters[description.slot].id, value);
    }
}

int Lv2UiInstance::idle()
{
    lv2ui::dispatchPendingMessages();
    return 0;
}

void Lv2UiInstance::parameterValueChanged (int parameterIndex, float newValue)
{
    if (applyingHostValue)
        return;

    const auto plainValue = parameterAt (model, parameterIndex).convertFrom0to1 (newValue);
    writeFunction (controller, lv2ports::portOfParameter (parameterIndex), sizeof (plainValue), 0, &plainValue);
}

void Lv2UiInstance::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    if (touch != nullptr && touch->touch != nullptr)
        touch->touch (touch->handle, lv2ports::portOfParameter (parameterIndex), gestureIsStarting);
}

//==============================================================================
namespace
{
    Lv2UiInstance* uiOf (LV2UI_Handle handle)
    {
        return static_cast<Lv2UiInstance*> (handle);
    }

    LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char*,
                                LV2UI_Write_Function writeFunction, LV2UI_Controller controller, LV2UI_Widget* widget,
                                const LV2_Feature* const* features)
    {
        auto* parent = lv2features::find (features, lv2features::kUiParent);

        // Without a window to embed in there is nothing to show, and we open no window of our own.
        if (parent == nullptr || pluginUri == nullptr || std::strcmp (pluginUri, lv2ports::kPluginUri) != 0)
            return nullptr;

        auto* ui =
            new Lv2UiInstance (writeFunction, controller, const_cast<void*> (parent),
                               static_cast<const LV2UI_Resize*> (lv2features::find (features, lv2features::kUiResize)),
                               static_cast<const LV2UI_Touch*> (lv2features::find (features, lv2features::kUiTouch)));
        *widget = ui->getWidget();
        return ui;
    }

    const void* uiExtensionData (const char* uri)
    {
        static const LV2UI_Idle_Interface idleInterface { [] (LV2UI_Handle handle)
                                                          {
            return uiOf (handle)->idle();
        } };
        return lv2features::isTerm (uri, lv2features::kUiIdleInterface) ? &idleInterface : nullptr;
    }
} // namespace

const LV2UI_Descriptor* orvaneLv2UiDescriptor()
{
    static const LV2UI_Descriptor descriptor {
        lv2ports::kUiUri,
        instantiateUi,
        [] (LV2UI_Handle handle) { delete uiOf (handle); },
        [] (LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
        { uiOf (handle)->portEvent (port, size, format, buffer); },
        uiExtensionData,
    };

    return &descriptor;
}
