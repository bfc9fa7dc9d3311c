/*
 * Runs the editor as the LV2 UI: it has its own processor as the editor's model and sits in a
 * component embedded in the host's parent window. Values flow both ways. portEvent applies host
 * values to the model's parameters or meter levels, and the parameter listener turns user changes
 * into port writes; applyingHostValue keeps a host value from being written back. The scale comes
 * from ui:scaleFactor at instantiation and later through the options interface. Every editor
 * resize resizes the window and is reported through ui:resize. The C entry points at the end cast
 * the host's handle back to the instance.
 */
#include "Lv2Ui.h"

#include "DesktopScale.h"
#include "EditorScale.h"
#include "Lv2Features.h"
#include "Lv2UiEventLoop.h"

#include <cstring>

namespace
{
    // Relies on every processor parameter being a RangedAudioParameter, whose range converts
    // between normalised and plain values.
    juce::RangedAudioParameter& parameterAt (AudioPluginAudioProcessor& processor, int index)
    {
        return *dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
    }
} // namespace

//==============================================================================
Lv2UiInstance::Lv2UiInstance (LV2UI_Write_Function writeFunctionIn, LV2UI_Controller controllerIn, void* parentWindow,
                              const HostFeatures& hostFeatures)
    : writeFunction (writeFunctionIn), controller (controllerIn), host (hostFeatures)
{
    // Components may only be made on the message thread, so the host's UI thread becomes that
    // thread before the editor is created.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    // Without urid:map both URIDs stay 0. readScale then accepts no option, and getOptions answers
    // every key as bad.
    if (host.uridMap != nullptr && host.uridMap->map != nullptr)
    {
        scaleFactorUrid = host.uridMap->map (host.uridMap->handle, LV2_UI__scaleFactor);
        floatUrid = host.uridMap->map (host.uridMap->handle, LV2_ATOM__Float);
    }

    // The options array ends at key 0. The scale is read before the editor exists, so the editor
    // opens at it.
    if (host.options != nullptr)
        for (auto* option = host.options; option->key != 0; ++option)
            readScale (*option);

    for (auto* parameter : model.getParameters())
        parameter->addListener (this);

    // Order matters. The editor is scaled first, then the resize listener is attached before the
    // window goes into the parent, so fitWindowToEditor and every later resize use the scaled
    // size.
    editor = openEditor (model);
    editor->setScaleFactor (hostScale);
    window.addAndMakeVisible (*editor);
    editor->addComponentListener (this);
    window.setVisible (true);
    window.addToDesktop (0, parentWindow);
    fitWindowToEditor();
}

Lv2UiInstance::~Lv2UiInstance()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    // Listeners are removed before the editor goes, and the model member is destroyed after this
    // body.
    for (auto* parameter : model.getParameters())
        parameter->removeListener (this);

    editor->removeComponentListener (this);
    editor.reset();
}

LV2UI_Widget Lv2UiInstance::getWidget() const
{
    return window.getWindowHandle();
}

// The scale a host option gives, if the option is ui:scaleFactor as a float of a sensible size.
bool Lv2UiInstance::readScale (const LV2_Options_Option& option)
{
    // A scale is accepted only as an atom Float of exactly 4 bytes with a value. The memcpy makes
    // no assumption about the alignment of the host's pointer.
    if (scaleFactorUrid == 0 || option.key != scaleFactorUrid || option.type != floatUrid
        || option.size != sizeof (float) || option.value == nullptr)
        return false;

    float scale;
    std::memcpy (&scale, option.value, sizeof (scale));

    if (! editorscale::isAcceptable (scale))
        return false;

    hostScale = scale;
    return true;
}

uint32_t Lv2UiInstance::setOptions (const LV2_Options_Option* options)
{
    uint32_t status = LV2_OPTIONS_SUCCESS;

    for (auto* option = options; option != nullptr && option->key != 0; ++option)
    {
        // An accepted scale is applied at once. A rejected scale ORs in BAD_VALUE, and any other
        // key ORs in BAD_KEY, so the returned status combines every failure.
        if (readScale (*option))
            editor->setScaleFactor (hostScale);
        else
            status |= option->key == scaleFactorUrid ? LV2_OPTIONS_ERR_BAD_VALUE : LV2_OPTIONS_ERR_BAD_KEY;
    }

    return status;
}

uint32_t Lv2UiInstance::getOptions (LV2_Options_Option* options)
{
    uint32_t status = LV2_OPTIONS_SUCCESS;

    for (auto* option = options; option != nullptr && option->key != 0; ++option)
    {
        if (scaleFactorUrid != 0 && option->key == scaleFactorUrid)
        {
            option->type = floatUrid;
            option->size = sizeof (float);
            // The value points at the member, so it stays valid as long as the instance lives.
            option->value = &hostScale;
        }
        else
        {
            status |= LV2_OPTIONS_ERR_BAD_KEY;
        }
    }

    return status;
}

void Lv2UiInstance::componentMovedOrResized (juce::Component&, bool, bool)
{
    fitWindowToEditor();
}

void Lv2UiInstance::fitWindowToEditor()
{
    // getLocalArea applies the editor's scale transform, so a 600×400 editor at scale 1.5 gives a
    // 900×600 area.
    const auto area = window.getLocalArea (editor.get(), editor->getLocalBounds());

    // The listener also fires on moves, so the host hears about a size only when it changes.
    if (area.getWidth() == window.getWidth() && area.getHeight() == window.getHeight())
        return;

    window.setSize (area.getWidth(), area.getHeight());

    if (host.resize != nullptr && host.resize->ui_resize != nullptr)
        host.resize->ui_resize (host.resize->handle, window.getWidth(), window.getHeight());
}

void Lv2UiInstance::portEvent (uint32_t port, uint32_t bufferSize, uint32_t format, const void* buffer)
{
    // Only the float protocol (format 0) with a 4-byte buffer is used. Non-finite values and ports
    // past the table are ignored.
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
        // Slot 0 is the left level and any other slot is the right level.
        auto& level = description.slot == 0 ? model.outputLevelLeft : model.outputLevelRight;
        level.store (value);
    }
    else if (description.kind == lv2ports::PortKind::controlInput)
    {
        // The setter restores false on exit, so parameterValueChanged ignores the change this call
        // causes.
        const juce::ScopedValueSetter<bool> fromHost (applyingHostValue, true);
        setPlainValueNotifyingHost (model.parameters, kParameters[description.slot].id, value);
    }
}

int Lv2UiInstance::idle()
{
    // Returning 0 tells the host the UI is still open.
    lv2ui::dispatchPendingMessages();
    return 0;
}

void Lv2UiInstance::parameterValueChanged (int parameterIndex, float newValue)
{
    if (applyingHostValue)
        return;

    // The listener gets a 0..1 value, but the port carries the plain value, so it is converted
    // through the parameter's range.
    const auto plainValue = parameterAt (model, parameterIndex).convertFrom0to1 (newValue);
    writeFunction (controller, lv2ports::portOfParameter (parameterIndex), sizeof (plainValue), 0, &plainValue);
}

void Lv2UiInstance::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    if (host.touch != nullptr && host.touch->touch != nullptr)
        host.touch->touch (host.touch->handle, lv2ports::portOfParameter (parameterIndex), gestureIsStarting);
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

        // Before the framework opens the display: where no window manager ever ran, it would
        // otherwise raise X errors in the host while it makes the UI's window.
        createWindowManagerAtoms();

        Lv2UiInstance::HostFeatures host;
        host.resize = static_cast<const LV2UI_Resize*> (lv2features::find (features, lv2features::kUiResize));
        host.touch = static_cast<const LV2UI_Touch*> (lv2features::find (features, lv2features::kUiTouch));
        host.uridMap = static_cast<const LV2_URID_Map*> (lv2features::find (features, lv2features::kUridMap));
        host.options = static_cast<const LV2_Options_Option*> (lv2features::find (features, lv2features::kOptions));

        // The host owns the instance through the handle, and the descriptor's cleanup deletes it.
        auto* ui = new Lv2UiInstance (writeFunction, controller, const_cast<void*> (parent), host);
        *widget = ui->getWidget();
        return ui;
    }

    const void* uiExtensionData (const char* uri)
    {
        // The static structs hold plain function pointers, and each one casts the handle back to
        // the instance.
        static const LV2UI_Idle_Interface idleInterface { [] (LV2UI_Handle handle)
        {
            return uiOf (handle)->idle();
        } };
        static const LV2_Options_Interface optionsInterface { [] (LV2_Handle handle, LV2_Options_Option* options)
        { return uiOf (handle)->getOptions (options); }, [] (LV2_Handle handle, const LV2_Options_Option* options)
        {
            return uiOf (handle)->setOptions (options);
        } };

        if (lv2features::isTerm (uri, lv2features::kUiIdleInterface))
            return &idleInterface;

        if (lv2features::isTerm (uri, lv2features::kOptionsInterface))
            return &optionsInterface;

        return nullptr;
    }
} // namespace

const LV2UI_Descriptor* orvaneLv2UiDescriptor()
{
    // The fields in order: the UI's URI, then the instantiate, cleanup, port-event and
    // extension-data functions.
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
