/*
 * Tests the plugin editor through a gtest fixture that opens an editor on a fresh processor and
 * registers a listener recording every parameter change and gesture the processor reports. Tests
 * reach controls by child index, relying on a fixed z-order: knob and caption pairs, then
 * readouts, the tail display, two meters, three switches and the preset box. Readouts and meters
 * are refreshed by calling timerCallback directly, so each test decides exactly when a tick
 * happens. Host-side edits go through hostSets, and user-side edits through slider values, button
 * clicks, key presses and hand-built mouse events. Paint tests render into images and probe
 * pixels, and a last test opens and closes the editor repeatedly while a noise thread feeds audio.
 */
#include "GuiTestSupport.h"
#include "NoiseAudioThread.h"
#include "PluginEditor.h"

#include <atomic>
#include <functional>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

namespace
{
    using guitest::pixelNear;

    // Slot n is the n-th knob, and kSlotIds gives its parameter in the same order, so every
    // per-slot lookup below pairs a control with kSlotIds[slot].
    constexpr int kSlots = AudioPluginAudioProcessorEditor::kNumSliders;
    const char* const kSlotIds[kSlots] = { ParamIds::preDelay, ParamIds::roomSize, ParamIds::damping, ParamIds::width,
                                           ParamIds::mix };

    // Z-order of the editor's children.
    constexpr int kFirstReadout = 2 * kSlots;
    // Knobs and captions take children 0 to 2*kSlots-1, interleaved as knob 2*slot and caption
    // 2*slot+1, and readouts follow. With five slots that puts the tail display at 15, the meters
    // at 16 and 17, the switches at 18 to 20 and the preset box at 21.
    constexpr int kTailIndex = 3 * kSlots;
    constexpr int kMeterLeftIndex = kTailIndex + 1;
    constexpr int kMeterRightIndex = kTailIndex + 2;
    constexpr int kActiveIndex = kTailIndex + 3;
    constexpr int kFreezeIndex = kTailIndex + 4;
    constexpr int kMonoIndex = kTailIndex + 5;

    // Each switch button, by child index, and the parameter it is bound to.
    struct SwitchBinding
    {
        int index;
        const char* id;
    };

    // Shared by the click test and the host-change test, so both walk the same three buttons with
    // the same parameters.
    const SwitchBinding kSwitchBindings[] = { { kActiveIndex, ParamIds::active },
                                              { kFreezeIndex, ParamIds::freeze },
                                              { kMonoIndex, ParamIds::mono } };
    constexpr int kPresetBoxIndex = kTailIndex + 6;
    // With five slots this is 22. The layout test checks it against the length of its own expected
    // table, so the constants and the table cannot drift apart silently.
    constexpr int kNumChildren = kTailIndex + 7;

    // What a host sees: every parameter change the processor reports.
    struct RecordingListener final : juce::AudioProcessorListener
    {
        // Only the index is kept and the value is dropped. Tests compare the order and the count
        // of notifications, not the numbers, and read values from the parameter state instead.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
        {
            changedIndices.push_back (index);
        }

        // Non-parameter change notices are ignored; no test looks at them.
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        // Gesture begins and ends are kept apart so a test can demand that one edit is bracketed
        // by exactly one begin and one end on the same index.
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
        {
            gestureBegins.push_back (index);
        }

        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
        {
            gestureEnds.push_back (index);
        }

        // Empties all three lists. Some tests clear only changedIndices because they check only
        // that list.
        void clear()
        {
            changedIndices.clear();
            gestureBegins.clear();
            gestureEnds.clear();
        }

        std::vector<int> changedIndices;
        std::vector<int> gestureBegins;
        std::vector<int> gestureEnds;
    };

    // A mouse event as the framework hands one to a component, from the main mouse source.
    juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods,
                                   juce::Point<float> downPosition)
    {
        // One timestamp serves as both the event time and the mouse-down time, and the click count
        // is 1. The event counts as a drag exactly when position differs from downPosition. The
        // component is both the event component and the originator, so positions are in its local
        // coordinates.
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(),
                 position,
                 mods,
                 juce::MouseInputSource::defaultPressure,
                 juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation,
                 juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY,
                 &component,
                 &component,
                 now,
                 downPosition,
                 now,
                 1,
                 position != downPosition };
    }

    class EditorTest : public ::testing::Test
    {
    protected:
        // openEditor comes from the support header. The listener is added only after the editor is
        // open, so anything reported while the editor is built is never recorded and each test
        // starts from empty lists.
        void SetUp() override
        {
            editor = openEditor (processor);
            ASSERT_NE (dynamic_cast<AudioPluginAudioProcessorEditor*> (editor.get()), nullptr);
            processor.addListener (&listener);
        }

        // The listener is unregistered first, so nothing reported while the editor is torn down
        // lands in it. The editor is then destroyed explicitly while the processor is still alive.
        void TearDown() override
        {
            processor.removeListener (&listener);
            editor.reset();
        }

        // SetUp has already asserted that this cast succeeds, so the dereference is only reached
        // with a valid editor.
        AudioPluginAudioProcessorEditor& pluginEditor()
        {
            return *dynamic_cast<AudioPluginAudioProcessorEditor*> (editor.get());
        }

        template <typename ComponentType>
        ComponentType& child (int index)
        {
            // getChildComponent yields null for an index out of range, so a wrong index and a
            // wrong type both end up in the throw. gtest reports the uncaught exception as a
            // failure of that test.
            auto* component = dynamic_cast<ComponentType*> (editor->getChildComponent (index));
            if (component == nullptr)
                throw std::runtime_error ("child " + std::to_string (index) + " has an unexpected type");
            return *component;
        }

        // The same child serves as juce::Slider here and as Knob in knob(), which lets tests reach
        // both the framework's slider state and the Knob's own handlers.
        juce::Slider& slider (int slot) { return child<juce::Slider> (2 * slot); }
        Knob& knob (int slot) { return child<Knob> (2 * slot); }
        juce::Label& caption (int slot) { return child<juce::Label> (2 * slot + 1); }
        juce::Label& readout (int slot) { return child<juce::Label> (kFirstReadout + slot); }
        juce::ComboBox& presetBox() { return child<juce::ComboBox> (kPresetBoxIndex); }

        // Reads the plain, denormalised value, for example 150 for a pre-delay at its maximum
        // rather than 1.0.
        float plainValue (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }
        // This is the processor-wide index that RecordingListener receives, so expected lists are
        // built from it.
        int indexOf (const char* id) { return processor.parameters.getParameter (id)->getParameterIndex(); }

        // A change made by the host or its automation.
        void hostSets (const char* id, float plainValue)
        {
            // This is the host's route, as opposed to moving a control. It is used to set a known
            // starting value before each case.
            setPlainValueNotifyingHost (processor.parameters, id, plainValue);
        }

        // Returns the texts in slot order, matching the order of the expected vectors below.
        std::vector<juce::String> readoutTexts()
        {
            std::vector<juce::String> texts;
            for (int slot = 0; slot < kSlots; ++slot)
                texts.push_back (readout (slot).getText());
            return texts;
        }

        // With sendNotificationSync, the box's change handling runs before setSelectedId returns,
        // so a test can check parameters straight away. Id 1 is the placeholder, and preset i has
        // id i+2.
        void choosePreset (int itemId) { presetBox().setSelectedId (itemId, juce::sendNotificationSync); }

        // Runs the message loop until the condition holds; the bound only keeps a broken build from hanging.
        static bool pumpUntil (const std::function<bool()>& condition)
        {
            // The condition is tested before each pump, so a condition that already holds costs
            // nothing. At worst the loop runs 500 times 5 ms, about 2.5 s. The final check is
            // returned so the caller can EXPECT it.
            for (int attempt = 0; attempt < 500 && ! condition(); ++attempt)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

            return condition();
        }

        AudioPluginAudioProcessor processor;
        OwnedEditor editor;
        RecordingListener listener;
    };

    //==============================================================================
    TEST_F (EditorTest, IsAFixedSizeWindowWithItsOwnLookAndFeel)
    {
        // The window is fixed at 760 by 490. Every coordinate in the layout and paint tests below
        // is in this space.
        EXPECT_EQ (editor->getWidth(), 760);
        EXPECT_EQ (editor->getHeight(), 490);
        EXPECT_FALSE (editor->isResizable());
        EXPECT_EQ (processor.getActiveEditor(), editor.get());

        auto* lookAndFeel = dynamic_cast<OrvaneLookAndFeel*> (&editor->getLookAndFeel());
        ASSERT_NE (lookAndFeel, nullptr);

        // Checks that every child resolves to the same look-and-feel object as the editor, so none
        // keeps the framework default.
        for (auto* component : editor->getChildren())
            EXPECT_EQ (&component->getLookAndFeel(), lookAndFeel);
    }

    TEST_F (EditorTest, ChildrenAreExactlyTheControlsInTheirZOrderAndPlaces)
    {
        enum class Kind
        {
            slider,
            label,
            tail,
            meter,
            button,
            comboBox
        };

        struct Expected
        {
            Kind kind;
            juce::Rectangle<int> bounds;
            juce::String text;
        };

        const char* const captions[kSlots] = { "PRE-DLY", "SIZE", "DAMP", "WIDTH", "MIX" };
        std::vector<Expected> expected;

        for (int slot = 0; slot < kSlots; ++slot)
        {
            // Knobs are 88 wide on a 112 pitch, leaving 24-pixel gaps: slot 0 is at x 112 and slot
            // 4 at 560.
            const auto x = 112 + 112 * slot;
            expected.push_back ({ Kind::slider, { x, 248, 88, 88 }, {} });
            // The caption starts 2 px below the knob, which ends at 248+88=336. The readout at 354
            // starts 1 px below the caption, which ends at 353.
            expected.push_back ({ Kind::label, { x, 338, 88, 15 }, captions[slot] });
        }

        // Readouts carry empty text, because no tick has run yet in this test.
        for (int slot = 0; slot < kSlots; ++slot)
            expected.push_back ({ Kind::label, { 112 + 112 * slot, 354, 88, 16 }, {} });

        // The tail display spans x 26 to 734. The meters at 12 to 22 and 738 to 748 flank it with
        // 4-pixel gaps, all 138 high from y 80.
        expected.push_back ({ Kind::tail, { 26, 80, 708, 138 }, {} });
        expected.push_back ({ Kind::meter, { 12, 80, 10, 138 }, {} });
        expected.push_back ({ Kind::meter, { 738, 80, 10, 138 }, {} });
        // The switches sit 8 px apart (24+60=84 to 92, 92+72=164 to 172), and the preset box
        // starts 12 px after the last switch ends at 232.
        expected.push_back ({ Kind::button, { 24, 399, 60, 30 }, "ON" });
        expected.push_back ({ Kind::button, { 92, 399, 72, 30 }, "FREEZE" });
        expected.push_back ({ Kind::button, { 172, 399, 60, 30 }, "MONO" });
        expected.push_back ({ Kind::comboBox, { 244, 399, 230, 30 }, {} });

        // Both asserts must pass: the table's length and kNumChildren must each equal the real
        // child count before the loop indexes into the table.
        ASSERT_EQ (editor->getNumChildComponents(), (int) expected.size());
        ASSERT_EQ (editor->getNumChildComponents(), kNumChildren);

        for (int index = 0; index < (int) expected.size(); ++index)
        {
            SCOPED_TRACE ("child " + std::to_string (index));
            auto* component = editor->getChildComponent (index);
            const auto& e = expected[(size_t) index];

            EXPECT_EQ (component->getBounds(), e.bounds);
            EXPECT_TRUE (component->isVisible());

            // The kind chooses which type the child must cast to. Only labels and buttons also
            // have their texts compared.
            switch (e.kind)
            {
                case Kind::slider: EXPECT_NE (dynamic_cast<juce::Slider*> (component), nullptr); break;
                case Kind::tail: EXPECT_NE (dynamic_cast<ReverbTailVisualizer*> (component), nullptr); break;
                case Kind::meter: EXPECT_NE (dynamic_cast<LevelMeter*> (component), nullptr); break;
                case Kind::comboBox: EXPECT_NE (dynamic_cast<juce::ComboBox*> (component), nullptr); break;
                case Kind::label:
                {
                    auto* label = dynamic_cast<juce::Label*> (component);
                    // An ASSERT inside the loop ends the whole test at the first child that is not
                    // a label, because the text check would dereference null.
                    ASSERT_NE (label, nullptr);
                    EXPECT_EQ (label->getText(), e.text);
                    break;
                }
                case Kind::button:
                {
                    auto* button = dynamic_cast<juce::TextButton*> (component);
                    ASSERT_NE (button, nullptr);
                    EXPECT_EQ (button->getButtonText(), e.text);
                    break;
                }
            }
        }
    }

    TEST_F (EditorTest, CaptionsAreDimAndReadoutsAreOrangeOnDarkPlates)
    {
        for (int slot = 0; slot < kSlots; ++slot)
        {
            SCOPED_TRACE (slot);
            // Exact colour equality: each colour must be set on the label itself or be resolvable
            // through its look and feel, with no tolerance.
            EXPECT_EQ (caption (slot).findColour (juce::Label::textColourId), juce::Colour (0xff50505a));
            EXPECT_EQ (caption (slot).getJustificationType(), juce::Justification::centred);

            EXPECT_EQ (readout (slot).findColour (juce::Label::textColourId), juce::Colour (0xffd4783a));
            EXPECT_EQ (readout (slot).findColour (juce::Label::backgroundColourId), juce::Colour (0xff0d0d0f));
            EXPECT_EQ (readout (slot).getJustificationType(), juce::Justification::centred);
        }
    }

    TEST_F (EditorTest, KnobsAreRotaryWithoutTextBoxesAndBoundToTheirParameters)
    {
        for (int slot = 0; slot < kSlots; ++slot)
        {
            SCOPED_TRACE (kSlotIds[slot]);
            auto& s = slider (slot);
            const auto range = processor.parameters.getParameterRange (kSlotIds[slot]);
            auto* parameter = processor.parameters.getParameter (kSlotIds[slot]);

            EXPECT_EQ (s.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
            EXPECT_EQ (s.getTextBoxPosition(), juce::Slider::NoTextBox);
            // The slider's range must equal the parameter's plain range. The value is compared as
            // float because the parameter stores a float.
            EXPECT_DOUBLE_EQ (s.getMinimum(), range.start);
            EXPECT_DOUBLE_EQ (s.getMaximum(), range.end);
            EXPECT_FLOAT_EQ ((float) s.getValue(), plainValue (kSlotIds[slot]));
            EXPECT_TRUE (s.isDoubleClickReturnEnabled());
            // The double-click target is the parameter's normalised default mapped back into plain
            // units, so it follows any change to the default.
            EXPECT_FLOAT_EQ ((float) s.getDoubleClickReturnValue(),
                             range.convertFrom0to1 (parameter->getDefaultValue()));

            // The framework's default rotary range: 288 degrees with the gap at 6 o'clock.
            const auto rotary = s.getRotaryParameters();
            EXPECT_FLOAT_EQ (rotary.startAngleRadians, juce::MathConstants<float>::pi * 1.2f);
            EXPECT_FLOAT_EQ (rotary.endAngleRadians, juce::MathConstants<float>::pi * 2.8f);
        }
    }

    TEST_F (EditorTest, SwitchesCarryTheirTextsAndOwnColours)
    {
        struct Case
        {
            int index;
            const char* text;
            std::optional<juce::uint32> ownColour;
            bool toggledOnAFreshInstance;
        };

        // FREEZE expects no colour of its own, so both colour ids must be unset on the button and
        // it takes them from the look and feel. Only ON starts toggled on a fresh processor.
        const Case cases[] = {
            { kActiveIndex, "ON", 0xff3ec870, true },
            { kFreezeIndex, "FREEZE", std::nullopt, false },
            { kMonoIndex, "MONO", 0xffd4783a, false },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.text);
            auto& button = child<juce::TextButton> (c.index);

            EXPECT_EQ (button.getButtonText(), c.text);
            EXPECT_TRUE (button.getClickingTogglesState());
            EXPECT_EQ (button.getToggleState(), c.toggledOnAFreshInstance);

            // The on-colour and the on-text colour are checked together: either both are set to
            // the given value or neither is set.
            for (const auto colourId : { juce::TextButton::buttonOnColourId, juce::TextButton::textColourOnId })
            {
                EXPECT_EQ (button.isColourSpecified (colourId), c.ownColour.has_value());
                if (c.ownColour)
                {
                    EXPECT_EQ (button.findColour (colourId), juce::Colour (*c.ownColour));
                }
            }
        }
    }

    TEST_F (EditorTest, PresetMenuListsThePlaceholderAndEightPresetsWithNothingSelected)
    {
        auto& box = presetBox();
        // Nine items means the placeholder plus eight presets. The loop below reads kPresets[0..7]
        // and so relies on at least eight entries.
        ASSERT_EQ (box.getNumItems(), 9);

        EXPECT_EQ (box.getItemText (0), "-- Select Preset --");
        EXPECT_EQ (box.getItemId (0), 1);

        for (int index = 0; index < 8; ++index)
        {
            EXPECT_EQ (box.getItemText (index + 1), juce::String (kPresets[(size_t) index].name));
            // Preset ids are offset by two because ComboBox id 0 means nothing is selected and id
            // 1 is the placeholder.
            EXPECT_EQ (box.getItemId (index + 1), index + 2);
        }

        // Nothing is selected at first, so the box shows its nothing-selected text, which differs
        // from the placeholder item's own text.
        EXPECT_EQ (box.getSelectedId(), 0);
        EXPECT_EQ (box.getText(), "");
        EXPECT_EQ (box.getTextWhenNothingSelected(), "-- Preset --");
    }

    //==============================================================================
    TEST_F (EditorTest, ReadoutsAreEmptyUntilTheFirstTickThenShowTheDefaults)
    {
        // kSlots empty strings: before any tick every readout is blank.
        const std::vector<juce::String> empty (kSlots);
        EXPECT_EQ (readoutTexts(), empty);

        // A single tick fills all five readouts from the current parameter values, here the
        // defaults.
        pluginEditor().timerCallback();
        EXPECT_EQ (readoutTexts(), (std::vector<juce::String> { "0 ms", "50%", "50%", "80%", "30%" }));
    }

    TEST_F (EditorTest, ReadoutUnitFollowsTheRangeAndNumbersAreWrittenPlainly)
    {
        struct Case
        {
            const char* id;
            int slot;
            float value;
            const char* text;
        };

        // Pre-delay is shown in ms with a decimal only when needed (37.5 but 150, not 150.0).
        // Fractional parameters are shown as whole percents, so 0.07 reads 7%.
        const Case cases[] = {
            { ParamIds::preDelay, 0, 37.5f, "37.5 ms" }, { ParamIds::preDelay, 0, 150.0f, "150 ms" },
            { ParamIds::preDelay, 0, 12.5f, "12.5 ms" }, { ParamIds::preDelay, 0, 0.0f, "0 ms" },
            { ParamIds::roomSize, 1, 0.07f, "7%" },      { ParamIds::damping, 2, 0.0f, "0%" },
            { ParamIds::width, 3, 1.0f, "100%" },        { ParamIds::mix, 4, 0.35f, "35%" },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.text);
            // The cases run in order on one fixture. Each one sets a value and ticks, so the
            // readout checked is always fresh.
            hostSets (c.id, c.value);
            pluginEditor().timerCallback();
            EXPECT_EQ (readout (c.slot).getText(), c.text);
        }
    }

    TEST_F (EditorTest, MetersRiseAtOnceAndFallByTheReleaseFactorPerTick)
    {
        struct Side
        {
            // This holds a reference to the processor's own atomic peak, so writing it stands in
            // for the audio thread reporting a level.
            std::atomic<float>& source;
            int meterIndex;
            int otherIndex;
        };

        for (const auto& side : { Side { processor.outputLevelLeft, kMeterLeftIndex, kMeterRightIndex },
                                  Side { processor.outputLevelRight, kMeterRightIndex, kMeterLeftIndex } })
        {
            SCOPED_TRACE (side.meterIndex == kMeterLeftIndex ? "left" : "right");
            auto& meter = child<LevelMeter> (side.meterIndex);
            auto& other = child<LevelMeter> (side.otherIndex);
            // The other meter is zeroed so its level after the tick shows that one side's peak
            // never leaks into the other.
            other.level = 0.0f;

            side.source = 1.0f;
            pluginEditor().timerCallback();
            // A rise is immediate: the level equals the new peak exactly, with no smoothing.
            EXPECT_EQ (meter.level, 1.0f);
            EXPECT_EQ (other.level, 0.0f);

            side.source = 0.0f;
            // Each tick multiplies the level by 0.92. From 1.0, 0.92^27 is about 0.105 and 0.92^28
            // about 0.097, so the level stays at or above 0.1 through tick 27 and drops below it
            // exactly on tick 28.
            for (int tick = 1; tick <= 28; ++tick)
            {
                pluginEditor().timerCallback();
                if (tick == 1)
                {
                    EXPECT_FLOAT_EQ (meter.level, 0.92f);
                }

                if (tick < 28)
                {
                    EXPECT_GE (meter.level, 0.1f) << "tick " << tick;
                }
            }
            EXPECT_LT (meter.level, 0.1f);

            // A new peak above the shown level replaces it at once.
            side.source = 0.5f;
            pluginEditor().timerCallback();
            EXPECT_EQ (meter.level, 0.5f);

            // A broken or absurd peak (from a host's own audio) shows as full scale and falls again
            // as fast as any loud one: below 0.1 on the 28th tick, not after seconds.
            for (const auto broken : { std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                                       std::numeric_limits<float>::max(), 3.4e38f, 1.0e6f, 2.0f })
            {
                SCOPED_TRACE (broken);
                meter.level = 0.0f;
                side.source = broken;
                pluginEditor().timerCallback();
                EXPECT_EQ (meter.level, 1.0f);
                side.source = 0.0f;
                pluginEditor().timerCallback();
                EXPECT_FLOAT_EQ (meter.level, 0.92f);

                // Ticks 2 to 28, since tick 1 was taken just above. Together these are the same 28
                // ticks as the plain decay.
                for (int tick = 2; tick <= 28; ++tick)
                    pluginEditor().timerCallback();
                EXPECT_LT (meter.level, 0.1f);
            }

            // A negative level (no peak can be one) shows nothing.
            meter.level = 0.0f;
            // The most negative float must clamp to zero instead of driving the level below it.
            side.source = -std::numeric_limits<float>::max();
            pluginEditor().timerCallback();
            EXPECT_EQ (meter.level, 0.0f);
            // The source is reset so that, on the next pass, this side is the other meter and
            // reads 0 after its tick.
            side.source = 0.0f;
        }
    }

    //==============================================================================
    TEST_F (EditorTest, MovingAKnobSetsItsParameterAndTellsTheHost)
    {
        // Each value lies inside its parameter's range, so none is clamped. The top of the mix
        // range, 1.0, is included.
        const float values[kSlots] = { 75.0f, 0.25f, 0.9f, 0.1f, 1.0f };

        for (int slot = 0; slot < kSlots; ++slot)
        {
            SCOPED_TRACE (kSlotIds[slot]);
            listener.changedIndices.clear();
            // A synchronous notification lets the binding write the parameter before setValue
            // returns. Exactly one change must reach the host for each move.
            slider (slot).setValue (values[slot], juce::sendNotificationSync);

            EXPECT_FLOAT_EQ (plainValue (kSlotIds[slot]), values[slot]);
            EXPECT_EQ (listener.changedIndices, std::vector<int> { indexOf (kSlotIds[slot]) });
        }
    }

    TEST_F (EditorTest, ClickingASwitchFlipsItsParameterAndTellsTheHost)
    {
        for (const auto& c : kSwitchBindings)
        {
            SCOPED_TRACE (c.id);
            auto& button = child<juce::TextButton> (c.index);
            const auto before = plainValue (c.id);

            // Two clicks, first flipping and then restoring, so each switch ends where it began
            // and the order of the bindings does not matter.
            for (const auto expected : { 1.0f - before, before })
            {
                listener.changedIndices.clear();
                // triggerClick delivers the click asynchronously, which is why the result is
                // awaited with pumpUntil instead of being checked at once.
                button.triggerClick();
                // Exact (std::equal_to: no tolerance meant): a switch holds exactly 0 or 1.
                EXPECT_TRUE (pumpUntil ([&] { return std::equal_to<float>() (plainValue (c.id), expected); }));
                // The toggle state must follow the parameter: on exactly when the value is 1.
                EXPECT_EQ (button.getToggleState(), expected > 0.5f);
                EXPECT_EQ (listener.changedIndices, std::vector<int> { indexOf (c.id) });
            }
        }
    }

    TEST_F (EditorTest, HostChangesMoveTheKnobsAndSwitches)
    {
        hostSets (ParamIds::preDelay, 40.0f);
        hostSets (ParamIds::mix, 0.66f);
        // No tick runs before these checks: host changes reach the knobs straight away, unlike the
        // readouts, which wait for the timer.
        EXPECT_FLOAT_EQ ((float) slider (0).getValue(), 40.0f);
        EXPECT_FLOAT_EQ ((float) slider (4).getValue(), 0.66f);

        for (const auto& c : kSwitchBindings)
        {
            SCOPED_TRACE (c.id);
            // The sequence on, off, on covers both transitions and a repeated set after a change.
            for (const auto on : { true, false, true })
            {
                hostSets (c.id, on ? 1.0f : 0.0f);
                EXPECT_EQ (child<juce::TextButton> (c.index).getToggleState(), on);
            }
        }
    }

    //==============================================================================
    TEST_F (EditorTest, ChoosingAPresetSetsTheFiveContinuousParametersAndLeavesTheSwitches)
    {
        // Switches away from their defaults, so that a preset touching them would show.
        hostSets (ParamIds::freeze, 1.0f);
        hostSets (ParamIds::active, 0.0f);
        hostSets (ParamIds::mono, 1.0f);

        // A preset must write exactly the five continuous parameters in slot order, one
        // notification each. Full vector equality rules out any switch notification or duplicate.
        const std::vector<int> expectedOrder { indexOf (ParamIds::preDelay), indexOf (ParamIds::roomSize),
                                               indexOf (ParamIds::damping), indexOf (ParamIds::width),
                                               indexOf (ParamIds::mix) };

        for (size_t index = 0; index < kPresets.size(); ++index)
        {
            const auto& preset = kPresets[index];
            SCOPED_TRACE (preset.name);
            listener.changedIndices.clear();

            // Preset index i is item id i+2, after the nothing-selected id 0 and the placeholder
            // id 1.
            choosePreset ((int) index + 2);

            EXPECT_EQ (presetBox().getText(), juce::String (preset.name));
            // Within a float's rounding of the value, relative to the range (150 ms for the pre-delay).
            for (const auto& [id, value] : presetParameterValues (preset))
                EXPECT_NEAR (plainValue (id), value, 1.0e-6f * parameterDescriptionOf (id).maximum) << id;
            EXPECT_EQ (listener.changedIndices, expectedOrder);

            // The switches keep the non-default states set above across every preset.
            EXPECT_EQ (plainValue (ParamIds::freeze), 1.0f);
            EXPECT_EQ (plainValue (ParamIds::active), 0.0f);
            EXPECT_EQ (plainValue (ParamIds::mono), 1.0f);
            EXPECT_FLOAT_EQ ((float) slider (0).getValue(), plainValue (ParamIds::preDelay));

            // The ends of the ranges are reached exactly.
            if (juce::String (preset.name) == "Cathedral")
            {
                // getValue is normalised, so width must land exactly on 1.0 and not a rounding
                // step short of it.
                EXPECT_EQ (processor.parameters.getParameter (ParamIds::width)->getValue(), 1.0f);
            }

            if (juce::String (preset.name) == "Spring")
            {
                EXPECT_EQ (plainValue (ParamIds::preDelay), 0.0f);
            }
        }
    }

    TEST_F (EditorTest, HallPresetShowsInTheReadoutsOnTheNextTick)
    {
        // Id 5 is preset index 3, the one the box shows as Hall.
        choosePreset (5);
        EXPECT_EQ (presetBox().getText(), "Hall");

        pluginEditor().timerCallback();
        // The readouts show Hall's values only after this tick. Preset choice itself does not
        // refresh them.
        EXPECT_EQ (readoutTexts(), (std::vector<juce::String> { "25 ms", "72%", "35%", "90%", "38%" }));
    }

    TEST_F (EditorTest, PlaceholderItemChangesNothing)
    {
        hostSets (ParamIds::roomSize, 0.11f);
        listener.changedIndices.clear();

        // Choosing the placeholder only changes the box text. No parameter is written, so the
        // host's 0.11 room size survives.
        choosePreset (1);

        EXPECT_EQ (presetBox().getText(), "-- Select Preset --");
        EXPECT_TRUE (listener.changedIndices.empty());
        EXPECT_FLOAT_EQ (plainValue (ParamIds::roomSize), 0.11f);
    }

    TEST_F (EditorTest, ChoosingTheShownPresetAgainDoesNotReapplyIt)
    {
        choosePreset (5);
        hostSets (ParamIds::roomSize, 0.11f);
        listener.changedIndices.clear();

        // Choosing the id already shown writes nothing, so the later host edit of room size stays
        // in place.
        choosePreset (5);
        EXPECT_TRUE (listener.changedIndices.empty());
        EXPECT_FLOAT_EQ (plainValue (ParamIds::roomSize), 0.11f);

        choosePreset (6);
        // Going through another preset first makes Hall a real change again, and its room size of
        // 0.72 (shown as 72% in the readout test) is applied once more.
        choosePreset (5);
        EXPECT_FLOAT_EQ (plainValue (ParamIds::roomSize), 0.72f);
    }

    //==============================================================================
    // What a user types into a readout, as the readout's own text reads it: the parse alone
    // (before the parameter's step) and what the knob then holds; text that is no value leaves it.
    TEST_F (EditorTest, TypedReadoutValuesAreReadInTheReadoutsTermsClampedOrRefused)
    {
        struct Case
        {
            int slot;
            const char* typed;
            std::optional<float> parsed;
            // parsed is nullopt when the text is refused. held is the plain value afterwards,
            // starting from 10 ms for the pre-delay or 0.3 for the mix.
            float held; // after typing it, from 10 ms or 30 %
        };

        // Pre-delay text is clamped to 0 to 150 ms and mix text to 0 to 100%. 0.05 ms parses as
        // typed but is held as 0.1 after the 0.1 ms step, and +72.4% parses as 0.724 but is held
        // as 0.72. A unit from the wrong parameter, extra characters or a bare unit is refused.
        const Case cases[] = {
            { 0, "25", 25.0f, 25.0f },
            { 0, "25 ms", 25.0f, 25.0f },
            { 0, "25.0ms", 25.0f, 25.0f },
            { 0, " 37.5 MS ", 37.5f, 37.5f },
            { 0, "200", 150.0f, 150.0f },
            { 0, "-3", 0.0f, 0.0f },
            { 0, "0.05", 0.05f, 0.1f },
            { 0, "abc", std::nullopt, 10.0f },
            { 0, "", std::nullopt, 10.0f },
            { 0, "25 %", std::nullopt, 10.0f },
            { 0, "25ms5", std::nullopt, 10.0f },
            { 0, "1.2.3", std::nullopt, 10.0f },
            { 0, "ms", std::nullopt, 10.0f },
            { 4, "72", 0.72f, 0.72f },
            { 4, "72 %", 0.72f, 0.72f },
            { 4, "72%", 0.72f, 0.72f },
            { 4, "+72.4%", 0.724f, 0.72f },
            { 4, "150%", 1.0f, 1.0f },
            { 4, "-5", 0.0f, 0.0f },
            { 4, "72 ms", std::nullopt, 0.3f },
            { 4, "seventy", std::nullopt, 0.3f },
            { 4, "%", std::nullopt, 0.3f },
            { 4, "7 2", std::nullopt, 0.3f },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string ("\"") + c.typed + "\" into " + kSlotIds[c.slot]);
            const auto& description = parameterDescriptionOf (kSlotIds[c.slot]);
            const auto parsed = valueFromReadoutText (description, c.typed);
            ASSERT_EQ (parsed.has_value(), c.parsed.has_value());
            if (parsed)
            {
                EXPECT_FLOAT_EQ (*parsed, *c.parsed);
            }

            // Each case starts from a known value, ticks so the readout shows it, and then clears
            // the listener so only the typing's own notifications are counted.
            hostSets (kSlotIds[c.slot], c.slot == 0 ? 10.0f : 0.3f);
            pluginEditor().timerCallback();
            listener.clear();

            // What the readout's editor hands on when Return or a focus loss ends the typing (the
            // display suite types into it for real).
            auto& label = readout (c.slot);
            // Setting the text with a synchronous notification drives the same text-changed
            // handling that ending an edit would.
            label.setText (c.typed, juce::sendNotificationSync);

            EXPECT_NEAR (plainValue (kSlotIds[c.slot]), c.held, 1.0e-5f);
            // Accepted or not, the readout is rewritten to the canonical text of the value
            // actually held, so refused input never stays on screen.
            EXPECT_EQ (label.getText(), readoutText (description, plainValue (kSlotIds[c.slot])));
            // A case that leaves the value where it was, whether refused or rounded back, must
            // open no gesture. Any real change opens exactly one.
            const auto changed = std::abs (c.held - (c.slot == 0 ? 10.0f : 0.3f)) > 1.0e-6f;
            EXPECT_EQ (listener.gestureBegins.size(), changed ? 1u : 0u);
            EXPECT_EQ (listener.gestureEnds.size(), changed ? 1u : 0u);
        }
    }

    // The readout text itself is the one function both the readouts and the knobs' value texts
    // (what screen readers hear) are written by.
    TEST_F (EditorTest, KnobsValueTextsAreTheReadoutsWithTheirUnits)
    {
        hostSets (ParamIds::preDelay, 25.0f);
        hostSets (ParamIds::roomSize, 0.72f);
        // The readouts are written on this tick, and the knobs' own value texts are then compared
        // against them slot by slot.
        pluginEditor().timerCallback();

        for (int slot = 0; slot < kSlots; ++slot)
        {
            SCOPED_TRACE (kSlotIds[slot]);
            EXPECT_EQ (slider (slot).getTextFromValue (slider (slot).getValue()), readout (slot).getText());
        }

        EXPECT_EQ (readout (0).getText(), "25 ms");
        EXPECT_EQ (readout (1).getText(), "72%");
    }

    //==============================================================================
    // Keys on a focused knob: a table of key, modifiers, starting and expected value; one change
    // gesture for each key that changes the value, none for one that does not.
    TEST_F (EditorTest, KeysStepAFocusedKnobOneGesturePerPress)
    {
        struct Case
        {
            int slot;
            float from;
            int key;
            juce::ModifierKeys::Flags mods;
            float expected;
            bool used;
        };

        constexpr auto none = juce::ModifierKeys::noModifiers;
        constexpr auto shift = juce::ModifierKeys::shiftModifier;
        // Mix steps by 0.01 and pre-delay by 0.1 ms. Arrows move one step, and Shift with an arrow
        // still moves a full step. Page keys move a tenth of the range (0.10, or 15 ms), or a
        // hundredth with Shift. Home and End jump to the ends, and Delete and Backspace return to
        // the default. At an end, an arrow is still consumed but changes nothing.
        const Case cases[] = {
            { 4, 0.30f, juce::KeyPress::upKey, none, 0.31f, true },
            { 4, 0.30f, juce::KeyPress::rightKey, none, 0.31f, true },
            { 4, 0.30f, juce::KeyPress::downKey, none, 0.29f, true },
            { 4, 0.30f, juce::KeyPress::leftKey, none, 0.29f, true },
            { 4, 0.30f, juce::KeyPress::upKey, shift, 0.31f, true }, // a tenth of a step is less than the step
            { 4, 0.30f, juce::KeyPress::pageUpKey, none, 0.40f, true },
            { 4, 0.30f, juce::KeyPress::pageDownKey, none, 0.20f, true },
            { 4, 0.30f, juce::KeyPress::pageUpKey, shift, 0.31f, true },
            { 4, 0.30f, juce::KeyPress::homeKey, none, 0.0f, true },
            { 4, 0.30f, juce::KeyPress::endKey, none, 1.0f, true },
            { 4, 0.90f, juce::KeyPress::deleteKey, none, 0.30f, true },
            { 4, 0.90f, juce::KeyPress::backspaceKey, none, 0.30f, true },
            { 4, 1.00f, juce::KeyPress::upKey, none, 1.0f, true },
            { 4, 0.00f, juce::KeyPress::downKey, none, 0.0f, true },
            { 3, 0.80f, juce::KeyPress::upKey, none, 0.81f, true },
            { 0, 25.0f, juce::KeyPress::upKey, none, 25.1f, true },
            { 0, 25.0f, juce::KeyPress::downKey, none, 24.9f, true },
            { 0, 25.0f, juce::KeyPress::upKey, shift, 25.1f, true },
            { 0, 25.0f, juce::KeyPress::pageUpKey, none, 40.0f, true },
            { 0, 25.0f, juce::KeyPress::pageDownKey, none, 10.0f, true },
            { 0, 25.0f, juce::KeyPress::pageUpKey, shift, 26.5f, true },
            { 0, 5.0f, juce::KeyPress::pageDownKey, none, 0.0f, true },
            { 0, 25.0f, juce::KeyPress::endKey, none, 150.0f, true },
            { 0, 25.0f, juce::KeyPress::deleteKey, none, 0.0f, true },
            // Keys the knob leaves to the host: Return and Space, and any key held with Ctrl or Alt.
            { 4, 0.30f, juce::KeyPress::returnKey, none, 0.30f, false },
            { 4, 0.30f, juce::KeyPress::spaceKey, none, 0.30f, false },
            { 4, 0.30f, juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier, 0.30f, false },
            { 4, 0.30f, juce::KeyPress::upKey, juce::ModifierKeys::altModifier, 0.30f, false },
        };

        for (const auto& c : cases)
        {
            // The key carries no text character, so only the key code and the modifiers can decide
            // what it does.
            const auto key = juce::KeyPress (c.key, juce::ModifierKeys (c.mods), 0);
            SCOPED_TRACE (kSlotIds[c.slot] + (" from " + std::to_string (c.from) + ": ")
                          + key.getTextDescription().toStdString());
            hostSets (kSlotIds[c.slot], c.from);
            listener.clear();

            // The return value says whether the knob consumed the key. Unused keys must reach the
            // host.
            EXPECT_EQ (knob (c.slot).keyPressed (key), c.used);
            // The tolerance scales with the range's maximum, so 150 ms of pre-delay gets 1.5e-3 ms
            // and the mix gets 1e-5.
            EXPECT_NEAR (plainValue (kSlotIds[c.slot]), c.expected,
                         1.0e-5f * parameterDescriptionOf (kSlotIds[c.slot]).maximum);

            // A key that changes the value must produce exactly one begin, one change and one end
            // on that parameter. A clamped or unused key must produce none of them.
            const auto changed = std::abs (c.expected - c.from) > 1.0e-6f;
            const std::vector<int> oneGesture { indexOf (kSlotIds[c.slot]) };
            EXPECT_EQ (listener.gestureBegins, changed ? oneGesture : std::vector<int> {});
            EXPECT_EQ (listener.gestureEnds, changed ? oneGesture : std::vector<int> {});
            EXPECT_EQ (listener.changedIndices, changed ? oneGesture : std::vector<int> {});
        }
    }

    TEST_F (EditorTest, KnobsTakeTheKeyboardFocusAndTheKeysStepTheParametersStep)
    {
        for (int slot = 0; slot < kSlots; ++slot)
        {
            SCOPED_TRACE (kSlotIds[slot]);
            EXPECT_TRUE (knob (slot).getWantsKeyboardFocus());
            EXPECT_TRUE (knob (slot).getMouseClickGrabsKeyboardFocus());
            // The slider interval equals the parameter's step, which is what makes one arrow press
            // move exactly one step.
            EXPECT_DOUBLE_EQ (knob (slot).getInterval(), (double) parameterDescriptionOf (kSlotIds[slot]).step);
            // Velocity mode is off and cannot be toggled by a modifier, so drag distance maps
            // linearly to value, as the drag test relies on.
            EXPECT_FALSE (knob (slot).getVelocityBasedMode());
            EXPECT_FALSE (knob (slot).getVelocityModeIsSwappable());
        }
    }

    //==============================================================================
    // A drag measured against the same drag with Shift held: a tenth as far, also when it comes in
    // small moves that each would round away to nothing.
    TEST_F (EditorTest, ShiftDragMovesATenthAsFarAsAPlainDrag)
    {
        auto& mix = knob (4);
        const auto centre = mix.getLocalBounds().getCentre().toFloat();
        const auto leftButton = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        const auto withShift = leftButton.withFlags (juce::ModifierKeys::shiftModifier);

        // Each drag starts from a mix of 0.3 and an empty listener, moves straight up in equal
        // steps, and releases with no buttons held. It returns how far the value moved and
        // requires exactly one gesture.
        const auto dragUp = [&] (juce::ModifierKeys mods, int moves, float pixelsPerMove)
        {
            hostSets (ParamIds::mix, 0.3f);
            listener.clear();
            mix.mouseDown (mouseEventAt (mix, centre, mods, centre));
            auto position = centre;

            for (int move = 0; move < moves; ++move)
            {
                position.y -= pixelsPerMove;
                mix.mouseDrag (mouseEventAt (mix, position, mods, centre));
            }

            mix.mouseUp (mouseEventAt (mix, position, juce::ModifierKeys(), centre));
            EXPECT_EQ (listener.gestureBegins.size(), 1u);
            EXPECT_EQ (listener.gestureEnds.size(), 1u);
            return plainValue (ParamIds::mix) - 0.3f;
        };

        const auto plain = dragUp (leftButton, 1, 100.0f);
        const auto fine = dragUp (withShift, 1, 100.0f);
        // 25 moves of 4 px make the same 100 px as the single move. With Shift each move is worth
        // well under the 0.01 step, so the knob has to carry the remainder between moves or the
        // total would round to zero.
        const auto fineInSmallMoves = dragUp (withShift, 25, 4.0f);

        EXPECT_NEAR (plain, 0.4f, 1.0e-6f); // 100 of the 250 pixels of the whole travel
        EXPECT_NEAR (fine, 0.04f, 1.0e-6f);
        EXPECT_NEAR (fineInSmallMoves, 0.04f, 1.0e-6f);
        // The ratio ties the measured 0.4 and 0.04 to Knob::kFineShare, so changing that constant
        // moves this expectation with it.
        EXPECT_NEAR (plain / fine, 1.0f / (float) Knob::kFineShare, 1.0e-3f);
    }

    TEST_F (EditorTest, CtrlClickAndAltClickResetAKnobAsADoubleClickDoes)
    {
        auto& mix = knob (4);
        const auto centre = mix.getLocalBounds().getCentre().toFloat();

        // commandModifier is the framework's platform command key, checked next to Alt. Each must
        // reset the knob on the press.
        for (const auto modifier : { juce::ModifierKeys::commandModifier, juce::ModifierKeys::altModifier })
        {
            SCOPED_TRACE (modifier);
            hostSets (ParamIds::mix, 0.9f);
            listener.clear();
            const auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | modifier);

            mix.mouseDown (mouseEventAt (mix, centre, mods, centre));
            // The drag that may follow the click moves nothing.
            mix.mouseDrag (mouseEventAt (mix, centre.translated (0.0f, -60.0f), mods, centre));
            mix.mouseUp (mouseEventAt (mix, centre.translated (0.0f, -60.0f), juce::ModifierKeys(), centre));

            // The reset lands on the mix default of 0.3 as a single gesture, even though a 60 px
            // drag follows the press.
            EXPECT_FLOAT_EQ (plainValue (ParamIds::mix), 0.3f);
            EXPECT_EQ (listener.gestureBegins, std::vector<int> { indexOf (ParamIds::mix) });
            EXPECT_EQ (listener.gestureEnds, std::vector<int> { indexOf (ParamIds::mix) });
        }
    }

    // A wheel notch (the framework's 50/256 on Linux) moves the pre-delay knob the same share of its
    // travel wherever it stands, within one 0.1 ms step; Shift a tenth of it; every notch at least a step.
    TEST_F (EditorTest, WheelMovesTheSameShareOfTheTravelAcrossThePreDelayRange)
    {
        auto& preDelay = knob (0);
        const auto centre = preDelay.getLocalBounds().getCentre().toFloat();
        const auto range = processor.parameters.getParameterRange (ParamIds::preDelay);
        constexpr float kNotch = 50.0f / 256.0f;
        // The expected move is 0.15 of a notch, about 0.029 of the knob's normalised travel,
        // whatever the starting point.
        constexpr float kExpectedShare = 0.15f * kNotch;

        struct Case
        {
            float from;
            bool shift;
            float share;
        };

        for (const auto& c : { Case { 5.0f, false, kExpectedShare }, Case { 26.5f, false, kExpectedShare },
                               Case { 120.0f, false, kExpectedShare }, Case { 26.5f, true, 0.1f * kExpectedShare },
                               Case { 120.0f, true, 0.1f * kExpectedShare } })
        {
            SCOPED_TRACE (std::to_string (c.from) + (c.shift ? " with Shift" : ""));
            hostSets (ParamIds::preDelay, c.from);
            listener.clear();
            juce::MouseWheelDetails wheel {};
            wheel.deltaY = kNotch;
            const auto mods = c.shift ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier) : juce::ModifierKeys();
            preDelay.mouseWheelMove (mouseEventAt (preDelay, centre, mods, centre), wheel);

            // The move is measured in normalised travel, so the same notch must give the same
            // share at 5, 26.5 and 120 ms.
            const auto moved = range.convertTo0to1 (plainValue (ParamIds::preDelay)) - range.convertTo0to1 (c.from);
            // The tolerance is the normalised size of one 0.1 ms step at the starting point,
            // allowing the result to snap to a step.
            const auto stepShare = range.convertTo0to1 (c.from + 0.1f) - range.convertTo0to1 (c.from);
            EXPECT_NEAR (moved, c.share, stepShare);
            EXPECT_EQ (listener.gestureBegins.size(), 1u);
        }

        hostSets (ParamIds::preDelay, 0.0f);
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = kNotch;
        preDelay.mouseWheelMove (mouseEventAt (preDelay, centre, {}, centre), wheel);
        // From zero, one notch must move the knob by at least one step, here exactly 0.1 ms.
        EXPECT_FLOAT_EQ (plainValue (ParamIds::preDelay), 0.1f);
    }

    //==============================================================================
    TEST_F (EditorTest, EveryKnobAndSwitchHasANameAndHoverHelp)
    {
        const char* const knobTitles[kSlots] = { "Pre-Delay", "Room Size", "Damping", "Width", "Mix" };

        for (int slot = 0; slot < kSlots; ++slot)
        {
            SCOPED_TRACE (kSlotIds[slot]);
            EXPECT_EQ (slider (slot).getTitle(), knobTitles[slot]);
            // Each tooltip starts with the knob's title and a colon, and also mentions the reset
            // and fine-adjust gestures.
            EXPECT_TRUE (slider (slot).getTooltip().startsWith (juce::String (knobTitles[slot]) + ": "));
            EXPECT_TRUE (slider (slot).getTooltip().contains ("double-click to reset, Shift for fine"));
        }

        struct Switch
        {
            int index;
            const char* title;
        };

        for (const auto& s :
             { Switch { kActiveIndex, "Reverb on" }, Switch { kFreezeIndex, "Freeze" }, Switch { kMonoIndex, "Mono" } })
        {
            SCOPED_TRACE (s.title);
            auto& button = child<juce::TextButton> (s.index);
            EXPECT_EQ (button.getTitle(), s.title);
            EXPECT_TRUE (button.getTooltip().startsWith (juce::String (s.title) + ": "));
        }

        // MONO says plainly what it does and what to use for a mono reverb instead.
        const auto mono = child<juce::TextButton> (kMonoIndex).getTooltip();
        // These phrases are matched as substrings, so rewording the MONO tooltip elsewhere has to
        // keep them intact.
        EXPECT_TRUE (mono.contains ("folds the reverb's input to mono"));
        EXPECT_TRUE (mono.contains ("already mixes both inputs"));
        EXPECT_TRUE (mono.contains ("WIDTH to 0"));

        EXPECT_EQ (presetBox().getTitle(), "Preset");
    }

    //==============================================================================
    TEST_F (EditorTest, BackgroundPaintsTheHeaderSectionsAndFooter)
    {
        // Only the editor's own paint runs here, with no children, on a magenta canvas, so any
        // pixel the background fails to cover stays magenta and fails its probe.
        const auto image =
            guitest::renderWith (760, 490, juce::Colours::magenta, [this] (juce::Graphics& g) { editor->paint (g); });
        // Both the bare background and the full render are written as PNGs for visual inspection.
        // Neither file is checked.
        guitest::savePng (image, "editor-background");
        guitest::savePng (guitest::render (*editor, juce::Colours::magenta), "editor");

        // The expected colours are built the same way the background is layered: panel at alpha
        // 0x73 over the window, and accent at 0x1f on top of that for the title strips.
        const auto sectionFill = kColourWindow.overlaidWith (kColourPanel.withAlpha ((juce::uint8) 0x73));
        const auto titleStrip = sectionFill.overlaidWith (kColourAccent.withAlpha ((juce::uint8) 0x1f));
        const auto sectionOutline = kColourWindow.overlaidWith (kColourTextDim.withAlpha ((juce::uint8) 0x80));

        struct Probe
        {
            const char* what;
            int x;
            int y;
            juce::Colour expected;
        };

        const Probe probes[] = {
            { "window left of the meters", 5, 150, kColourWindow },
            { "window between display and boxes", 380, 222, kColourWindow },
            { "window below the header", 400, 72, kColourWindow },
            { "header band", 300, 8, kColourHeader },
            { "header band under the version", 700, 62, kColourHeader },
            { "title dot", 22, 36, kColourAccent },
            { "underline glow", 400, 70, kColourHeader.overlaidWith (kColourAccent.withAlpha ((juce::uint8) 0x40)) },
            { "underline", 400, 71, kColourAccent },
            { "DELAY box", 150, 300, sectionFill },
            { "ROOM box", 300, 377, sectionFill },
            { "SPATIAL box", 640, 370, sectionFill },
            { "ROOM title strip", 420, 240, titleStrip },
            { "SPATIAL title strip, first row", 600, 227, titleStrip },
            { "ROOM box under its strip", 420, 247, sectionFill },
            { "DELAY box outline", 102, 300, sectionOutline },
            { "ROOM box outline, bottom", 300, 378, sectionOutline },
            { "gap between boxes", 212, 300, kColourWindow },
            { "window above the footer", 600, 384, kColourWindow },
            { "footer edge", 600, 385, kColourOutline },
            { "footer band", 600, 450, kColourHeader },
            { "footer band, bottom right", 759, 489, kColourHeader },
        };

        // pixelNear compares with the helper's tolerance, so antialiased edges are avoided by
        // choosing probe points away from them.
        for (const auto& probe : probes)
            EXPECT_TRUE (pixelNear (image, probe.x, probe.y, probe.expected)) << probe.what;
    }

    TEST_F (EditorTest, HeaderTextsSitInTheirBoxesAndColours)
    {
        const auto image =
            guitest::renderWith (760, 490, juce::Colours::magenta, [this] (juce::Graphics& g) { editor->paint (g); });

        struct Text
        {
            const char* what;
            juce::Rectangle<int> box;
            juce::Colour background;
            juce::Colour ink;
        };

        const Text texts[] = {
            { "title", { 34, 22, 310, 22 }, kColourHeader, kColourText },
            { "maker label", { 660, 24, 88, 14 }, kColourHeader, kColourTextDim },
            { "ROOM title",
              { 222, 230, 204, 16 },
              kColourWindow.overlaidWith (kColourPanel.withAlpha ((juce::uint8) 0x73))
                  .overlaidWith (kColourAccent.withAlpha ((juce::uint8) 0x1f)),
              kColourAccent },
        };

        for (const auto& text : texts)
        {
            SCOPED_TRACE (text.what);
            // Ink is searched in a box widened by 4 px on each side, so text spilling sideways is
            // caught. Then it must lie inside the box proper, and its strongest pixel must be
            // within 24 of the expected ink.
            const auto ink = guitest::inkBounds (image, text.box.expanded (4, 0), text.background);
            ASSERT_FALSE (ink.isEmpty());
            EXPECT_TRUE (text.box.contains (ink));
            EXPECT_LE (guitest::channelDistance (guitest::strongestInk (image, text.box, text.background), text.ink),
                       24);
        }

        // The maker label ends 12 pixels from the right edge, like the left meter's margin.
        const auto maker = guitest::inkBounds (image, { 600, 24, 160, 14 }, kColourHeader);
        // A right edge between 745 and 748 leaves 12 to 15 px to the 760-wide window's edge.
        EXPECT_LE (maker.getRight(), 748);
        EXPECT_GE (maker.getRight(), 745);

        // Text starts at the left of the title box.
        const auto title = guitest::inkBounds (image, { 30, 22, 320, 22 }, kColourHeader);
        // The title's first ink must fall within 3 px of the box's left edge at 34, which shows
        // the text is left-aligned.
        EXPECT_GE (title.getX(), 34);
        EXPECT_LE (title.getX(), 37);
    }

    //==============================================================================
    TEST (EditorLifetime, OpeningAndClosingWhileAudioRunsLeavesNoEditorBehind)
    {
        constexpr double sampleRate = 48000.0;
        constexpr int blockSize = 256;
        // Forty open and close cycles run while the noise thread keeps calling the processor, so a
        // close that races the audio thread has many chances to show up.
        constexpr int openings = 40;
        constexpr float kNoiseGain = 0.25f;

        AudioPluginAudioProcessor processor;
        processor.prepareToPlay (sampleRate, blockSize);

        testing_helpers::NoiseAudioThread audioThread (processor, blockSize, kNoiseGain);

        float loudestMeter = 0.0f;

        for (int opening = 0; opening < openings; ++opening)
        {
            auto editor = openEditor (processor);
            ASSERT_NE (editor, nullptr);
            ASSERT_EQ (processor.getActiveEditor(), editor.get());

            auto& pluginEditor = dynamic_cast<AudioPluginAudioProcessorEditor&> (*editor);
            // The cycle goes through every preset by item id, 2 up to kPresets.size()+1, so each
            // opening also writes parameters while audio runs.
            pluginEditor.applyPreset (2 + opening % (int) kPresets.size());
            pluginEditor.timerCallback();

            // Let the editor's and the display's own timers run for a moment, then paint everything.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            guitest::render (*editor, kColourWindow);

            // The loudest meter level seen across all openings is kept. A value above zero at the
            // end shows the noise reached the meters while editors were open.
            for (auto* component : editor->getChildren())
                if (auto* meter = dynamic_cast<LevelMeter*> (component))
                    loudestMeter = juce::jmax (loudestMeter, meter->level);

            editor.reset();
            // After the editor is destroyed the processor must report no active editor, with no
            // stale pointer left for the next opening.
            EXPECT_EQ (processor.getActiveEditor(), nullptr);
        }

        // The audio thread is stopped before releaseResources, so no block is processed after the
        // processor has released its resources.
        audioThread.stop();
        processor.releaseResources();

        EXPECT_GT (loudestMeter, 0.0f);
    }
} // namespace
