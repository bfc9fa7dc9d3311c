// Loads the built plug-in binary the way a host does, through the framework's own hosting classes
// (its VST3 and LV2 host code, compiled into this executable with its own configuration), and
// checks what a host sees: the plug-in's description, its parameters and their texts, the audio,
// the saved state in a second instance, and the editor in a window on screen.
//
// Usage: orvane_juce_host_check [gtest options] VST3 <path to OrvaneReverb.vst3>
//        orvane_juce_host_check [gtest options] LV2 <directory holding OrvaneReverb.lv2>
//
// ORVANE_HOST_CHECK_BLOCKS (a number) shortens the audio checks, for runs under valgrind.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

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
    constexpr int kEditorShowSteps = 20;

    struct HostConfig
    {
        juce::String format;
        juce::String location;
        int audioBlocks = kDefaultAudioBlocks;
    };

    HostConfig config;

    struct ExpectedParameter
    {
        const char* name;
        const char* vst3DefaultText; // the plug-in's own text, which VST3 hands to the host
        const char* lv2DefaultText;  // LV2 carries no text conversion: the host formats the number
    };

    // In the plug-in's order, which is also the order of the VST3's parameter list.
    const ExpectedParameter kExpectedParameters[] = {
        { "Pre-Delay", "0.0", "0" },
        { "Room Size", "0.50", "0.5" },
        { "Damping", "0.50", "0.5" },
        { "Width", "0.80", "0.8" },
        { "Mix", "0.30", "0.3" },
        { "Freeze", "Off", "Off" },
        { "Active", "On", "On" },
        { "Mono", "Off", "Off" },
    };

    // Both format wrappers add a bypass switch of their own for the host, since the plug-in has none.
    constexpr auto kWrapperBypassName = "Bypass";

    // Settings that differ from every default, for the state check: normalised values that sit
    // exactly on each parameter's step so both instances must agree to the bit.
    struct Setting
    {
        const char* name;
        float normalisedValue;
    };

    const Setting kNonDefaultSettings[] = {
        { "Room Size", 0.75f },
        { "Damping", 0.25f },
        { "Width", 0.5f },
        { "Mix", 0.5f },
        { "Freeze", 1.0f },
        { "Mono", 1.0f },
    };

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

    // Runs one block through the instance, as the audio thread of a host would.
    static void process (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        instance.processBlock (buffer, midi);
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
    EXPECT_EQ (type.numInputChannels, kChannels);
    EXPECT_EQ (type.numOutputChannels, kChannels);
}

TEST_F (JuceHostCheck, ShowsEightParametersWithTheirNamesAndDefaultTexts)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    const auto& parameters = instance->getParameters();
    const auto isVst3 = config.format == "VST3";

    for (auto* parameter : parameters)
        std::printf ("[ host     ] %-10s default text \"%s\", label \"%s\"\n", parameter->getName (kMaxTextLength).toRawUTF8(),
                     parameter->getCurrentValueAsText().toRawUTF8(), parameter->getLabel().toRawUTF8());

    // Ours, plus the wrapper's bypass switch, which the host knows as its bypass.
    ASSERT_EQ ((size_t) parameters.size(), std::size (kExpectedParameters) + 1);
    auto* bypass = findParameter (*instance, kWrapperBypassName);
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (instance->getBypassParameter(), bypass);
    EXPECT_EQ (bypass->getValue(), 0.0f) << "a fresh instance must not start bypassed";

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

    // A host keeps processing while the user turns knobs: the values reach the plug-in's audio
    // side before the host asks for the state.
    juce::AudioBuffer<float> buffer (kChannels, kBlockSize);
    buffer.clear();
    process (*first, buffer);
    runMessageLoop (50);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto second = createInstance();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    process (*second, buffer);
    runMessageLoop (50);

    const auto& firstParameters = first->getParameters();
    const auto& secondParameters = second->getParameters();
    ASSERT_EQ (firstParameters.size(), secondParameters.size());

    for (int i = 0; i < firstParameters.size(); ++i)
    {
        SCOPED_TRACE (firstParameters[i]->getName (kMaxTextLength));
        EXPECT_EQ (secondParameters[i]->getValue(), firstParameters[i]->getValue());
        EXPECT_EQ (secondParameters[i]->getCurrentValueAsText(), firstParameters[i]->getCurrentValueAsText());
    }

    for (const auto& setting : kNonDefaultSettings)
    {
        SCOPED_TRACE (setting.name);
        auto* parameter = findParameter (*second, setting.name);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getValue(), setting.normalisedValue);
    }

    first->releaseResources();
    second->releaseResources();
}

TEST_F (JuceHostCheck, EditorOpensInAWindowAndClosesAgain)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_GT (editor->getWidth(), 0);
        EXPECT_GT (editor->getHeight(), 0);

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

        window.clearContentComponent();
        window.setVisible (false);
        editor.reset();
        runMessageLoop (kEditorShownMilliseconds / kEditorShowSteps);
    }

    EXPECT_EQ (instance->getActiveEditor(), nullptr);
    instance->releaseResources();
}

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
            setApplicationReturnValue (RUN_ALL_TESTS());
            quit();
        });
    }

    void shutdown() override {}
};

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s [gtest options] VST3|LV2 <plug-in location>\n", argv[0]);
        return 2;
    }

    config.format = argv[1];
    config.location = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]).getFullPathName();

    if (const auto* blocks = std::getenv ("ORVANE_HOST_CHECK_BLOCKS"))
        config.audioBlocks = juce::jmax (1, std::atoi (blocks));

    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return new HostCheckApplication(); };
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
