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

    constexpr int kSlots = AudioPluginAudioProcessorEditor::kNumSliders;
    const char* const kSlotIds[kSlots] = { ParamIds::preDelay, ParamIds::roomSize, ParamIds::damping, ParamIds::width,
                                           ParamIds::mix };

    // Z-order of the editor's children.
    constexpr int kFirstReadout = 2 * kSlots;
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

    const SwitchBinding kSwitchBindings[] = { { kActiveIndex, ParamIds::active },
                                              { kFreezeIndex, ParamIds::freeze },
                                              { kMonoIndex, ParamIds::mono } };
    constexpr int kPresetBoxIndex = kTailIndex + 6;
    constexpr int kNumChildren = kTailIndex + 7;

    // What a host sees: every parameter change the processor reports.
    struct RecordingListener final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
        {
            changedIndices.push_back (index);
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        std::vector<int> changedIndices;
    };

    class EditorTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            editor = openEditor (processor);
            ASSERT_NE (dynamic_cast<AudioPluginAudioProcessorEditor*> (editor.get()), nullptr);
            processor.addListener (&listener);
        }

        void TearDown() override
        {
            processor.removeListener (&listener);
            editor.reset();
        }

        AudioPluginAudioProcessorEditor& pluginEditor()
        {
            return *dynamic_cast<AudioPluginAudioProcessorEditor*> (editor.get());
        }

        template <typename ComponentType>
        ComponentType& child (int index)
        {
            auto* component = dynamic_cast<ComponentType*> (editor->getChildComponent (index));
            if (component == nullptr)
                throw std::runtime_error ("child " + std::to_string (index) + " has an unexpected type");
            return *component;
        }

        juce::Slider& slider (int slot) { return child<juce::Slider> (2 * slot); }
        juce::Label& caption (int slot) { return child<juce::Label> (2 * slot + 1); }
        juce::Label& readout (int slot) { return child<juce::Label> (kFirstReadout + slot); }
        juce::ComboBox& presetBox() { return child<juce::ComboBox> (kPresetBoxIndex); }

        float plainValue (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }
        int indexOf (const char* id) { return processor.parameters.getParameter (id)->getParameterIndex(); }

        // A change made by the host or its automation.
        void hostSets (const char* id, float plainValue)
        {
            setPlainValueNotifyingHost (processor.parameters, id, plainValue);
        }

        std::vector<juce::String> readoutTexts()
        {
            std::vector<juce::String> texts;
            for (int slot = 0; slot < kSlots; ++slot)
                texts.push_back (readout (slot).getText());
            return texts;
        }

        void choosePreset (int itemId) { presetBox().setSelectedId (itemId, juce::sendNotificationSync); }

        // Runs the message loop until the condition holds; the bound only keeps a broken build from hanging.
        static bool pumpUntil (const std::function<bool()>& condition)
        {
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
        EXPECT_EQ (editor->getWidth(), 760);
        EXPECT_EQ (editor->getHeight(), 490);
        EXPECT_FALSE (editor->isResizable());
        EXPECT_EQ (processor.getActiveEditor(), editor.get());

        auto* lookAndFeel = dynamic_cast<OrvaneLookAndFeel*> (&editor->getLookAndFeel());
        ASSERT_NE (lookAndFeel, nullptr);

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
            const auto x = 112 + 112 * slot;
            expected.push_back ({ Kind::slider, { x, 248, 88, 88 }, {} });
            expected.push_back ({ Kind::label, { x, 338, 88, 15 }, captions[slot] });
        }

        for (int slot = 0; slot < kSlots; ++slot)
            expected.push_back ({ Kind::label, { 112 + 112 * slot, 354, 88, 16 }, {} });

        expected.push_back ({ Kind::tail, { 26, 80, 708, 138 }, {} });
        expected.push_back ({ Kind::meter, { 12, 80, 10, 138 }, {} });
        expected.push_back ({ Kind::meter, { 738, 80, 10, 138 }, {} });
        expected.push_back ({ Kind::button, { 24, 399, 60, 30 }, "ON" });
        expected.push_back ({ Kind::button, { 92, 399, 72, 30 }, "FREEZE" });
        expected.push_back ({ Kind::button, { 172, 399, 60, 30 }, "MONO" });
        expected.push_back ({ Kind::comboBox, { 244, 399, 230, 30 }, {} });

        ASSERT_EQ (editor->getNumChildComponents(), (int) expected.size());
        ASSERT_EQ (editor->getNumChildComponents(), kNumChildren);

        for (int index = 0; index < (int) expected.size(); ++index)
        {
            SCOPED_TRACE ("child " + std::to_string (index));
            auto* component = editor->getChildComponent (index);
            const auto& e = expected[(size_t) index];

            EXPECT_EQ (component->getBounds(), e.bounds);
            EXPECT_TRUE (component->isVisible());

            switch (e.kind)
            {
                case Kind::slider: EXPECT_NE (dynamic_cast<juce::Slider*> (component), nullptr); break;
                case Kind::tail: EXPECT_NE (dynamic_cast<ReverbTailVisualizer*> (component), nullptr); break;
                case Kind::meter: EXPECT_NE (dynamic_cast<LevelMeter*> (component), nullptr); break;
                case Kind::comboBox: EXPECT_NE (dynamic_cast<juce::ComboBox*> (component), nullptr); break;
                case Kind::label:
                {
                    auto* label = dynamic_cast<juce::Label*> (component);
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
            EXPECT_DOUBLE_EQ (s.getMinimum(), range.start);
            EXPECT_DOUBLE_EQ (s.getMaximum(), range.end);
            EXPECT_FLOAT_EQ ((float) s.getValue(), plainValue (kSlotIds[slot]));
            EXPECT_TRUE (s.isDoubleClickReturnEnabled());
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
        ASSERT_EQ (box.getNumItems(), 9);

        EXPECT_EQ (box.getItemText (0), "-- Select Preset --");
        EXPECT_EQ (box.getItemId (0), 1);

        for (int index = 0; index < 8; ++index)
        {
            EXPECT_EQ (box.getItemText (index + 1), juce::String (kPresets[(size_t) index].name));
            EXPECT_EQ (box.getItemId (index + 1), index + 2);
        }

        EXPECT_EQ (box.getSelectedId(), 0);
        EXPECT_EQ (box.getText(), "");
        EXPECT_EQ (box.getTextWhenNothingSelected(), "-- Preset --");
    }

    //==============================================================================
    TEST_F (EditorTest, ReadoutsAreEmptyUntilTheFirstTickThenShowTheDefaults)
    {
        const std::vector<juce::String> empty (kSlots);
        EXPECT_EQ (readoutTexts(), empty);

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

        const Case cases[] = {
            { ParamIds::preDelay, 0, 37.5f, "37.5 ms" }, { ParamIds::preDelay, 0, 150.0f, "150 ms" },
            { ParamIds::preDelay, 0, 12.5f, "12.5 ms" }, { ParamIds::preDelay, 0, 0.0f, "0 ms" },
            { ParamIds::roomSize, 1, 0.07f, "7%" },      { ParamIds::damping, 2, 0.0f, "0%" },
            { ParamIds::width, 3, 1.0f, "100%" },        { ParamIds::mix, 4, 0.35f, "35%" },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.text);
            hostSets (c.id, c.value);
            pluginEditor().timerCallback();
            EXPECT_EQ (readout (c.slot).getText(), c.text);
        }
    }

    TEST_F (EditorTest, MetersRiseAtOnceAndFallByTheReleaseFactorPerTick)
    {
        struct Side
        {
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
            other.level = 0.0f;

            side.source = 1.0f;
            pluginEditor().timerCallback();
            EXPECT_EQ (meter.level, 1.0f);
            EXPECT_EQ (other.level, 0.0f);

            side.source = 0.0f;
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

                for (int tick = 2; tick <= 28; ++tick)
                    pluginEditor().timerCallback();
                EXPECT_LT (meter.level, 0.1f);
            }

            // A negative level (no peak can be one) shows nothing.
            meter.level = 0.0f;
            side.source = -std::numeric_limits<float>::max();
            pluginEditor().timerCallback();
            EXPECT_EQ (meter.level, 0.0f);
            side.source = 0.0f;
        }
    }

    //==============================================================================
    TEST_F (EditorTest, MovingAKnobSetsItsParameterAndTellsTheHost)
    {
        const float values[kSlots] = { 75.0f, 0.25f, 0.9f, 0.1f, 1.0f };

        for (int slot = 0; slot < kSlots; ++slot)
        {
            SCOPED_TRACE (kSlotIds[slot]);
            listener.changedIndices.clear();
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

            for (const auto expected : { 1.0f - before, before })
            {
                listener.changedIndices.clear();
                button.triggerClick();
                // Exact (std::equal_to: no tolerance meant): a switch holds exactly 0 or 1.
                EXPECT_TRUE (pumpUntil ([&] { return std::equal_to<float>() (plainValue (c.id), expected); }));
                EXPECT_EQ (button.getToggleState(), expected > 0.5f);
                EXPECT_EQ (listener.changedIndices, std::vector<int> { indexOf (c.id) });
            }
        }
    }

    TEST_F (EditorTest, HostChangesMoveTheKnobsAndSwitches)
    {
        hostSets (ParamIds::preDelay, 40.0f);
        hostSets (ParamIds::mix, 0.66f);
        EXPECT_FLOAT_EQ ((float) slider (0).getValue(), 40.0f);
        EXPECT_FLOAT_EQ ((float) slider (4).getValue(), 0.66f);

        for (const auto& c : kSwitchBindings)
        {
            SCOPED_TRACE (c.id);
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

        const std::vector<int> expectedOrder { indexOf (ParamIds::preDelay), indexOf (ParamIds::roomSize),
                                               indexOf (ParamIds::damping), indexOf (ParamIds::width),
                                               indexOf (ParamIds::mix) };

        for (size_t index = 0; index < kPresets.size(); ++index)
        {
            const auto& preset = kPresets[index];
            SCOPED_TRACE (preset.name);
            listener.changedIndices.clear();

            choosePreset ((int) index + 2);

            EXPECT_EQ (presetBox().getText(), juce::String (preset.name));
            // Within a float's rounding of the value, relative to the range (150 ms for the pre-delay).
            for (const auto& [id, value] : presetParameterValues (preset))
                EXPECT_NEAR (plainValue (id), value, 1.0e-6f * parameterDescriptionOf (id).maximum) << id;
            EXPECT_EQ (listener.changedIndices, expectedOrder);

            EXPECT_EQ (plainValue (ParamIds::freeze), 1.0f);
            EXPECT_EQ (plainValue (ParamIds::active), 0.0f);
            EXPECT_EQ (plainValue (ParamIds::mono), 1.0f);
            EXPECT_FLOAT_EQ ((float) slider (0).getValue(), plainValue (ParamIds::preDelay));

            // The ends of the ranges are reached exactly.
            if (juce::String (preset.name) == "Cathedral")
            {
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
        choosePreset (5);
        EXPECT_EQ (presetBox().getText(), "Hall");

        pluginEditor().timerCallback();
        EXPECT_EQ (readoutTexts(), (std::vector<juce::String> { "25 ms", "72%", "35%", "90%", "38%" }));
    }

    TEST_F (EditorTest, PlaceholderItemChangesNothing)
    {
        hostSets (ParamIds::roomSize, 0.11f);
        listener.changedIndices.clear();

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

        choosePreset (5);
        EXPECT_TRUE (listener.changedIndices.empty());
        EXPECT_FLOAT_EQ (plainValue (ParamIds::roomSize), 0.11f);

        choosePreset (6);
        choosePreset (5);
        EXPECT_FLOAT_EQ (plainValue (ParamIds::roomSize), 0.72f);
    }

    //==============================================================================
    TEST_F (EditorTest, BackgroundPaintsTheHeaderSectionsAndFooter)
    {
        const auto image =
            guitest::renderWith (760, 490, juce::Colours::magenta, [this] (juce::Graphics& g) { editor->paint (g); });
        guitest::savePng (image, "editor-background");
        guitest::savePng (guitest::render (*editor, juce::Colours::magenta), "editor");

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
            const auto ink = guitest::inkBounds (image, text.box.expanded (4, 0), text.background);
            ASSERT_FALSE (ink.isEmpty());
            EXPECT_TRUE (text.box.contains (ink));
            EXPECT_LE (guitest::channelDistance (guitest::strongestInk (image, text.box, text.background), text.ink),
                       24);
        }

        // The maker label ends 12 pixels from the right edge, like the left meter's margin.
        const auto maker = guitest::inkBounds (image, { 600, 24, 160, 14 }, kColourHeader);
        EXPECT_LE (maker.getRight(), 748);
        EXPECT_GE (maker.getRight(), 745);

        // Text starts at the left of the title box.
        const auto title = guitest::inkBounds (image, { 30, 22, 320, 22 }, kColourHeader);
        EXPECT_GE (title.getX(), 34);
        EXPECT_LE (title.getX(), 37);
    }

    //==============================================================================
    TEST (EditorLifetime, OpeningAndClosingWhileAudioRunsLeavesNoEditorBehind)
    {
        constexpr double sampleRate = 48000.0;
        constexpr int blockSize = 256;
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
            pluginEditor.applyPreset (2 + opening % (int) kPresets.size());
            pluginEditor.timerCallback();

            // Let the editor's and the display's own timers run for a moment, then paint everything.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            guitest::render (*editor, kColourWindow);

            for (auto* component : editor->getChildren())
                if (auto* meter = dynamic_cast<LevelMeter*> (component))
                    loudestMeter = juce::jmax (loudestMeter, meter->level);

            editor.reset();
            EXPECT_EQ (processor.getActiveEditor(), nullptr);
        }

        audioThread.stop();
        processor.releaseResources();

        EXPECT_GT (loudestMeter, 0.0f);
    }
} // namespace
