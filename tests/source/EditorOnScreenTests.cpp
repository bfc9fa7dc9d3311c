#include "GuiTestSupport.h"
#include "PluginEditor.h"

#include "WindowManagerAtoms.h" // after the test framework: Xlib defines None and Bool
#undef KeyPress                 // and an event type by the name of the framework's key class

#include <algorithm>
#include <functional>
#include <iostream>
#include <vector>

// The editor in a window of its own on the test's virtual display, driven through its window as
// the windowing system drives it: mouse and key events handed to the window, so the framework
// decides where the keyboard focus goes, which component takes a key, and when a tip shows.
namespace
{
    // Before main, so before the framework opens the display and looks the atoms up.
    [[maybe_unused]] Display* const display = testing_helpers::openDisplayWithWindowManagerAtoms();

    constexpr int kSlots = AudioPluginAudioProcessorEditor::kNumSliders;
    constexpr int kTailIndex = 3 * kSlots;
    constexpr int kActiveIndex = kTailIndex + 3;
    constexpr int kFreezeIndex = kTailIndex + 4;
    constexpr int kMonoIndex = kTailIndex + 5;
    constexpr int kPresetBoxIndex = kTailIndex + 6;
    constexpr int kNumChildren = kTailIndex + 7;

    const juce::Point<int> kBackground { 5, 300 };
    const juce::Point<int> kFooter { 600, 460 };

    struct GestureListener final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
        {
            changed.push_back (index);
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }

        void clear()
        {
            changed.clear();
            begins = ends = 0;
        }

        std::vector<int> changed;
        int begins = 0;
        int ends = 0;
    };

    class EditorOnScreenTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            editor = openEditor (processor);
            processor.addListener (&listener);
            editor->setTopLeftPosition (40, 40);
            editor->addToDesktop (0);
            editor->setVisible (true);
            ASSERT_TRUE (pumpUntil ([this]
            {
                editor->grabKeyboardFocus();
                return editor->hasKeyboardFocus (false);
            })) << "the editor's window never took the keyboard focus";
            pluginEditor().timerCallback();
        }

        void TearDown() override
        {
            processor.removeListener (&listener);
            juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
            editor.reset();
        }

        AudioPluginAudioProcessorEditor& pluginEditor()
        {
            return dynamic_cast<AudioPluginAudioProcessorEditor&> (*editor);
        }

        juce::Component& child (int index) { return *editor->getChildComponent (index); }
        Knob& knob (int slot) { return dynamic_cast<Knob&> (child (2 * slot)); }
        juce::Label& caption (int slot) { return dynamic_cast<juce::Label&> (child (2 * slot + 1)); }
        juce::Label& readout (int slot) { return dynamic_cast<juce::Label&> (child (2 * kSlots + slot)); }
        juce::Point<int> centreOf (juce::Component& c) { return c.getBounds().getCentre(); }

        float plainValue (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }
        void hostSets (const char* id, float value) { setPlainValueNotifyingHost (processor.parameters, id, value); }

        static bool pumpUntil (const std::function<bool()>& condition, int attempts = 400)
        {
            for (int attempt = 0; attempt < attempts && ! condition(); ++attempt)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

            return condition();
        }

        // One mouse event at a point of the editor, as the window hands it on.
        void mouse (juce::Point<int> at, juce::ModifierKeys mods)
        {
            eventTime += 20;
            juce::ModifierKeys::currentModifiers = mods;
            editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), mods,
                                                 juce::MouseInputSource::defaultPressure,
                                                 juce::MouseInputSource::defaultOrientation, eventTime);
        }

        void click (juce::Point<int> at, juce::ModifierKeys::Flags extra = juce::ModifierKeys::noModifiers)
        {
            mouse (at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | extra));
            mouse (at, juce::ModifierKeys (extra));
        }

        void doubleClick (juce::Point<int> at)
        {
            click (at);
            click (at);
        }

        bool press (int keyCode, juce::ModifierKeys::Flags mods = juce::ModifierKeys::noModifiers,
                    juce::juce_wchar character = 0)
        {
            return editor->getPeer()->handleKeyPress (juce::KeyPress (keyCode, juce::ModifierKeys (mods), character));
        }

        void type (const juce::String& text)
        {
            for (auto character : text)
                press ((int) character, juce::ModifierKeys::noModifiers, character);
        }

        // The controls in the order they sit on screen: row by row from the top, left to right.
        std::vector<juce::Component*> controlsInLayoutOrder()
        {
            std::vector<juce::Component*> controls;

            for (auto* c : editor->getChildren())
                if (c->getWantsKeyboardFocus())
                    controls.push_back (c);

            std::stable_sort (controls.begin(), controls.end(), [] (auto* a, auto* b)
            { return std::make_pair (a->getY(), a->getX()) < std::make_pair (b->getY(), b->getX()); });
            return controls;
        }

        juce::Image picture() { return guitest::render (*editor, kColourWindow); }

        AudioPluginAudioProcessor processor;
        OwnedEditor editor;
        GestureListener listener;
        juce::int64 eventTime = juce::Time::currentTimeMillis();
    };

    //==============================================================================
    // Wherever the user clicks, Return and Space afterwards toggle no switch: a knob takes the
    // focus (and uses neither key), anything else leaves it with the editor, which uses no key.
    TEST_F (EditorOnScreenTest, AfterAClickAnywhereReturnAndSpaceToggleNoSwitch)
    {
        const auto atRest = picture();

        struct Target
        {
            const char* what;
            juce::Point<int> at;
            juce::Component* focused;
        };

        std::vector<Target> targets;
        for (int slot = 0; slot < kSlots; ++slot)
            targets.push_back ({ "a knob", centreOf (knob (slot)), &knob (slot) });
        targets.push_back ({ "a caption", centreOf (caption (2)), editor.get() });
        targets.push_back ({ "a readout", centreOf (readout (3)), editor.get() });
        targets.push_back ({ "the tail display", centreOf (child (kTailIndex)), editor.get() });
        targets.push_back ({ "the background", kBackground, editor.get() });
        targets.push_back ({ "the footer", kFooter, editor.get() });

        for (const auto& target : targets)
        {
            SCOPED_TRACE (std::string (target.what) + " at " + target.at.toString().toStdString());
            click (target.at);
            EXPECT_TRUE (target.focused->hasKeyboardFocus (false));
            listener.clear();

            EXPECT_FALSE (press (juce::KeyPress::returnKey));
            EXPECT_FALSE (press (juce::KeyPress::spaceKey, juce::ModifierKeys::noModifiers, ' '));
            pumpUntil ([] { return false; }, 10); // a click a key would post
            EXPECT_TRUE (listener.changed.empty());
            EXPECT_EQ (plainValue (ParamIds::active), 1.0f);
            EXPECT_EQ (plainValue (ParamIds::freeze), 0.0f);
            EXPECT_EQ (plainValue (ParamIds::mono), 0.0f);
        }

        // A knob clicked holds the focus without a ring: the picture is the one at rest.
        click (centreOf (knob (2)));
        ASSERT_TRUE (knob (2).hasKeyboardFocus (false));
        EXPECT_FALSE (OrvaneLookAndFeel::showsFocusRing (knob (2)));
        EXPECT_TRUE (guitest::sameImages (picture(), atRest));
        EXPECT_EQ (editor->getNumChildComponents(), kNumChildren);
    }

    // Tab and Shift-Tab walk the controls in their order on screen, a ring on each; a click takes
    // the ring away again.
    TEST_F (EditorOnScreenTest, TabWalksTheControlsInLayoutOrderWithAFocusRing)
    {
        const auto atRest = picture();
        const auto layout = controlsInLayoutOrder();
        const std::vector<juce::Component*> expected { &knob (0),
                                                       &knob (1),
                                                       &knob (2),
                                                       &knob (3),
                                                       &knob (4),
                                                       &child (kActiveIndex),
                                                       &child (kFreezeIndex),
                                                       &child (kMonoIndex),
                                                       &child (kPresetBoxIndex) };
        ASSERT_EQ (layout, expected);

        click (kBackground);
        std::vector<juce::Component*> walked;

        for (size_t step = 0; step < expected.size(); ++step)
        {
            EXPECT_TRUE (press (juce::KeyPress::tabKey));
            walked.push_back (juce::Component::getCurrentlyFocusedComponent());
            EXPECT_TRUE (OrvaneLookAndFeel::showsFocusRing (*walked.back())) << "step " << step;

            if (walked.back() == &knob (2))
                guitest::savePng (picture(), "editor-focus-ring");
            if (walked.back() == &child (kMonoIndex))
                guitest::savePng (picture(), "editor-focus-ring-switch");
        }

        EXPECT_EQ (walked, expected);

        press (juce::KeyPress::tabKey);
        EXPECT_TRUE (knob (0).hasKeyboardFocus (false)) << "Tab after the last control comes back to the first";
        press (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier);
        EXPECT_TRUE (child (kPresetBoxIndex).hasKeyboardFocus (false));

        // Shift-Tab from the editor itself enters at the last control.
        click (kBackground);
        press (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier);
        EXPECT_TRUE (child (kPresetBoxIndex).hasKeyboardFocus (false));

        // The ring shows on the picture, drawn around the knob's track in the light accent.
        click (kBackground);
        press (juce::KeyPress::tabKey);
        press (juce::KeyPress::tabKey);
        press (juce::KeyPress::tabKey);
        ASSERT_TRUE (knob (2).hasKeyboardFocus (false));
        const auto ringed = picture();
        const auto knobCentre = centreOf (knob (2));
        EXPECT_FALSE (guitest::sameImages (ringed, atRest));
        const auto ringInk =
            guitest::strongestInk (ringed, { knobCentre.x - 2, knobCentre.y - 44, 5, 3 }, kColourWindow);
        EXPECT_LE (guitest::channelDistance (ringInk, kColourAccentLight), 24) << guitest::describe (ringInk);
        EXPECT_TRUE (guitest::sameImages (ringed, atRest, { 0, 0, 760, 240 }));

        click (centreOf (knob (2)));
        EXPECT_FALSE (OrvaneLookAndFeel::showsFocusRing (knob (2)));
        EXPECT_TRUE (guitest::sameImages (picture(), atRest));
    }

    TEST_F (EditorOnScreenTest, ArrowKeysStepAClickedKnobOneGesturePerKeyAndReturnStillTogglesNothing)
    {
        click (centreOf (knob (4)));
        ASSERT_TRUE (knob (4).hasKeyboardFocus (false));
        listener.clear();

        for (int keyPress = 0; keyPress < 3; ++keyPress)
            EXPECT_TRUE (press (juce::KeyPress::upKey));

        EXPECT_FLOAT_EQ (plainValue (ParamIds::mix), 0.33f);
        EXPECT_EQ (listener.begins, 3);
        EXPECT_EQ (listener.ends, 3);

        press (juce::KeyPress::pageDownKey);
        EXPECT_FLOAT_EQ (plainValue (ParamIds::mix), 0.23f);
        press (juce::KeyPress::deleteKey);
        EXPECT_FLOAT_EQ (plainValue (ParamIds::mix), 0.3f);

        press (juce::KeyPress::returnKey);
        EXPECT_EQ (plainValue (ParamIds::active), 1.0f);
    }

    //==============================================================================
    // Double-click a readout, type, and Return or a click elsewhere sets the value; Escape, or text
    // that is no value, leaves it, and the readout shows it again.
    TEST_F (EditorOnScreenTest, ValuesTypedIntoAReadoutAreSetAsOneGesture)
    {
        auto& size = readout (1);

        struct Case
        {
            const char* typed;
            int endKey; // 0: a click on the background ends the typing
            float expected;
        };

        const Case cases[] = {
            { "72", juce::KeyPress::returnKey, 0.72f },
            { "abc", juce::KeyPress::returnKey, 0.72f },
            { "10", juce::KeyPress::escapeKey, 0.72f },
            { "25 %", 0, 0.25f },
            { "nothing", 0, 0.25f },
            { "150%", juce::KeyPress::returnKey, 1.0f },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.typed);
            const auto before = plainValue (ParamIds::roomSize);
            doubleClick (centreOf (size));
            ASSERT_TRUE (pumpUntil ([&] { return size.isBeingEdited(); }));
            ASSERT_TRUE (size.getCurrentTextEditor()->hasKeyboardFocus (false));
            EXPECT_FLOAT_EQ (plainValue (ParamIds::roomSize), before) << "the double-click changed the value";

            listener.clear();
            press (juce::KeyPress::backspaceKey); // the readout's text comes selected
            type (c.typed);

            // The refresh that rewrites the readouts 30 times a second leaves this one alone.
            pluginEditor().timerCallback();
            ASSERT_TRUE (size.isBeingEdited());

            if (std::string (c.typed) == "72")
                guitest::savePng (picture(), "editor-readout-editing");

            if (c.endKey != 0)
                press (c.endKey);
            else
                click (kBackground);

            EXPECT_TRUE (pumpUntil ([&] { return ! size.isBeingEdited(); }));
            EXPECT_FLOAT_EQ (plainValue (ParamIds::roomSize), c.expected);
            EXPECT_EQ (size.getText(), juce::String (juce::roundToInt (c.expected * 100.0f)) + "%");
            const auto changed = std::abs (c.expected - before) > 1.0e-6f;
            EXPECT_EQ (listener.begins, changed ? 1 : 0);
            EXPECT_EQ (listener.ends, changed ? 1 : 0);
        }

        EXPECT_EQ (editor->getNumChildComponents(), kNumChildren);
    }

    //==============================================================================
    // What a screen reader finds: every visible element named, the knobs' values with their units,
    // and the controls in the order they sit on screen. The table is printed for the record.
    TEST_F (EditorOnScreenTest, AccessibilityTreeNamesEveryElementInLayoutOrder)
    {
        auto* root = editor->getAccessibilityHandler();
        ASSERT_NE (root, nullptr);

        const auto roleName = [] (juce::AccessibilityRole role)
        {
            using Role = juce::AccessibilityRole;
            const std::pair<Role, const char*> names[] = {
                { Role::slider, "slider" },
                { Role::toggleButton, "toggle button" },
                { Role::button, "button" },
                { Role::comboBox, "combo box" },
                { Role::progressBar, "progress bar" },
                { Role::image, "image" },
                { Role::staticText, "static text" },
                { Role::label, "label" },
                { Role::group, "group" },
                { Role::unspecified, "unspecified" },
            };

            for (const auto& [known, name] : names)
                if (role == known)
                    return name;

            return "other";
        };

        std::vector<juce::AccessibilityHandler*> visited;
        std::function<void (juce::AccessibilityHandler&, int)> walk =
            [&] (juce::AccessibilityHandler& handler, int depth)
        {
            visited.push_back (&handler);
            const auto& component = handler.getComponent();
            const auto* value = handler.getValueInterface();
            const auto valueText = value != nullptr ? value->getCurrentValueAsString()
                                   : handler.getCurrentState().isCheckable()
                                       ? juce::String (handler.getCurrentState().isChecked() ? "on" : "off")
                                       : juce::String();

            std::cout << "| " << juce::String::repeatedString ("  ", depth) << roleName (handler.getRole()) << " | "
                      << handler.getTitle() << " | " << valueText << " |"
                      << (handler.getDescription().isNotEmpty() ? " " + handler.getDescription() : juce::String())
                      << std::endl;

            if (component.isVisible() && ! handler.isIgnored())
            {
                EXPECT_TRUE (handler.getTitle().isNotEmpty())
                    << "untitled " << roleName (handler.getRole()) << " at " << component.getBounds().toString();
            }

            if (handler.getRole() == juce::AccessibilityRole::slider)
            {
                EXPECT_TRUE (valueText.endsWith ("%") || valueText.endsWith (" ms")) << valueText;
                ASSERT_NE (value, nullptr);
                EXPECT_GT (value->getRange().getInterval(), 0.0);
            }

            for (auto* child : handler.getChildren())
                if (editor->isParentOf (&child->getComponent()))
                    walk (*child, depth + 1);
        };

        hostSets (ParamIds::preDelay, 25.0f);
        hostSets (ParamIds::roomSize, 0.72f);
        processor.outputLevelLeft = 0.25f;
        pluginEditor().timerCallback();
        walk (*root, 0);

        // The controls as a screen reader meets them, in the order they sit on screen.
        std::vector<juce::Component*> controls;
        for (auto* handler : visited)
            if (handler->getComponent().getWantsKeyboardFocus() && &handler->getComponent() != editor.get())
                controls.push_back (&handler->getComponent());

        EXPECT_EQ (controls, controlsInLayoutOrder());

        // The captions and readouts are not met at all: the knobs carry their texts.
        for (int slot = 0; slot < kSlots; ++slot)
        {
            EXPECT_EQ (caption (slot).getAccessibilityHandler(), nullptr);
            EXPECT_EQ (readout (slot).getAccessibilityHandler(), nullptr);
        }

        EXPECT_EQ (knob (1).getAccessibilityHandler()->getValueInterface()->getCurrentValueAsString(), "72%");
        EXPECT_EQ (knob (0).getAccessibilityHandler()->getValueInterface()->getCurrentValueAsString(), "25 ms");
        EXPECT_FLOAT_EQ ((float) knob (0).getAccessibilityHandler()->getValueInterface()->getRange().getInterval(),
                         0.1f);
    }

    //==============================================================================
    // The hover help comes through one tooltip window on the desktop, shared by every editor of
    // the process and drawn in the editor's style; each knob and switch under the pointer gives it
    // its tip. (When the tip shows is the framework's timing; here it is shown at once.)
    TEST_F (EditorOnScreenTest, HoverHelpShowsInAWindowOfItsOwn)
    {
        juce::SharedResourcePointer<juce::TooltipWindow> tips;
        EXPECT_EQ (tips.getReferenceCount(), 2) << "the editor's and this test's";
        EXPECT_EQ (tips->getParentComponent(), nullptr);
        EXPECT_EQ (&tips->getLookAndFeel(), &editor->getLookAndFeel());

        for (auto* control : controlsInLayoutOrder())
        {
            if (auto* client = dynamic_cast<juce::TooltipClient*> (control);
                client != nullptr && control != &child (kPresetBoxIndex))
            {
                EXPECT_TRUE (tips->getTipFor (*control).isNotEmpty()) << control->getTitle();
                EXPECT_EQ (tips->getTipFor (*control), client->getTooltip());
            }
        }

        const auto at = editor->localPointToGlobal (centreOf (knob (1)).translated (8, 12));
        tips->displayTip (at, tips->getTipFor (knob (1)));
        ASSERT_TRUE (pumpUntil ([&] { return tips->isShowing(); }));
        EXPECT_TRUE (tips->isOnDesktop());
        EXPECT_EQ (editor->getNumChildComponents(), kNumChildren);
        EXPECT_GT (tips->getWidth(), 200) << "the tip is the knob's sentence, not a word";

        // For the record: the editor with the tip over it, as the screen shows them.
        auto shot = picture();
        {
            juce::Graphics g (shot);
            const auto tipAt = editor->getLocalPoint (nullptr, tips->getScreenPosition());
            g.drawImageAt (tips->createComponentSnapshot (tips->getLocalBounds()), tipAt.x, tipAt.y);
        }
        guitest::savePng (shot, "editor-tooltip");
        tips->hideTip();
    }
} // namespace
