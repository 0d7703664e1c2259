// The take's side of the window: keeping it as a file on a click of the capture button, and
// handing it over as a file when the button is dragged out of the window.
#include "editor/TessarelEditor.h"

#include "processor/TessarelProcessor.h"

namespace tessarel
{

juce::File TessarelEditor::takeFolder() const
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("Tessarel");
}

void TessarelEditor::startExternalDrag (const juce::StringArray& files)
{
    juce::DragAndDropContainer::performExternalDragDropOfFiles (files, false, this);
}

juce::File TessarelEditor::dragFolder() const
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Tessarel takes");
}

juce::String TessarelEditor::captureHelpText()
{
    return "Saves your last phrase (since a rest of 8 s) as a MIDI file; drag it onto a track";
}

juce::String TessarelEditor::captureNothingYetText()
{
    return "Nothing played yet: capture saves your phrase after a rest of 8 s or more";
}

std::optional<juce::File> TessarelEditor::saveTake()
{
    const auto& take = processor.currentTake();
    const auto folder = takeFolder();
    std::optional<juce::File> saved;
    if (! take.hasNotes())
        live.showMessage (captureNothingYetText());
    else if ((saved = writeNewTakeFile (take, folder, juce::Time::getCurrentTime())))
        live.showMessage ("Saved to " + saved->getFullPathName());
    else
        live.showMessage ("Could not save the take in " + folder.getFullPathName());

    showCurrentState();
    return saved;
}

std::optional<juce::File> TessarelEditor::writeTakeForDrag()
{
    const auto& take = processor.currentTake();
    if (! take.hasNotes())
        return std::nullopt;
    return draggedTakes.write (take, dragFolder());
}

} // namespace tessarel
