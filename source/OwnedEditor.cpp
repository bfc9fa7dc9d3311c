/*
 * Deleting through EditorDeleter tells the processor before the editor goes; openEditor wraps
 * createEditorIfNeeded's result.
 */
#include "OwnedEditor.h"

void EditorDeleter::operator() (juce::AudioProcessorEditor* editor) const noexcept
{
    if (editor == nullptr)
        return;

    editor->processor.editorBeingDeleted (editor);
    delete editor;
}

OwnedEditor openEditor (juce::AudioProcessor& processor)
{
    return OwnedEditor (processor.createEditorIfNeeded());
}
