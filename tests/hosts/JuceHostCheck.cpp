// Loads the built plug-in binary the way a host does, through the framework's own hosting classes
// (its VST3 and LV2 host code, compiled into this executable with its own configuration), and
// checks what a host sees: the plug-in's description, its parameters and their texts, the audio,
// the saved state in a second instance, the program list and the factory presets as the host
// applies them, and the editor in a window on screen.
//
// Usage: orvane_juce_host_check [gtest options] VST3 <path to OrvaneReverb.vst3> <description.json> <.vstpreset folder>
//        orvane_juce_host_check [gtest options] LV2 <directory holding OrvaneReverb.lv2> <description.json>
//
// The description is the JSON of the plug-in's parameters and factory presets that the build writes
// (build/OrvaneReverb-description.json).
//
// ORVANE_HOST_CHECK_BLOCKS (a number) shortens the audio checks, for runs under valgrind.
// ORVANE_HOST_CHECK_ROUND_TRIPS (a number) makes fewer scale round trips than 100, for the same.
// ORVANE_HOST_CHECK_HOLD_MS (a number) keeps the editor on screen that long at each scale.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <gtest/gtest.h>

#include "BuggyHostScales.h"
#include "RealInput.h"

// The VST 3 interfaces, for the program list that a VST3 host reads from the plug-in directly.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant")
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <thread>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

namespace
{
    constexpr auto kPluginName = "OrvaneReverb";
    constexpr auto kLv2Uri = "https://vantorika.audio/plugins/orvanereverb";

    constexpr double kSampleRate = 48000.0;
    constexpr int kBlockSize = 512;
    constexpr int kChannels = 2;
    constexpr int kDefaultAudioBlocks = 200; // about two seconds of audio
    constexpr int kInputBlocks = 10;         // noise first, silence after it so a tail can show
    constexpr float kNoisePeak = 0.25f;
    constexpr int kMaxTextLength = 1024; // longer than any name or text the host could be given

    // Long enough for the editor's window to be mapped and its timers to fire a few times, even
    // under valgrind.
    constexpr int kEditorShownMilliseconds = 1000;
    constexpr int kQuitGraceMilliseconds = 2000;
    constexpr int kEditorShowSteps = 20;
    constexpr int kEditorWidth = 760, kEditorHeight = 490;

    constexpr int kDefaultScaleRoundTrips = 100;
    constexpr int kScaleStepMilliseconds = 2;

    struct HostConfig
    {
        juce::String format;
        juce::String location;
        juce::File presetTable;
        juce::File vst3PresetFolder;
        int audioBlocks = kDefaultAudioBlocks;
        int scaleRoundTrips = kDefaultScaleRoundTrips;
    };

    HostConfig config;

    struct ExpectedParameter
    {
        const char* id;
        const char* name;
        const char* vst3DefaultText; // the plug-in's own text, which VST3 hands to the host
        const char* lv2DefaultText;  // LV2 carries no text conversion: the host formats the number
    };

    // In the plug-in's order, which is also the order of the VST3's parameter list.
    const ExpectedParameter kExpectedParameters[] = {
        { "pre_delay", "Pre-Delay", "0.0", "0" }, { "room_size", "Room Size", "0.50", "0.5" },
        { "damping", "Damping", "0.50", "0.5" },  { "width", "Width", "0.80", "0.8" },
        { "mix", "Mix", "0.30", "0.3" },          { "freeze", "Freeze", "Off", "Off" },
        { "active", "Active", "On", "On" },       { "mono", "Mono", "Off", "Off" },
    };

    // The framework's VST3 wrapper adds a bypass switch of its own for the host, since the plug-in has none.
    constexpr auto kWrapperBypassName = "Bypass";

    // Settings that differ from every default, for the state check: normalised values that sit
    // exactly on each parameter's step so both instances must agree to the bit.
    struct Setting
    {
        const char* name;
        float normalisedValue;
    };

    const Setting kNonDefaultSettings[] = {
        { "Room Size", 0.75f }, { "Damping", 0.25f }, { "Width", 0.5f },
        { "Mix", 0.5f },        { "Freeze", 1.0f },   { "Mono", 1.0f },
    };

    // The name every format shows for the plug-in's single program.
    constexpr auto kProgramName = "Untitled";

    // The switches away from their defaults, which no factory preset may touch.
    const Setting kNonDefaultSwitches[] = {
        { "Freeze", 1.0f },
        { "Active", 0.0f },
        { "Mono", 1.0f },
    };

    // A normalised value that none of the factory presets gives a continuous parameter, so a
    // preset value that fails to arrive shows.
    constexpr float kValueNoPresetHas = 0.987f;

    //==============================================================================
    std::unique_ptr<juce::AudioPluginFormat> makeFormat()
    {
        if (config.format == "VST3")
            return std::make_unique<juce::VST3PluginFormat>();

        if (config.format == "LV2")
            return std::make_unique<juce::LV2PluginFormat>();

        return {};
    }

    // Every description named after the plug-in that the format finds at the location given on
    // the command line.
    juce::OwnedArray<juce::PluginDescription> findTypes (juce::AudioPluginFormat& format)
    {
        juce::OwnedArray<juce::PluginDescription> found;

        if (config.format == "VST3")
        {
            format.findAllTypesForFile (found, config.location);
        }
        else
        {
            // An LV2 host scans its search path for plug-in URIs, then describes each of them
            // (the system's plug-ins come along: the framework always adds the usual folders).
            for (const auto& identifier : format.searchPathsForPlugins (juce::FileSearchPath (config.location), true))
                format.findAllTypesForFile (found, identifier);
        }

        juce::OwnedArray<juce::PluginDescription> named;

        for (auto* type : found)
            if (type->name == kPluginName)
                named.add (new juce::PluginDescription (*type));

        return named;
    }

    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* parameter : instance.getParameters())
            if (parameter->getName (kMaxTextLength) == name)
                return parameter;

        return nullptr;
    }

    // The host parameter for one of the plug-in's parameter IDs, found by its name.
    juce::AudioProcessorParameter* findParameterById (juce::AudioPluginInstance& instance, const juce::String& id)
    {
        for (const auto& expected : kExpectedParameters)
            if (id == expected.id)
                return findParameter (instance, expected.name);

        return nullptr;
    }

    struct FactoryPreset
    {
        juce::String name;
        std::vector<std::pair<juce::String, float>> values; // parameter ID, plain value
    };

    std::vector<FactoryPreset> loadPresetTable()
    {
        std::vector<FactoryPreset> table;

        const auto presets = juce::JSON::parse (config.presetTable)["presets"];

        if (presets.getArray() == nullptr)
            return table;

        for (const auto& entry : *presets.getArray())
        {
            FactoryPreset preset { entry["name"].toString(), {} };

            for (const auto& value : entry["values"].getDynamicObject()->getProperties())
                preset.values.emplace_back (value.name.toString(), (float) value.value);

            table.push_back (std::move (preset));
        }

        return table;
    }

    void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, (random.nextFloat() * 2.0f - 1.0f) * kNoisePeak);
    }

    bool allFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (channel, i)))
                    return false;

        return true;
    }

    // Lets the message thread deliver what the plug-in or the host posted to it.
    void runMessageLoop (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }
} // namespace

//==============================================================================
class JuceHostCheck : public testing::Test
{
protected:
    void SetUp() override
    {
        format = makeFormat();
        ASSERT_NE (format, nullptr) << "unknown format " << config.format;

        types = findTypes (*format);
        ASSERT_EQ (types.size(), 1) << "the plug-in was not found exactly once at " << config.location;
    }

    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        juce::String error;
        auto instance = format->createInstanceFromDescription (*types[0], kSampleRate, kBlockSize, error);
        EXPECT_NE (instance, nullptr) << error;

        if (instance != nullptr)
        {
            instance->setPlayConfigDetails (kChannels, kChannels, kSampleRate, kBlockSize);
            instance->prepareToPlay (kSampleRate, kBlockSize);
        }

        return instance;
    }

    // The instance holds exactly the values of kNonDefaultSettings.
    void expectNonDefaultSettings (juce::AudioPluginInstance& instance)
    {
        for (const auto& setting : kNonDefaultSettings)
        {
            SCOPED_TRACE (setting.name);
            auto* parameter = findParameter (instance, setting.name);
            ASSERT_NE (parameter, nullptr);
            EXPECT_EQ (parameter->getValue(), setting.normalisedValue);
        }
    }

    // Runs one block through the instance, as the audio thread of a host would.
    static void process (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        instance.processBlock (buffer, midi);
    }

    // A host keeps processing while values change: one block of silence and a turn of the message
    // loop carry changes between the plug-in's sides and back to the host's view of its parameters.
    static void settle (juce::AudioPluginInstance& instance)
    {
        juce::AudioBuffer<float> buffer (kChannels, kBlockSize);
        buffer.clear();
        process (instance, buffer);
        runMessageLoop (50);
    }

    // Hands a VST3 preset file to the hosted plug-in, which checks the file's class ID against
    // its own and loads the component state from it.
    struct Vst3PresetLoader final : public juce::ExtensionsVisitor
    {
        explicit Vst3PresetLoader (const juce::MemoryBlock& presetFile) : file (presetFile) {}

        void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (file); }

        const juce::MemoryBlock& file;
        bool loaded = false;
    };

    // The program names a VST3 host reads from the plug-in's unit information, as a validator does.
    // (The framework's hosting classes list programs only behind a program-change parameter,
    // which a plug-in with a single program does not have.)
    struct Vst3ProgramNames final : public juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override
        {
            using namespace Steinberg;

            auto* component = client.getIComponentPtr();
            Vst::IUnitInfo* unitInfo = nullptr;

            if (component == nullptr
                || component->queryInterface (Vst::IUnitInfo::iid, reinterpret_cast<void**> (&unitInfo)) != kResultOk)
                return;

            for (int32 list = 0; list < unitInfo->getProgramListCount(); ++list)
            {
                Vst::ProgramListInfo info {};

                if (unitInfo->getProgramListInfo (list, info) != kResultOk)
                    continue;

                for (int32 program = 0; program < info.programCount; ++program)
                {
                    Vst::String128 name {};

                    if (unitInfo->getProgramName (info.id, program, name) == kResultOk)
                        names.add (juce::String (juce::CharPointer_UTF16 (
                            reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))));
                }
            }

            unitInfo->release();
        }

        juce::StringArray names;
    };

    // The names of the programs as the host lists them.
    static juce::StringArray programNames (juce::AudioPluginInstance& instance)
    {
        if (config.format == "VST3")
        {
            Vst3ProgramNames visitor;
            instance.getExtensions (visitor);
            return visitor.names;
        }

        juce::StringArray names;

        for (int program = 0; program < instance.getNumPrograms(); ++program)
            names.add (instance.getProgramName (program));

        return names;
    }

    // Applies a factory preset the way a host of the format does: a VST3 host loads the preset
    // file, an LV2 host chooses the preset among the programs the bundle's presets became.
    static bool applyFactoryPreset (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        if (config.format == "VST3")
        {
            juce::MemoryBlock file;

            if (! config.vst3PresetFolder.getChildFile (name + ".vstpreset").loadFileAsData (file))
                return false;

            Vst3PresetLoader loader (file);
            instance.getExtensions (loader);
            return loader.loaded;
        }

        for (int program = 0; program < instance.getNumPrograms(); ++program)
        {
            if (instance.getProgramName (program) == name)
            {
                instance.setCurrentProgram (program);
                return true;
            }
        }

        return false;
    }

    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::OwnedArray<juce::PluginDescription> types;
};

TEST_F (JuceHostCheck, DescribesOneStereoEffectNamedAfterThePlugin)
{
    const auto& type = *types[0];
    EXPECT_EQ (type.pluginFormatName, config.format);

    if (config.format == "LV2")
        EXPECT_EQ (type.fileOrIdentifier, kLv2Uri);
    else
        EXPECT_EQ (juce::File (type.fileOrIdentifier), juce::File (config.location));

    EXPECT_FALSE (type.isInstrument);

    // The channels as the loaded plug-in has them: what a scan reports depends on the host's
    // version and on where it reads the description from (a module's own metadata file, say).
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getMainBusNumInputChannels(), kChannels);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), kChannels);
    EXPECT_FALSE (instance->acceptsMidi());
}

TEST_F (JuceHostCheck, ShowsEightParametersWithTheirNamesAndDefaultTexts)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    const auto& parameters = instance->getParameters();
    const auto isVst3 = config.format == "VST3";

    for (auto* parameter : parameters)
        std::printf ("[ host     ] %-10s default text \"%s\", label \"%s\"\n",
                     parameter->getName (kMaxTextLength).toRawUTF8(), parameter->getCurrentValueAsText().toRawUTF8(),
                     parameter->getLabel().toRawUTF8());

    if (isVst3)
    {
        // Ours, plus the wrapper's bypass switch, which the host knows as its bypass.
        ASSERT_EQ ((size_t) parameters.size(), std::size (kExpectedParameters) + 1);
        auto* bypass = findParameter (*instance, kWrapperBypassName);
        ASSERT_NE (bypass, nullptr);
        EXPECT_EQ (instance->getBypassParameter(), bypass);
        EXPECT_EQ (bypass->getValue(), 0.0f) << "a fresh instance must not start bypassed";
    }
    else
    {
        // Our LV2 adds nothing of its own: one control port per parameter (the level outputs are
        // not parameters a host can set).
        ASSERT_EQ ((size_t) parameters.size(), std::size (kExpectedParameters));
    }

    for (size_t i = 0; i < std::size (kExpectedParameters); ++i)
    {
        const auto& expected = kExpectedParameters[i];
        SCOPED_TRACE (expected.name);

        auto* parameter = findParameter (*instance, expected.name);
        ASSERT_NE (parameter, nullptr);

        if (isVst3)
        {
            EXPECT_EQ (parameter->getParameterIndex(), (int) i);
            EXPECT_EQ (parameter->getLabel(), juce::String (i == 0 ? "ms" : ""));
        }

        const auto* defaultText = isVst3 ? expected.vst3DefaultText : expected.lv2DefaultText;
        EXPECT_EQ (parameter->getCurrentValueAsText(), defaultText);
        EXPECT_EQ (parameter->getText (parameter->getDefaultValue(), kMaxTextLength), defaultText);
        EXPECT_TRUE (parameter->isAutomatable());
    }

    instance->releaseResources();
}

TEST_F (JuceHostCheck, ProcessesFiniteAudioWithATailAndPassesTheInputUntouchedAtMixZero)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    juce::AudioBuffer<float> buffer (kChannels, kBlockSize);
    juce::Random random (42);
    const auto blocks = juce::jmax (kInputBlocks + 1, config.audioBlocks);
    float tailPeak = 0.0f;

    for (int block = 0; block < blocks; ++block)
    {
        if (block < kInputBlocks)
            fillNoise (buffer, random);
        else
            buffer.clear();

        process (*instance, buffer);
        ASSERT_TRUE (allFinite (buffer)) << "block " << block;

        if (block >= kInputBlocks)
            tailPeak = juce::jmax (tailPeak, buffer.getMagnitude (0, kBlockSize));
    }

    EXPECT_GT (tailPeak, 0.0f) << "no reverb tail after the input";

    // Mix at zero: every block the plug-in sees after the change is the input, to the bit.
    auto* mix = findParameter (*instance, "Mix");
    ASSERT_NE (mix, nullptr);
    mix->setValueNotifyingHost (0.0f);

    juce::AudioBuffer<float> input (kChannels, kBlockSize);

    for (int block = 0; block < blocks; ++block)
    {
        fillNoise (input, random);
        buffer.makeCopyOf (input);
        process (*instance, buffer);

        for (int channel = 0; channel < kChannels; ++channel)
            ASSERT_EQ (std::memcmp (buffer.getReadPointer (channel), input.getReadPointer (channel),
                                    sizeof (float) * (size_t) kBlockSize),
                       0)
                << "block " << block << ", channel " << channel << " differs from the input";
    }

    instance->releaseResources();
}

TEST_F (JuceHostCheck, SavedStateGivesASecondInstanceTheSameParameters)
{
    auto first = createInstance();
    ASSERT_NE (first, nullptr);

    for (const auto& setting : kNonDefaultSettings)
    {
        auto* parameter = findParameter (*first, setting.name);
        ASSERT_NE (parameter, nullptr) << setting.name;
        parameter->setValueNotifyingHost (setting.normalisedValue);
    }

    settle (*first);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    // Kept for another build (the other platform's) to restore: see the next check.
    if (const auto* savePath = std::getenv ("ORVANE_HOST_CHECK_SAVE_STATE"))
    {
        ASSERT_TRUE (juce::File::getCurrentWorkingDirectory().getChildFile (savePath).replaceWithData (
            state.getData(), state.getSize()));
    }

    auto second = createInstance();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    settle (*second);

    const auto& firstParameters = first->getParameters();
    const auto& secondParameters = second->getParameters();
    ASSERT_EQ (firstParameters.size(), secondParameters.size());

    for (int i = 0; i < firstParameters.size(); ++i)
    {
        SCOPED_TRACE (firstParameters[i]->getName (kMaxTextLength));
        EXPECT_EQ (secondParameters[i]->getValue(), firstParameters[i]->getValue());
        EXPECT_EQ (secondParameters[i]->getCurrentValueAsText(), firstParameters[i]->getCurrentValueAsText());
    }

    expectNonDefaultSettings (*second);

    first->releaseResources();
    second->releaseResources();
}

// A project saved with another build of the plug-in (the Linux one in a Windows host, and the
// reverse) opens with the same values, and saving it again gives the very same bytes.
// ORVANE_HOST_CHECK_RESTORE_STATE names a state saved by the check above in that other build.
TEST_F (JuceHostCheck, StateSavedByAnotherBuildRestoresTheSameValuesAndSavesTheSameBytes)
{
    const auto* restorePath = std::getenv ("ORVANE_HOST_CHECK_RESTORE_STATE");

    if (restorePath == nullptr)
        GTEST_SKIP() << "no state saved by another build was given";

    juce::MemoryBlock saved;
    ASSERT_TRUE (juce::File::getCurrentWorkingDirectory().getChildFile (restorePath).loadFileAsData (saved));
    ASSERT_GT (saved.getSize(), 0u);

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    instance->setStateInformation (saved.getData(), (int) saved.getSize());
    settle (*instance);

    expectNonDefaultSettings (*instance);

    juce::MemoryBlock savedAgain;
    instance->getStateInformation (savedAgain);
    EXPECT_TRUE (savedAgain == saved) << "saved " << savedAgain.getSize() << " bytes, restored " << saved.getSize();

    instance->releaseResources();
}

TEST_F (JuceHostCheck, ListsTheProgramsEachFormatShows)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    auto programs = programNames (*instance);
    std::printf ("[ host     ] programs: %s\n", programs.joinIntoString (", ").toRawUTF8());

    // An LV2 host lists the bundle's presets as programs, and our LV2 has no program of its own:
    // the factory presets alone.
    juce::StringArray expected;

    if (config.format == "LV2")
        for (const auto& preset : loadPresetTable())
            expected.add (preset.name);
    else
        expected.add (kProgramName);

    programs.sort (false);
    expected.sort (false);
    EXPECT_EQ (programs, expected);

    instance->releaseResources();
}

TEST_F (JuceHostCheck, EveryFactoryPresetSetsItsFiveValuesAndLeavesTheSwitches)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    const auto table = loadPresetTable();
    ASSERT_EQ (table.size(), 8u) << "no preset table at " << config.presetTable.getFullPathName();

    for (const auto& setting : kNonDefaultSwitches)
        findParameter (*instance, setting.name)->setValueNotifyingHost (setting.normalisedValue);

    for (const auto& preset : table)
    {
        SCOPED_TRACE (preset.name);
        ASSERT_EQ (preset.values.size(), 5u);

        for (const auto& [id, plainValue] : preset.values)
        {
            auto* parameter = findParameterById (*instance, id);
            ASSERT_NE (parameter, nullptr) << id;
            parameter->setValueNotifyingHost (kValueNoPresetHas);
        }

        settle (*instance);
        ASSERT_TRUE (applyFactoryPreset (*instance, preset.name));
        settle (*instance);

        // The expected value is the table's, converted by the host's own text conversion.
        for (const auto& [id, plainValue] : preset.values)
        {
            auto* parameter = findParameterById (*instance, id);
            EXPECT_NEAR (parameter->getValue(), parameter->getValueForText (juce::String (plainValue)), 1.0e-5f) << id;
        }

        for (const auto& setting : kNonDefaultSwitches)
            EXPECT_EQ (findParameter (*instance, setting.name)->getValue(), setting.normalisedValue) << setting.name;
    }

    instance->releaseResources();
}

TEST_F (JuceHostCheck, EditorOpensInAWindowAndClosesAgain)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    {
        // Told before the editor goes, as the framework asks of whoever owns an editor.
        const auto closeEditor = [&instance] (juce::AudioProcessorEditor* editor)
        {
            instance->editorBeingDeleted (editor);
            delete editor;
        };
        std::unique_ptr<juce::AudioProcessorEditor, decltype (closeEditor)> editor (instance->createEditorIfNeeded(),
                                                                                    closeEditor);
        ASSERT_NE (editor, nullptr);
        EXPECT_GT (editor->getWidth(), 0);
        EXPECT_GT (editor->getHeight(), 0);

        // The VST3 hands the host the editor's own size, in the host's logical pixels.
        if (config.format == "VST3")
        {
            EXPECT_EQ (editor->getWidth(), kEditorWidth);
            EXPECT_EQ (editor->getHeight(), kEditorHeight);
        }

        juce::DocumentWindow window (kPluginName, juce::Colours::black, juce::DocumentWindow::closeButton);
        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);

        // The plug-in's own window is embedded into the host's once both are mapped.
        for (int step = 0; step < kEditorShowSteps; ++step)
            runMessageLoop (kEditorShownMilliseconds / kEditorShowSteps);

        EXPECT_TRUE (window.isOnDesktop());
        EXPECT_TRUE (editor->isShowing());
        EXPECT_NE (window.getPeer(), nullptr);

        // The host's scale (a HiDPI screen, or the host's own zoom) reaches the whole editor: the
        // plug-in asks for the scaled size, and back again. (VST3: the content scale; LV2: the UI's
        // ui:scaleFactor option, set through opts:interface.)
        {
            for (const auto scale : { 2.0f, 1.5f, 1.0f })
            {
                editor->setScaleFactor (scale);
                runMessageLoop (kEditorShownMilliseconds / kEditorShowSteps);
                std::printf ("[ host     ] editor at scale %.2f: %dx%d\n", (double) scale, editor->getWidth(),
                             editor->getHeight());
                std::fflush (stdout);

                // Time for a screenshot (scripts/editor-screenshots.sh).
                if (const auto* holdMs = std::getenv ("ORVANE_HOST_CHECK_HOLD_MS"))
                    runMessageLoop (std::atoi (holdMs));
                EXPECT_EQ (editor->getWidth(), juce::roundToInt ((float) kEditorWidth * scale)) << scale;
                EXPECT_EQ (editor->getHeight(), juce::roundToInt ((float) kEditorHeight * scale)) << scale;
            }

            // Scales no host means, as buggy hosts send them: ignored, the editor keeps its size (no
            // empty or negative window, no window of gigabytes, no crash in the renderer).
            const auto sizeIs = [&editor] (int width, int height)
            {
                return editor->getWidth() == width && editor->getHeight() == height;
            };

            for (const auto scale : testing_helpers::kScalesBuggyHostsSend)
            {
                editor->setScaleFactor (scale);
                runMessageLoop (kScaleStepMilliseconds);
                std::printf ("[ host     ] editor at scale %g: %dx%d\n", (double) scale, editor->getWidth(),
                             editor->getHeight());
                EXPECT_TRUE (sizeIs (kEditorWidth, kEditorHeight)) << scale;
            }

            // Hosts send the scale again each time a window moves between screens: a hundred round
            // trips between 1 and each scale, every size as the scale alone makes it, the design at
            // the end.
            for (const auto scale : { 1.25f, 1.5f, 1.75f, 2.0f })
            {
                const auto scaledWidth = (int) std::ceil (kEditorWidth * (double) scale);
                const auto scaledHeight = (int) std::ceil (kEditorHeight * (double) scale);
                auto sizesHeld = true;

                for (int trip = 0; trip < config.scaleRoundTrips; ++trip)
                {
                    editor->setScaleFactor (scale);
                    runMessageLoop (kScaleStepMilliseconds);
                    sizesHeld = sizesHeld && sizeIs (scaledWidth, scaledHeight);
                    editor->setScaleFactor (1.0f);
                    runMessageLoop (kScaleStepMilliseconds);
                    sizesHeld = sizesHeld && sizeIs (kEditorWidth, kEditorHeight);
                }

                std::printf ("[ host     ] %d round trips 1 -> %.2f -> 1: %dx%d each time at %.2f, %dx%d at the end\n",
                             config.scaleRoundTrips, (double) scale, scaledWidth, scaledHeight, (double) scale,
                             editor->getWidth(), editor->getHeight());
                EXPECT_TRUE (sizesHeld) << scale;
                EXPECT_TRUE (sizeIs (kEditorWidth, kEditorHeight)) << scale;
            }
            std::fflush (stdout);

            // Every resize comes back as X events that the framework's embedding answers later on the
            // message thread: let them all arrive before the window goes, or they find it gone.
            for (int step = 0; step < kEditorShowSteps; ++step)
                runMessageLoop (kEditorShownMilliseconds / kEditorShowSteps);
        }

        window.clearContentComponent();
        window.setVisible (false);
        editor.reset();
        runMessageLoop (kEditorShownMilliseconds / kEditorShowSteps);
    }

    EXPECT_EQ (instance->getActiveEditor(), nullptr);
    instance->releaseResources();
}

#if ORVANE_REAL_INPUT
constexpr int kRealInputWaitSteps = 400;
constexpr int kRealInputWaitStepMs = 50;
constexpr int kRealInputFocusSettleMs = 3000;

// A user clicks the MIX knob in the plug-in's window and presses Up twice: the host sees the
// parameter step twice, each press one change gesture of its own. The events are real X events,
// so the plug-in's window, its focus and its keys are exercised as in any host.
TEST_F (JuceHostCheck, AKnobClickedAndSteppedWithArrowKeysGivesOneGesturePerKey)
{
    if (config.format != "VST3" || ! realinput::available())
        GTEST_SKIP() << "presses keys into the VST3's window only, through XTest";

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    auto* mix = findParameterById (*instance, "mix");
    ASSERT_NE (mix, nullptr);

    struct GestureCounter final : juce::AudioProcessorListener
    {
        explicit GestureCounter (int watched) : index (watched) {}
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int changed) override
        {
            begins += changed == index ? 1 : 0;
        }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int changed) override
        {
            ends += changed == index ? 1 : 0;
        }

        int index, begins = 0, ends = 0;
    } gestures (mix->getParameterIndex());

    {
        const auto closeEditor = [&instance] (juce::AudioProcessorEditor* editor)
        {
            instance->editorBeingDeleted (editor);
            delete editor;
        };
        std::unique_ptr<juce::AudioProcessorEditor, decltype (closeEditor)> editor (instance->createEditorIfNeeded(),
                                                                                    closeEditor);
        ASSERT_NE (editor, nullptr);

        juce::DocumentWindow window (kPluginName, juce::Colours::black, juce::DocumentWindow::closeButton);
        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);

        for (int step = 0; step < kEditorShowSteps; ++step)
            runMessageLoop (kEditorShownMilliseconds / kEditorShowSteps);

        // The MIX knob is the fifth: its column starts at x 560, its knob is 88 pixels square at y 248.
        constexpr int kMixKnobCentreX = 560 + 44;
        constexpr int kMixKnobCentreY = 248 + 44;
        const auto knob = editor->localPointToGlobal (juce::Point<int> (kMixKnobCentreX, kMixKnobCentreY));
        const auto before = mix->getValue();

        // Each step waits for what it should bring (bounded, for slow runs under valgrind): the
        // click a gesture without a change, each key press a gesture with its step.
        const auto waitFor = [this] (const std::function<bool()>& condition)
        {
            for (int step = 0; step < kRealInputWaitSteps && ! condition(); ++step)
                runMessageLoop (kRealInputWaitStepMs);
        };

        instance->addListener (&gestures);
        realinput::clickAt (knob.x, knob.y);
        waitFor ([&] { return gestures.ends >= 1; });
        EXPECT_EQ (gestures.ends, 1) << "the click is a gesture of its own";
        // The click asks the window system for the keyboard focus, which arrives as an event of its
        // own: keys pressed before it is handled go nowhere. Under valgrind on a busy machine that
        // can be seconds after the click's gesture (the plug-in's focus lives in its own copy of
        // the framework, so the host cannot ask for it), so the keys wait a while longer.
        for (int step = 0; step < kRealInputFocusSettleMs / kRealInputWaitStepMs; ++step)
            runMessageLoop (kRealInputWaitStepMs);
        EXPECT_FLOAT_EQ (mix->getValue(), before) << "a click without a drag moved the knob";

        for (int press = 1; press <= 2; ++press)
        {
            realinput::pressKey ("Up");
            waitFor ([&] { return gestures.ends >= 1 + press; });
        }

        runMessageLoop (kEditorShownMilliseconds / kEditorShowSteps);
        instance->removeListener (&gestures);
        std::printf ("[ host     ] MIX %.2f -> %.2f after a click and Up twice: %d gestures begun, %d ended\n",
                     (double) before, (double) mix->getValue(), gestures.begins, gestures.ends);
        EXPECT_NEAR (mix->getValue(), before + 0.02f, 1.0e-4f);
        EXPECT_EQ (gestures.begins, 3);
        EXPECT_EQ (gestures.ends, 3);

        window.clearContentComponent();
        window.setVisible (false);
        editor.reset();
        runMessageLoop (kEditorShownMilliseconds / kEditorShowSteps);
    }

    instance->releaseResources();
}
#endif

//==============================================================================
// The check runs as a framework application, as hosts built on the framework do. Only then does
// the framework set up Xlib for threads and install its X error handlers, which ignore the
// harmless errors a bare X server answers to window-manager requests (with no window manager
// running, an Xvfb display has never seen atoms such as WM_STATE, and asking for them is an
// error that Xlib's default handler turns into an exit).
class HostCheckApplication final : public juce::JUCEApplicationBase
{
public:
    const juce::String getApplicationName() override { return "OrvaneJuceHostCheck"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}
    void suspended() override {}
    void resumed() override {}
    void systemRequestedQuit() override { quit(); }
    void unhandledException (const std::exception*, const juce::String&, int) override {}

    void initialise (const juce::String&) override
    {
        // The tests run from the message loop, as a host's plug-in code does.
        juce::MessageManager::callAsync ([this]
        {
            const auto result = RUN_ALL_TESTS();
            setApplicationReturnValue (result);
            quit();

            // After some sequences of plug-ins loaded and unloaded (each with its own copy of the
            // framework), the framework's loop here stops delivering messages, its quit message
            // included, and runs on. The result is known by now, so the check ends with it all the
            // same, from a thread of its own.
            std::thread ([result]
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (kQuitGraceMilliseconds));
                std::fflush (nullptr);
                std::_Exit (result);
            }).detach();
        });
    }

    void shutdown() override {}
};

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    config.format = argc > 1 ? argv[1] : "";

    if (argc != (config.format == "VST3" ? 5 : 4))
    {
        std::fprintf (
            stderr, "usage: %s [gtest options] VST3|LV2 <plug-in location> <description.json> [<.vstpreset folder>]\n",
            argv[0]);
        return 2;
    }

    const auto here = juce::File::getCurrentWorkingDirectory();
    config.location = here.getChildFile (argv[2]).getFullPathName();
    config.presetTable = here.getChildFile (argv[3]);

    if (argc > 4)
        config.vst3PresetFolder = here.getChildFile (argv[4]);

    if (const auto* blocks = std::getenv ("ORVANE_HOST_CHECK_BLOCKS"))
        config.audioBlocks = juce::jmax (1, std::atoi (blocks));

    if (const auto* trips = std::getenv ("ORVANE_HOST_CHECK_ROUND_TRIPS"))
        config.scaleRoundTrips = juce::jmax (1, std::atoi (trips));

    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase*
    {
        return new HostCheckApplication();
    };
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
