/*
 * Brings MIDI files into a player and drags its current track out again. A file dropped from
 * outside, an item dropped inside the editor and a file picked in the dialog all end in
 * loadReference, which hands a pool reference to the player. The player's callbacks set
 * currentSequence, which decides the text, the mouse cursor and whether a left press starts a drag
 * out. That drag works on a trimmed copy in a temporary file, whose lifetime is tied to the drag's
 * end callback and not to this component.
 */
#include "ui/views/midi/MidiFileDragAndDropper.h"

#include "core/pools/PoolReference.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/UpdateDispatcher.h"
#include "platform/dialogs/DialogSeam.h"
#include "scripting/graphics/ScriptedLookAndFeel.h"

#include <memory>
#include <utility>

namespace vantor
{

MidiFileDragAndDropper::LookAndFeelMethods::~LookAndFeelMethods() = default;

void MidiFileDragAndDropper::LookAndFeelMethods::drawMidiDropper (juce::Graphics& g, juce::Rectangle<float> area,
                                                                  const juce::String& text, MidiFileDragAndDropper& d)
{
    // This covers the whole clip region and not just the area, so it has to come before the frame
    // and the text.
    g.fillAll (d.findColour (bgColour));

    if (d.isHovering())
    {
        g.setColour (d.findColour (itemColour));
        g.drawRect (area, 3.0f);
    }

    g.setFont (d.getFont());
    g.setColour (d.findColour (textColour));
    g.drawText (text, area, juce::Justification::centred, true);
}

//==============================================================================
MidiFileDragAndDropper::MidiFileDragAndDropper (MidiPlayer* p)
    : MidiPlayerBaseType (p)
{
    setColour (bgColour, juce::Colour (0x11000000));
    setColour (itemColour, juce::Colours::white);
    setColour (textColour, juce::Colours::white);

    // A virtual callback made from here on reaches this class's overrides, which would not yet be
    // the case in a base class constructor.
    attachToPlayer();
}

MidiFileDragAndDropper::~MidiFileDragAndDropper()
{
    // Detached while the overrides and the members they write still exist; by the time a base
    // destructor runs, both are gone.
    detachFromPlayer();
}

juce::String MidiFileDragAndDropper::getText() const
{
    return currentSequence != nullptr ? "Drop MIDI file or Drag to external target" : "Drop MIDI file here";
}

// A null sequence is a valid argument and leaves the same state as sequencesCleared: empty id,
// normal cursor, no drag out.
void MidiFileDragAndDropper::sequenceLoaded (VantorMidiSequence::Ptr newSequence)
{
    currentSequence = newSequence;
    currentSequenceId = newSequence != nullptr ? newSequence->getId() : juce::String();
    setMouseCursor (newSequence != nullptr ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void MidiFileDragAndDropper::sequencesCleared()
{
    currentSequence = nullptr;
    currentSequenceId = {};
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

//==============================================================================
bool MidiFileDragAndDropper::isInterestedInFileDrag (const juce::StringArray& files)
{
    // The test looks at the last extension: "a.MID" and "a.midi" pass, "a.mid.bak" does not.
    // Whether the file exists is left to loadFile.
    return files.size() == 1 && juce::File (files[0]).getFileExtension().containsIgnoreCase ("mid");
}

void MidiFileDragAndDropper::fileDragEnter (const juce::StringArray&, int, int) { setHover (true); }
void MidiFileDragAndDropper::fileDragExit (const juce::StringArray&) { setHover (false); }

void MidiFileDragAndDropper::filesDropped (const juce::StringArray& files, int, int)
{
    // A drop need not be followed by an exit callback, so the hover frame has to be taken away
    // here.
    setHover (false);

    if (isInterestedInFileDrag (files))
        loadFile (juce::File (files[0]));
}

// Used both while an item hovers and again when it is dropped. The description must be an object
// before a reference is built from it.
bool MidiFileDragAndDropper::isMidiFileDescription (const juce::var& description)
{
    if (! description.isObject())
        return false;

    const PoolReference ref (description);

    if (ref.getFileType() != FileHandlerBase::MidiFiles)
        return false;

    // An absolute path can be checked on disk right away. Project and expansion references are
    // accepted by their mode alone, without looking for the file.
    switch (ref.getMode())
    {
        case PoolReference::AbsolutePath: return ref.getFile().existsAsFile();
        case PoolReference::ProjectPath:
        case PoolReference::ExpansionPath: return true;
        default: return false;
    }
}

bool MidiFileDragAndDropper::isInterestedInDragSource (const SourceDetails& details)
{
    return isMidiFileDescription (details.description);
}

void MidiFileDragAndDropper::itemDragEnter (const SourceDetails&) { setHover (true); }
void MidiFileDragAndDropper::itemDragExit (const SourceDetails&) { setHover (false); }

void MidiFileDragAndDropper::itemDropped (const SourceDetails& details)
{
    setHover (false);

    // Tested again because the answer can change between hovering and dropping, for instance when
    // an absolute file is deleted in between.
    if (! isMidiFileDescription (details.description))
        return;

    // The reference text is parsed again: the file it names is loaded, not
    // the path the description brought along.
    auto* p = getPlayer();

    if (p == nullptr)
        return;

    const PoolReference given (details.description);
    const PoolReference ref (p->getMainController(), given.getReferenceString(), FileHandlerBase::MidiFiles);

    // The check above was made on the description's own reference; this one covers the newly
    // parsed reference, which is the one that gets loaded.
    if (ref.getMode() == PoolReference::AbsolutePath && ! ref.getFile().existsAsFile())
        return;

    loadReference (ref);
}

// Shared by the outside drop and the file dialog. It returns false without asking the pool when
// there is no player or the file does not exist.
bool MidiFileDragAndDropper::loadFile (const juce::File& file)
{
    auto* p = getPlayer();

    if (p == nullptr || ! file.existsAsFile())
        return false;

    return loadReference (PoolReference (p->getMainController(), file.getFullPathName(), FileHandlerBase::MidiFiles));
}

// The conditions run from left to right, so an invalid reference never reaches the player. The
// result is the player's own answer to the load.
bool MidiFileDragAndDropper::loadReference (const PoolReference& reference)
{
    auto* p = getPlayer();
    return p != nullptr && reference.getMode() != PoolReference::Invalid && p->loadMidiFile (reference);
}

void MidiFileDragAndDropper::setHover (bool shouldHover)
{
    // Repaints on a change only, so the drop handlers can clear the state without checking whether
    // it was set.
    if (hover != shouldHover)
    {
        hover = shouldHover;
        repaint();
    }
}

//==============================================================================
void MidiFileDragAndDropper::mouseDown (const juce::MouseEvent& e)
{
    // The right button is tested first and wins when both are held. A left press without a
    // sequence does nothing.
    if (e.mods.isRightButtonDown())
        chooseFile();
    else if (e.mods.isLeftButtonDown() && currentSequence != nullptr)
        startExternalDrag();
}

void MidiFileDragAndDropper::chooseFile()
{
    auto* p = getPlayer();

    if (p == nullptr)
        return;

    // Stays a default File when there is no project handler, and the dialog is then opened with
    // that.
    juce::File folder;

    if (auto* handler = p->getMainController()->getProjectHandler())
        folder = handler->getSubDirectory (FileHandlerBase::MidiFiles);

    const auto files = platform::DialogSeam::chooseFiles ("Open MIDI File", folder, "*.mid",
                                                          juce::FileBrowserComponent::openMode
                                                              | juce::FileBrowserComponent::canSelectFiles);

    // An empty result means nothing was chosen. The file picked goes through loadFile and so skips
    // the extension test that drops have to pass.
    if (! files.isEmpty())
        loadFile (files.getFirst());
}

juce::File MidiFileDragAndDropper::writeCurrentTrackToTempFile() const
{
    auto* p = getPlayer();

    if (p == nullptr || currentSequence == nullptr)
        return {};

    // Trimming removes tracks, so it is done on a clone and the sequence the view shares with the
    // player keeps all of its tracks.
    auto copy = currentSequence->clone();

    if (copy == nullptr)
        return {};

    // The player's attribute counts tracks from 1 and the sequence from 0: an attribute of 3 gives
    // index 2. An attribute of 0 would give -1, which the next line raises to 0.
    const auto track = juce::roundToInt (p->getAttribute (MidiPlayer::CurrentTrack)) - 1;
    // Must come before trimInactiveTracks, which takes the copy's current track as the one to
    // keep.
    copy->setCurrentTrackIndex (juce::jmax (0, track));
    copy->trimInactiveTracks();
    return copy->writeToTempFile();
}

namespace
{

// The written track: deleted when the last holder lets go, so that a
// deletion dropped unrun at shut-down still removes the file.
struct TemporaryFile
{
    explicit TemporaryFile (const juce::File& f) : file (f) {}
    ~TemporaryFile() { file.deleteFile(); }

    const juce::File file;

    // A copy would delete the file in its own destructor while another holder still needs it, so
    // holders share one object through a shared_ptr.
    JUCE_DECLARE_NON_COPYABLE (TemporaryFile)
};

// The state of one drag out. The system's drag may drop its end callback
// without calling it (the window that started the drag is closed meanwhile):
// the file's deletion is then scheduled when the callback goes.
struct ExternalDrag
{
    explicit ExternalDrag (const juce::File& f) : file (std::make_shared<TemporaryFile> (f)) {}
    // Covers a callback that was released without being called. After a normal end the pointer is
    // already null and this does nothing.
    ~ExternalDrag() { scheduleDeletion(); }

    // The file is deleted the lifetime after the first call; later calls do
    // nothing.
    void scheduleDeletion()
    {
        // The exchange empties the member first, which is what makes later calls do nothing. With
        // a message manager the delayed function holds the file until it runs; without one, owned
        // is the last holder and the file is deleted as this scope ends.
        if (auto owned = std::exchange (file, nullptr))
            if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
                new DelayedFunctionCaller ([owned] { owned->file.deleteFile(); }, MidiFileDragAndDropper::tempFileLifetimeMs);
    }

    // Null once the deletion has been handed over.
    std::shared_ptr<TemporaryFile> file;
};

} // namespace

void MidiFileDragAndDropper::startExternalDrag()
{
    const auto file = writeCurrentTrackToTempFile();

    // Covers both the default File returned when there is nothing to write and a file that did not
    // reach the disk.
    if (file == juce::File() || ! file.existsAsFile())
        return;

    // Set before the drag is started, because finish may run before performExternalFileDrag
    // returns; setting it afterwards would leave the flag on.
    externalDrag = true;
    repaint();

    // The drag's end (or a drag that never started) clears the state and
    // deletes the file later; whichever comes first, it runs once.
    auto drag = std::make_shared<ExternalDrag> (file);
    // The component may be deleted while the system's drag is still running. The pointer then
    // yields null and finish skips the view.
    const juce::Component::SafePointer<MidiFileDragAndDropper> self (this);

    // Each copy of this callback shares the drag state, so the state lives until the last copy is
    // released.
    auto finish = [self, drag]
    {
        // Done before the component is looked up, as the file must go whether or not the view
        // still exists.
        drag->scheduleDeletion();

        if (auto* d = self.getComponent())
        {
            d->externalDrag = false;
            d->repaint();
        }
    };

    // The false argument keeps the drag a copy, so the file stays in place for its scheduled
    // deletion.
    if (! platform::DialogSeam::performExternalFileDrag ({ file.getFullPathName() }, false, finish))
        finish();
}

void MidiFileDragAndDropper::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();

    // Always the main controller's global script look-and-feel (a
    // temporary one that follows it), whatever look-and-feel this component
    // has; without a global script object the default drawing.
    if (auto* p = getPlayer())
    {
        // A null look-and-feel also fails the dynamic_cast, so it needs no test of its own and
        // leads to the default drawing.
        if (auto* mc = p->getMainController();
            mc != nullptr && dynamic_cast<ScriptingObjects::ScriptedLookAndFeel*> (mc->getScriptLookAndFeel().get()) != nullptr)
        {
            ScriptingObjects::ScriptedLookAndFeel::Laf laf (mc);
            laf.drawMidiDropper (g, area, getText(), *this);
            return;
        }
    }

    // Reached without a player, without a main controller or without a scripted look-and-feel. It
    // gets the same area and text as the scripted route.
    LookAndFeelMethods defaultLook;
    defaultLook.drawMidiDropper (g, area, getText(), *this);
}

} // namespace vantor
