// What a project that takes source/ needs of it: the processor is made, plays, keeps its state
// and opens its editor. Plain checks, no test framework: the project has nothing but the
// framework and the folder it took.
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <cstdio>
#include <memory>

namespace
{
    int failures = 0;

    void check (bool condition, const char* what)
    {
        std::printf ("%s: %s\n", condition ? "ok" : "FAILED", what);
        failures += condition ? 0 : 1;
    }

    constexpr double kSampleRate = 48000.0;
    constexpr int kBlockSize = 512;
    constexpr int kEditorWidth = 760;
    constexpr int kEditorHeight = 490;

    juce::MemoryBlock savedState (juce::AudioProcessor& processor)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    }
} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI framework;

    const std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    check (processor != nullptr && processor->getName() == kProductName,
           "the plug-in is made by its creation function");

    // An impulse through the default settings comes out finite, and changed (the reverb is on).
    processor->setPlayConfigDetails (2, 2, kSampleRate, kBlockSize);
    processor->prepareToPlay (kSampleRate, kBlockSize);
    juce::AudioBuffer<float> buffer (2, kBlockSize);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    bool finite = true;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            finite = finite && std::isfinite (buffer.getSample (channel, i));
    check (finite && buffer.getMagnitude (0, kBlockSize) > 0.0f, "a block is processed");

    // A changed setting survives a save and a restore into a new instance, byte for byte.
    processor->getParameters()[0]->setValueNotifyingHost (0.25f);
    const auto state = savedState (*processor);
    const std::unique_ptr<juce::AudioProcessor> restored (createPluginFilter());
    restored->setStateInformation (state.getData(), (int) state.getSize());
    check (state.getSize() > 0 && savedState (*restored) == state, "the state is saved and restored");

    {
        const auto editor = openEditor (*processor);
        check (editor != nullptr && editor->getWidth() == kEditorWidth && editor->getHeight() == kEditorHeight,
               "the editor opens at 760 x 490");
        if (editor != nullptr)
        {
            const auto picture = editor->createComponentSnapshot (editor->getLocalBounds());
            check (picture.getWidth() == kEditorWidth, "the editor draws itself");
        }
    }

    processor->releaseResources();
    std::printf ("%d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
