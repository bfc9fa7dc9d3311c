#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

//==============================================================================
// An editor owned outside the framework's format wrappers: by our LV2 UI, the tools and the tests.
// The framework asks whoever deletes an editor to tell its processor first (editorBeingDeleted);
// a processor that is not told may keep pointing at the deleted editor and never make another.
// Owning the editor through this deleter makes that impossible to forget.
struct EditorDeleter
{
    void operator() (juce::AudioProcessorEditor* editor) const noexcept;
};

using OwnedEditor = std::unique_ptr<juce::AudioProcessorEditor, EditorDeleter>;

// The processor's editor (created if it has none yet), owned by the caller.
OwnedEditor openEditor (juce::AudioProcessor& processor);
