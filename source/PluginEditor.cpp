#include "PluginEditor.h"

#include "ExactlyEqual.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <vector>

namespace
{
    // Editor size and refresh
    constexpr int kEditorWidth = editorscale::kDesignWidth;
    constexpr int kEditorHeight = editorscale::kDesignHeight;
    constexpr int kRefreshIntervalMs = 33;
    // A window that has seen no screen refresh for this long gets no more: repaint it ourselves.
    constexpr juce::uint32 kScreenRefreshTimeoutMs = 250;
    constexpr float kMeterRelease = 0.92f; // per tick: a full-scale peak falls below 0.1 in 28 ticks

    // The knob slots, one per continuous parameter in the description's order: construction,
    // layout and refresh all walk them in this order.
    constexpr auto sliderParamIds = kContinuousParameterIds;
    constexpr std::array<const char*, AudioPluginAudioProcessorEditor::kNumSliders> sliderCaptions = []
    {
        std::array<const char*, AudioPluginAudioProcessorEditor::kNumSliders> captions {};

        for (std::size_t slot = 0; slot < captions.size(); ++slot)
            captions[slot] = parameterDescriptionOf (sliderParamIds[slot]).caption;

        return captions;
    }();

    // Layout, in editor pixels. The control columns sit on a 112-pixel pitch, centred in the width.
    constexpr int kColumnPitch = 112;
    constexpr int kColumnWidth = 88;
    constexpr int kColumnsSpan = kColumnPitch * (AudioPluginAudioProcessorEditor::kNumSliders - 1) + kColumnWidth;
    constexpr int kColumnX = (kEditorWidth - kColumnsSpan) / 2;
    constexpr int kSliderY = 248;
    constexpr int kSliderHeight = 88;
    constexpr int kCaptionY = 338;
    constexpr int kCaptionHeight = 15;
    constexpr int kReadoutY = 354;
    constexpr int kReadoutHeight = 16;

    constexpr int columnX (std::size_t slot)
    {
        return kColumnX + kColumnPitch * (int) slot;
    }

    const juce::Rectangle<int> kMeterLeftBounds { 12, 80, 10, 138 };
    const juce::Rectangle<int> kMeterRightBounds { 738, 80, 10, 138 };
    const juce::Rectangle<int> kTailBounds { 26, 80, 708, 138 };
    const juce::Rectangle<int> kActiveButtonBounds { 24, 399, 60, 30 };
    const juce::Rectangle<int> kFreezeButtonBounds { 92, 399, 72, 30 };
    const juce::Rectangle<int> kMonoButtonBounds { 172, 399, 60, 30 };
    const juce::Rectangle<int> kPresetBoxBounds { 244, 399, 230, 30 };

    // Readouts: the unit is the parameter's own; unitless values run from 0 to 1 and read as percent.
    constexpr float kPercent = 100.0f;
    constexpr auto kPercentSign = "%";

    // Keys, drags and the wheel on a knob, as shares of its range or travel.
    constexpr double kStepShareWithoutInterval = 0.01;
    constexpr double kPageShare = 0.1;
    constexpr double kWheelTravelPerUnit = 0.15; // a mouse's notch is about 0.2 units: 3 % of the travel

    // What screen readers call each control, and the hover help: the name, what it does, and for
    // the knobs how to reset and fine-tune them.
    struct ControlText
    {
        const char* parameterId;
        const char* title; // nullptr: the parameter's own name
        const char* whatItDoes;
    };

    constexpr auto kKnobHint = "double-click to reset, Shift for fine";

    constexpr std::array<ControlText, kNumParameters> kControlTexts { {
        { ParamIds::preDelay, nullptr, "the time before the reverb sets in" },
        { ParamIds::roomSize, nullptr, "how large the room sounds and how long its tail lasts" },
        { ParamIds::damping, nullptr, "how fast the highs of the tail die away" },
        { ParamIds::width, nullptr, "the stereo spread of the reverb; at 0 the reverb is mono" },
        { ParamIds::mix, nullptr, "the balance of dry input and reverb" },
        { ParamIds::freeze, "Freeze", "holds the present tail and keeps new input out of the reverb" },
        { ParamIds::active, "Reverb on", "when off, the audio passes through untouched" },
        { ParamIds::mono, "Mono",
          "folds the reverb's input to mono. This changes little you can hear, since the reverb already mixes "
          "both inputs; for a mono reverb, turn WIDTH to 0" },
    } };

    constexpr bool controlTextsFollowTheParameters()
    {
        for (std::size_t index = 0; index < kParameters.size(); ++index)
            if (std::string_view (kControlTexts[index].parameterId) != kParameters[index].id)
                return false;

        return true;
    }

    static_assert (controlTextsFollowTheParameters(), "every parameter needs its control's texts, in the same order");

    const ControlText& controlTextOf (std::string_view parameterId)
    {
        return kControlTexts[(std::size_t) parameterIndexOf (parameterId)];
    }

    juce::String controlTitle (const char* parameterId)
    {
        const auto* title = controlTextOf (parameterId).title;
        return title != nullptr ? title : parameterDescriptionOf (parameterId).name;
    }

    juce::String controlTooltip (const char* parameterId)
    {
        const auto& text = controlTextOf (parameterId);
        auto tooltip = controlTitle (parameterId) + ": " + text.whatItDoes;

        if (! isSwitch (parameterDescriptionOf (parameterId)))
            tooltip << " (" << kKnobHint << ")";

        return tooltip;
    }

    // Texts of the displays for screen readers.
    constexpr auto kEditorTitle = kProductName;
    constexpr auto kPresetBoxTitle = "Preset";
    constexpr auto kTailTitle = "Reverb tail";
    constexpr auto kMeterLeftTitle = "Output level, left";
    constexpr auto kMeterRightTitle = "Output level, right";

    // Preset menu
    constexpr int kNothingSelectedId = 0;
    constexpr int kPlaceholderItemId = 1;
    constexpr int kFirstPresetItemId = 2;

    //==============================================================================
    // Background and panels
    constexpr int kHeaderHeight = 72;
    constexpr int kUnderlineY = 71;
    constexpr int kGlowY = 70;
    constexpr juce::uint8 kGlowAlpha = 0x40;
    const juce::Rectangle<float> kTitleDot { 18.0f, 32.0f, 8.0f, 8.0f };
    constexpr int kFooterY = 385;
    constexpr int kRightColumnOffset = 100; // the maker label and version, from the right edge

    struct HeaderText
    {
        juce::String text;
        juce::Rectangle<float> area; // x is from the right edge for right-aligned texts
        float fontHeight;
        bool bold;
        bool alignRight;
    };

    // The product's name as the header shows it: in capitals, a space before each word within it.
    juce::String headerTitle()
    {
        juce::String title;

        for (const auto* c = kProductName; *c != 0; ++c)
        {
            if (juce::CharacterFunctions::isUpperCase ((juce::juce_wchar) *c) && title.isNotEmpty())
                title << " ";

            title << juce::String::charToString ((juce::juce_wchar) *c).toUpperCase();
        }

        return title;
    }

    // The release the header names: major and minor version.
    juce::String headerVersion()
    {
        return "v" + juce::String (kVersionMajor) + "." + juce::String (kVersionMinor);
    }

    const HeaderText kTitle { headerTitle(), { 34.0f, 22.0f, 310.0f, 22.0f }, 21.0f, true, false };
    const HeaderText kSubtitle { "DIGITAL REVERB PROCESSOR", { 36.0f, 46.0f, 280.0f, 14.0f }, 11.0f, true, false };
    const HeaderText kMakerLabel {
        juce::String (kMakerName).toUpperCase(), { 0.0f, 24.0f, 88.0f, 14.0f }, 11.0f, true, true
    };
    const HeaderText kVersionLabel { headerVersion(), { 0.0f, 40.0f, 88.0f, 13.0f }, 10.0f, false, true };
    constexpr juce::uint8 kSubtitleAlpha = 0xbf;

    // The titled boxes behind the knobs: one per run of neighbouring knobs whose parameters share a
    // section, framing their columns with a margin on either side.
    constexpr int kSectionMargin = 10;
    constexpr int kSectionY = 226;
    constexpr int kSectionHeight = 153;

    struct Section
    {
        juce::Rectangle<int> box;
        const char* title;
    };

    std::vector<Section> makeSections()
    {
        std::vector<Section> sections;

        for (std::size_t slot = 0; slot < sliderParamIds.size(); ++slot)
        {
            const auto* title = parameterDescriptionOf (sliderParamIds[slot]).section;
            const auto right = columnX (slot) + kColumnWidth + kSectionMargin;

            if (! sections.empty() && juce::String (sections.back().title) == title)
            {
                sections.back().box.setRight (right);
                continue;
            }

            const auto left = columnX (slot) - kSectionMargin;
            sections.push_back ({ { left, kSectionY, right - left, kSectionHeight }, title });
        }

        return sections;
    }

    const std::vector<Section> kSections = makeSections();
    constexpr juce::uint8 kSectionFillAlpha = 0x73;
    constexpr juce::uint8 kSectionOutlineAlpha = 0x80;
    constexpr float kSectionOutlineThickness = 1.0f;
    constexpr juce::uint8 kSectionStripAlpha = 0x1f;
    constexpr int kSectionStripHeight = 20;
    constexpr float kSectionTitleInsetX = 8.0f;
    constexpr float kSectionTitleY = 4.0f;
    constexpr float kSectionTitleHeight = 16.0f;
    constexpr float kSectionTitleFontHeight = 11.0f;
} // namespace

//==============================================================================
juce::String readoutText (const ParameterDescription& parameter, float plainValue)
{
    if (parameter.unit == ParameterUnit::none)
        return juce::String (juce::roundToInt (plainValue * kPercent)) + kPercentSign;

    return juce::String ((double) plainValue) + " " + unitLabel (parameter.unit);
}

std::optional<float> valueFromReadoutText (const ParameterDescription& parameter, const juce::String& typed)
{
    const auto percent = parameter.unit == ParameterUnit::none;
    const juce::String unit = percent ? kPercentSign : unitLabel (parameter.unit);
    auto number = typed.trim();

    if (number.endsWithIgnoreCase (unit))
        number = number.dropLastCharacters (unit.length()).trimEnd();

    // A decimal number and nothing else: a sign, digits, at most one point.
    const auto digits =
        number.trimCharactersAtStart ("+-").length() == number.length() - 1 ? number.substring (1) : number;

    if (digits.isEmpty() || ! digits.containsOnly ("0123456789.") || ! digits.containsAnyOf ("0123456789")
        || digits.indexOfChar ('.') != digits.lastIndexOfChar ('.'))
        return std::nullopt;

    const auto value = number.getDoubleValue() / (percent ? (double) kPercent : 1.0);
    return (float) juce::jlimit ((double) parameter.minimum, (double) parameter.maximum, value);
}

//==============================================================================
Knob::Knob()
{
    setWantsKeyboardFocus (true);

    // The framework's velocity mode, which Ctrl-drag would switch on, hides the pointer and stalls
    // slow moves: Ctrl-click resets here instead.
    setVelocityModeParameters (1.0, 1, 0.0, false);
}

Knob::~Knob() = default;

void Knob::followParameterRange (const juce::NormalisableRange<float>& parameterRange)
{
    range = juce::NormalisableRange<double> ((double) parameterRange.start, (double) parameterRange.end,
                                             [parameterRange] (double, double, double proportion)
    { return (double) parameterRange.convertFrom0to1 ((float) proportion); },
                                             [parameterRange] (double, double, double value)
    { return (double) parameterRange.convertTo0to1 ((float) value); }, [parameterRange] (double, double, double value)
    { return (double) parameterRange.snapToLegalValue ((float) value); });
    range.interval = (double) parameterRange.interval;
    setNormalisableRange (range);
}

void Knob::setValueAsOneGesture (double newValue)
{
    const auto snapped = range.snapToLegalValue (juce::jlimit (getMinimum(), getMaximum(), newValue));

    if (std::abs (snapped - getValue()) > 0.0)
    {
        const ScopedDragNotification gesture (*this);
        setValue (snapped, juce::sendNotificationSync);
    }
}

double Knob::keyStep() const
{
    const auto interval = getInterval();
    return interval > 0.0 ? interval : (getMaximum() - getMinimum()) * kStepShareWithoutInterval;
}

// Toward the target; when the knob's step would round that back to where it is (a fine key press
// or wheel notch on a stepped knob), one step further, so that every press moves it.
void Knob::moveToward (double target, double direction)
{
    const auto snapped = range.snapToLegalValue (juce::jlimit (getMinimum(), getMaximum(), target));
    setValueAsOneGesture (std::abs (snapped - getValue()) > 0.0 ? snapped : getValue() + direction * keyStep());
}

bool Knob::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    // Keys held with Ctrl, Alt or Cmd are the host's shortcuts.
    if (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown() || ! isEnabled())
        return false;

    const auto share = mods.isShiftDown() ? kFineShare : 1.0;
    const auto code = key.getKeyCode();
    const auto page = (getMaximum() - getMinimum()) * kPageShare;

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        moveToward (getValue() + keyStep() * share, 1.0);
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        moveToward (getValue() - keyStep() * share, -1.0);
    else if (code == juce::KeyPress::pageUpKey)
        moveToward (getValue() + page * share, 1.0);
    else if (code == juce::KeyPress::pageDownKey)
        moveToward (getValue() - page * share, -1.0);
    else if (code == juce::KeyPress::homeKey)
        setValueAsOneGesture (getMinimum());
    else if (code == juce::KeyPress::endKey)
        setValueAsOneGesture (getMaximum());
    else if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
        if (isDoubleClickReturnEnabled())
            setValueAsOneGesture (getDoubleClickReturnValue());
    }
    else
    {
        return false;
    }

    return true;
}

void Knob::mouseDown (const juce::MouseEvent& event)
{
    OrvaneLookAndFeel::setFocusRingShown (*this, false);
    followingDrag = false;
    clickReset = false;

    // Ctrl-click (Cmd-click on macOS) and Alt-click reset; the right-click menu stays the slider's.
    if (! event.mods.isPopupMenu() && (event.mods.isCommandDown() || event.mods.isAltDown())
        && isDoubleClickReturnEnabled() && isEnabled())
    {
        clickReset = true;
        setValueAsOneGesture (getDoubleClickReturnValue());
        return;
    }

    Slider::mouseDown (event);

    const auto style = getSliderStyle();
    followingDrag =
        ! event.mods.isPopupMenu() && isEnabled() && ! getVelocityBasedMode()
        && (style == RotaryVerticalDrag || style == RotaryHorizontalDrag || style == RotaryHorizontalVerticalDrag);
    dragProportion = valueToProportionOfLength (getValue());
    lastDragPosition = event.position;
}

void Knob::mouseDrag (const juce::MouseEvent& event)
{
    if (clickReset)
        return;

    if (! followingDrag)
    {
        Slider::mouseDrag (event);
        return;
    }

    const auto moved = event.position - lastDragPosition;
    lastDragPosition = event.position;

    const auto style = getSliderStyle();
    const auto pixels = style == RotaryVerticalDrag     ? -moved.y
                        : style == RotaryHorizontalDrag ? moved.x
                                                        : moved.x - moved.y;
    const auto share = event.mods.isShiftDown() ? kFineShare : 1.0;

    dragProportion =
        juce::jlimit (0.0, 1.0, dragProportion + (double) pixels / (double) getMouseDragSensitivity() * share);
    setValue (proportionOfLengthToValue (dragProportion), juce::sendNotificationSync);
}

void Knob::mouseUp (const juce::MouseEvent& event)
{
    if (! clickReset)
        Slider::mouseUp (event);

    followingDrag = false;
    clickReset = false;
}

// The same share of the knob's travel a notch, wherever the knob stands (its pre-delay is skewed:
// the share of travel is what stays even), at least one step.
void Knob::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (! isScrollWheelEnabled() || ! isEnabled() || event.mods.isAnyMouseButtonDown())
    {
        Slider::mouseWheelMove (event, wheel);
        return;
    }

    const auto amount = (std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY)
                        * (wheel.isReversed ? -1.0f : 1.0f);

    if (! (std::abs (amount) > 0.0f))
        return;

    const auto share = event.mods.isShiftDown() ? kFineShare : 1.0;
    const auto proportion =
        juce::jlimit (0.0, 1.0, valueToProportionOfLength (getValue()) + (double) amount * kWheelTravelPerUnit * share);
    moveToward (proportionOfLengthToValue (proportion), amount > 0.0f ? 1.0 : -1.0);
}

//==============================================================================
namespace
{
    class ShownPreset final : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit ShownPreset (const juce::ComboBox& boxToRead) : box (boxToRead) {}

        bool isReadOnly() const override { return true; }
        void setValueAsString (const juce::String&) override {}

        juce::String getCurrentValueAsString() const override
        {
            return box.getSelectedId() != 0 ? box.getText() : box.getTextWhenNothingSelected();
        }

    private:
        const juce::ComboBox& box;
    };

    class PresetBoxAccessibilityHandler final : public juce::AccessibilityHandler
    {
    public:
        explicit PresetBoxAccessibilityHandler (juce::ComboBox& boxToWrap)
            : AccessibilityHandler (boxToWrap, juce::AccessibilityRole::comboBox, openingActions (boxToWrap),
                                    Interfaces { std::make_unique<ShownPreset> (boxToWrap) }),
              box (boxToWrap)
        {
        }

        juce::AccessibleState getCurrentState() const override
        {
            const auto state = AccessibilityHandler::getCurrentState().withExpandable();
            return box.isPopupActive() ? state.withExpanded() : state.withCollapsed();
        }

        juce::String getHelp() const override { return box.getTooltip(); }

    private:
        static juce::AccessibilityActions openingActions (juce::ComboBox& box)
        {
            const auto open = [&box]
            {
                box.showPopup();
            };
            return juce::AccessibilityActions()
                .addAction (juce::AccessibilityActionType::press, open)
                .addAction (juce::AccessibilityActionType::showMenu, open);
        }

        juce::ComboBox& box;
    };
} // namespace

std::unique_ptr<juce::AccessibilityHandler> PresetBox::createAccessibilityHandler()
{
    return std::make_unique<PresetBoxAccessibilityHandler> (*this);
}

//==============================================================================
AudioPluginAudioProcessorEditor::AudioPluginAudioProcessorEditor (AudioPluginAudioProcessor& p)
    : AudioProcessorEditor (&p),
      pluginProcessor (p),
      tailVisualizer (p.parameters),
      screenRefreshWatch (this, [this] { lastScreenRefreshMs = juce::Time::getMillisecondCounter(); })
{
    setLookAndFeel (&editorLookAndFeel);
    tooltipWindow->setLookAndFeel (&editorLookAndFeel);

    // A click on the background, a display or a label parks the keyboard focus on the editor
    // itself, which uses no key, rather than on a control the user did not aim at; Tab stays among
    // the controls, in their order on screen.
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    setTitle (kEditorTitle);

    auto& parameters = pluginProcessor.parameters;

    for (size_t slot = 0; slot < sliders.size(); ++slot)
    {
        const auto& description = parameterDescriptionOf (sliderParamIds[slot]);
        auto& slider = sliders[slot];
        slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setPopupMenuEnabled (true);
        addAndMakeVisible (slider);

        sliderAttachments[slot] = std::make_unique<juce::SliderParameterAttachment> (
            *parameters.getParameter (sliderParamIds[slot]), slider, nullptr);

        // Screen readers hear the knob's name, its value as the readout writes it and the step
        // its keys take (the parameter's own).
        slider.followParameterRange (parameters.getParameterRange (sliderParamIds[slot]));
        slider.textFromValueFunction = [&description] (double value)
        {
            return readoutText (description, (float) value);
        };
        slider.valueFromTextFunction = [&description, &slider] (const juce::String& text)
        {
            return (double) valueFromReadoutText (description, text).value_or ((float) slider.getValue());
        };
        slider.setTitle (controlTitle (sliderParamIds[slot]));
        slider.setTooltip (controlTooltip (sliderParamIds[slot]));

        auto& caption = sliderNameLabels[slot];
        caption.setText (sliderCaptions[slot], juce::dontSendNotification);
        caption.setJustificationType (juce::Justification::centred);
        caption.setColour (juce::Label::textColourId, kColourTextDim);
        caption.setAccessible (false); // the knob carries its name
        addAndMakeVisible (caption);
    }

    for (size_t slot = 0; slot < sliderValueLabels.size(); ++slot)
    {
        auto& readout = sliderValueLabels[slot];
        readout.setJustificationType (juce::Justification::centred);
        readout.setColour (juce::Label::textColourId, kColourAccent);
        readout.setColour (juce::Label::backgroundColourId, kColourWindow);
        readout.setAccessible (false); // the knob carries its value
        readout.setEditable (false, true, false);
        readout.setWantsKeyboardFocus (false); // Tab passes it by: its knob takes the keys
        readout.onTextChange = [this, slot]
        {
            applyTypedValue (slot);
        };
        addAndMakeVisible (readout);
    }

    tailVisualizer.setTitle (kTailTitle);
    meterLeft.setTitle (kMeterLeftTitle);
    meterRight.setTitle (kMeterRightTitle);
    addAndMakeVisible (tailVisualizer);
    addAndMakeVisible (meterLeft);
    addAndMakeVisible (meterRight);

    const auto setUpSwitch =
        [this, &parameters] (juce::TextButton& button, const char* parameterId, std::optional<juce::Colour> onColour)
    {
        button.setButtonText (parameterDescriptionOf (parameterId).caption);
        button.setClickingTogglesState (true);
        button.setTitle (controlTitle (parameterId));
        button.setTooltip (controlTooltip (parameterId));

        if (onColour)
        {
            button.setColour (juce::TextButton::buttonOnColourId, *onColour);
            button.setColour (juce::TextButton::textColourOnId, *onColour);
        }

        addAndMakeVisible (button);
        return std::make_unique<juce::ButtonParameterAttachment> (*parameters.getParameter (parameterId), button,
                                                                  nullptr);
    };

    activeAttachment = setUpSwitch (activeButton, ParamIds::active, kColourMeter);
    freezeAttachment = setUpSwitch (freezeButton, ParamIds::freeze, std::nullopt);
    monoAttachment = setUpSwitch (monoButton, ParamIds::mono, kColourAccent);

    presetBox.addItem ("-- Select Preset --", kPlaceholderItemId);
    for (size_t index = 0; index < kPresets.size(); ++index)
        presetBox.addItem (kPresets[index].name, kFirstPresetItemId + (int) index);

    presetBox.setSelectedId (kNothingSelectedId, juce::dontSendNotification);
    presetBox.setTextWhenNothingSelected ("-- Preset --");
    presetBox.setTitle (kPresetBoxTitle);
    presetBox.onChange = [this]
    {
        applyPreset (presetBox.getSelectedId());
    };
    addAndMakeVisible (presetBox);

    startTimer (kRefreshIntervalMs);
    setSize (kEditorWidth, kEditorHeight);
    applyScale();

    if (p.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        followDesktopScaleInStandalone();
}

// Plug-ins get their scale from the host. The Standalone app is its own host, and its scale is the
// desktop's: see editorscale::applyDesktopScaleToApp.
void AudioPluginAudioProcessorEditor::followDesktopScaleInStandalone()
{
    editorscale::applyDesktopScaleToApp (editorscale::appWindowFrame (*this));
    applyScale();

    // The app places its window once the editor is in it; then the zoom is held to what fits with
    // the window's frame as measured, and the window moved onto the screen if need be.
    juce::Component::SafePointer<AudioPluginAudioProcessorEditor> editor (this);
    juce::MessageManager::callAsync ([editor]
    {
        if (editor == nullptr)
            return;

        editor->applyScale();
        editor->keepWindowOnScreen();
    });
}

//==============================================================================
void AudioPluginAudioProcessorEditor::setScaleFactor (float newScale)
{
    if (scale.setHostScale (newScale))
        applyScale();
}

void AudioPluginAudioProcessorEditor::setZoomPercent (int percent)
{
    if (! editorscale::isOfferedZoom (percent))
        return;

    editorscale::setZoomPercent (percent);
    applyScale();
    keepWindowOnScreen();
}

int AudioPluginAudioProcessorEditor::getZoomPercent()
{
    return editorscale::getZoomPercent();
}

// Through the framework's own editor scale, which the format wrappers measure the editor by, so
// the host's window follows the zoom as it follows the host's own scale. The transform is chosen
// so that the window comes out at the design's size times the scale, rounded once.
void AudioPluginAudioProcessorEditor::applyScale()
{
    const auto effective = scale.effectiveAt (getZoomPercent(), largestScaleOnScreen());
    AudioProcessorEditor::setScaleFactor (editorscale::transformFor (effective));
    setSize (kEditorWidth, kEditorHeight);
}

float AudioPluginAudioProcessorEditor::largestScaleOnScreen() const
{
    return editorscale::largestZoomScaleOnScreen (*this);
}

void AudioPluginAudioProcessorEditor::keepWindowOnScreen()
{
    editorscale::keepAppWindowOnScreen (*this);
}

juce::PopupMenu AudioPluginAudioProcessorEditor::createZoomMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&editorLookAndFeel);
    menu.addSectionHeader ("EDITOR SIZE");

    for (const auto percent : kZoomPercents)
    {
        const auto text = percent == kZoomPercents.front() ? juce::String ("100 % (follow the host or desktop)")
                                                           : juce::String (percent) + " %";
        const auto fits = scale.getHostScale() * (float) percent / kPercent <= largestScaleOnScreen();
        menu.addItem (percent, text, fits || percent == kZoomPercents.front(), percent == getZoomPercent());
    }

    return menu;
}

void AudioPluginAudioProcessorEditor::mouseDown (const juce::MouseEvent& event)
{
    if (! event.mods.isPopupMenu())
        return;

    juce::Component::SafePointer<AudioPluginAudioProcessorEditor> editor (this);
    createZoomMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                                    [editor] (int chosen)
    {
        if (editor != nullptr)
            editor->setZoomPercent (chosen);
    });
}

bool AudioPluginAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    if (! key.isKeyCode (juce::KeyPress::tabKey) || ! hasKeyboardFocus (false))
        return false;

    // Tab moves on from the last control to the first, Shift-Tab back from the first to the last:
    // moving on from there enters the controls as Tab itself would.
    const auto backwards = key.getModifiers().isShiftDown();
    auto& from = backwards ? static_cast<juce::Component&> (sliders.front()) : presetBox;
    from.moveKeyboardFocusToSibling (! backwards);
    return true;
}

AudioPluginAudioProcessorEditor::~AudioPluginAudioProcessorEditor()
{
    stopTimer();

    if (&tooltipWindow->getLookAndFeel() == &editorLookAndFeel)
    {
        tooltipWindow->hideTip();
        tooltipWindow->setLookAndFeel (nullptr);
    }

    setLookAndFeel (nullptr);
}

//==============================================================================
void AudioPluginAudioProcessorEditor::resized()
{
    // Hosts set the editor's bounds from its window, brought back through the scale and rounded
    // outwards; the design's size never changes (the scale alone sizes the window).
    if (getWidth() != kEditorWidth || getHeight() != kEditorHeight)
    {
        setSize (kEditorWidth, kEditorHeight);
        return;
    }

    meterLeft.setBounds (kMeterLeftBounds);
    meterRight.setBounds (kMeterRightBounds);
    tailVisualizer.setBounds (kTailBounds);

    for (size_t slot = 0; slot < sliders.size(); ++slot)
    {
        const auto x = columnX (slot);
        sliders[slot].setBounds (x, kSliderY, kColumnWidth, kSliderHeight);
        sliderNameLabels[slot].setBounds (x, kCaptionY, kColumnWidth, kCaptionHeight);
        sliderValueLabels[slot].setBounds (x, kReadoutY, kColumnWidth, kReadoutHeight);
    }

    activeButton.setBounds (kActiveButtonBounds);
    freezeButton.setBounds (kFreezeButtonBounds);
    monoButton.setBounds (kMonoButtonBounds);
    presetBox.setBounds (kPresetBoxBounds);
}

//==============================================================================
void AudioPluginAudioProcessorEditor::timerCallback()
{
    // A rise shows at once; a fall decays by the release factor on every tick. Levels are held to
    // the meter's range on the way in: a broken signal (NaN, an infinity, or an absurd level from a
    // host, 1e38) shows as full scale and then falls like any loud peak, rather than holding the
    // meter full for seconds or for good.
    const auto follow = [] (LevelMeter& meter, const std::atomic<float>& outputLevel)
    {
        const auto measured = outputLevel.load();
        const auto peak =
            std::isfinite (measured) ? juce::jlimit (0.0f, LevelMeter::kFullScale, measured) : LevelMeter::kFullScale;
        const auto shown = meter.level < peak ? peak : meter.level * kMeterRelease;

        // A meter at rest (silence, after its fall has run out) is not painted again.
        if (! exactlyEqual (shown, meter.level))
        {
            meter.level = shown;
            meter.repaint();
        }
    };

    follow (meterLeft, pluginProcessor.outputLevelLeft);
    follow (meterRight, pluginProcessor.outputLevelRight);

    // A readout being typed into is left alone: a new text would close its editor.
    for (size_t slot = 0; slot < sliderValueLabels.size(); ++slot)
        if (! sliderValueLabels[slot].isBeingEdited())
            showReadout (slot);

    paintWhenScreenDoesNotRefresh();
}

void AudioPluginAudioProcessorEditor::showReadout (size_t slot)
{
    const auto value = pluginProcessor.parameters.getRawParameterValue (sliderParamIds[slot])->load();
    sliderValueLabels[slot].setText (readoutText (parameterDescriptionOf (sliderParamIds[slot]), value),
                                     juce::dontSendNotification);
}

void AudioPluginAudioProcessorEditor::applyTypedValue (size_t slot)
{
    const auto typed = sliderValueLabels[slot].getText();

    if (const auto value = valueFromReadoutText (parameterDescriptionOf (sliderParamIds[slot]), typed))
        sliders[slot].setValueAsOneGesture ((double) *value);

    showReadout (slot);
}

void AudioPluginAudioProcessorEditor::paintWhenScreenDoesNotRefresh()
{
    const auto sinceRefresh = juce::Time::getMillisecondCounter() - lastScreenRefreshMs;

    if (sinceRefresh > kScreenRefreshTimeoutMs)
        if (auto* peer = getPeer())
            peer->performAnyPendingRepaintsNow();
}

//==============================================================================
void AudioPluginAudioProcessorEditor::applyPreset (int menuItemId)
{
    const auto index = menuItemId - kFirstPresetItemId;

    // The placeholder item, "nothing selected" and anything outside the table change nothing.
    if (index < 0 || index >= (int) kPresets.size())
        return;

    applyFactoryPreset (pluginProcessor.parameters, kPresets[(size_t) index]);
}

//==============================================================================
// The background never moves: it is drawn once for each whole-number screen scale, in the screen's
// pixels, and copied on every refresh (where the meters and the tail display repaint, what lies
// under them).
void AudioPluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto screenScale = (float) g.getInternalContext().getPhysicalPixelScaleFactor();

    // A copy lands on whole screen pixels only at whole-number scales; at 150 % it would be
    // resampled and blurred, so there the background is drawn afresh.
    if (! exactlyEqual (screenScale, std::round (screenScale)))
    {
        paintBackground (g);
        return;
    }

    if (! background.isValid() || ! exactlyEqual (screenScale, backgroundScale))
    {
        background = juce::Image (juce::Image::RGB, juce::jmax (1, (int) std::ceil ((float) getWidth() * screenScale)),
                                  juce::jmax (1, (int) std::ceil ((float) getHeight() * screenScale)), false);
        backgroundScale = screenScale;

        juce::Graphics backgroundGraphics (background);
        backgroundGraphics.addTransform (juce::AffineTransform::scale (screenScale));
        paintBackground (backgroundGraphics);
    }

    g.drawImageTransformed (background, juce::AffineTransform::scale (1.0f / screenScale));
}

void AudioPluginAudioProcessorEditor::paintBackground (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();

    g.fillAll (kColourWindow);

    g.setColour (kColourHeader);
    g.fillRect (0, 0, width, kHeaderHeight);

    g.setColour (kColourAccent);
    g.fillEllipse (kTitleDot);

    const auto drawHeaderText = [&g, width] (const HeaderText& text, juce::Colour colour)
    {
        auto area = text.area;
        if (text.alignRight)
            area.setX ((float) (width - kRightColumnOffset));

        g.setColour (colour);
        g.setFont (makeOrvaneFont (text.fontHeight, text.bold));
        g.drawText (text.text, area,
                    text.alignRight ? juce::Justification::centredRight : juce::Justification::centredLeft, false);
    };

    drawHeaderText (kTitle, kColourText);
    drawHeaderText (kSubtitle, kColourAccent.withAlpha (kSubtitleAlpha));
    drawHeaderText (kMakerLabel, kColourTextDim);
    drawHeaderText (kVersionLabel, kColourTextDim);

    g.setColour (kColourAccent);
    g.fillRect (0, kUnderlineY, width, 1);
    g.setColour (kColourAccent.withAlpha (kGlowAlpha));
    g.fillRect (0, kGlowY, width, 1);

    const auto drawSection = [&g] (int x, int y, int w, int h, const char* title)
    {
        g.setColour (kColourPanel.withAlpha (kSectionFillAlpha));
        g.fillRect (x + 1, y + 1, w - 2, h - 2);

        g.setColour (kColourTextDim.withAlpha (kSectionOutlineAlpha));
        g.drawRect (juce::Rectangle<float> ((float) x, (float) y, (float) w, (float) h), kSectionOutlineThickness);

        g.setColour (kColourAccent.withAlpha (kSectionStripAlpha));
        g.fillRect (x + 1, y + 1, w - 2, kSectionStripHeight);

        g.setFont (makeOrvaneFont (kSectionTitleFontHeight, true));
        g.setColour (kColourAccent);
        g.drawText (title,
                    juce::Rectangle<float> ((float) x + kSectionTitleInsetX, (float) y + kSectionTitleY,
                                            (float) w - 2.0f * kSectionTitleInsetX, kSectionTitleHeight),
                    juce::Justification::centredLeft, false);
    };

    for (const auto& section : kSections)
        drawSection (section.box.getX(), section.box.getY(), section.box.getWidth(), section.box.getHeight(),
                     section.title);

    g.setColour (kColourHeader);
    g.fillRect (0, kFooterY, width, height - kFooterY);
    g.setColour (kColourOutline);
    g.fillRect (0, kFooterY, width, 1);
}

//==============================================================================
// The processor's editor lives here, with the editor: binaries that link this library show it.
juce::AudioProcessorEditor* AudioPluginAudioProcessor::createEditor()
{
    return new AudioPluginAudioProcessorEditor (*this);
}

bool AudioPluginAudioProcessor::hasEditor() const
{
    return true;
}
