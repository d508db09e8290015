#pragma once

// The editors of an audio-file slot (MultiChannelAudioBuffer).
//
// MultiChannelAudioBufferDisplay shows the slot's whole file as a waveform
// with one draggable sample area (type 0) for the selected range, the loop
// range (markers while the loop, limited to the range, differs from it) and
// the file name (the text after the last "}" and "/", backslashes read as
// "/"). The user loads a file with a right click (or a left one with
// loadWithLeftClick) through a file chooser, by dropping exactly one audio
// file from the system, or by an internal drag whose description is the
// path of one; a double click unloads it. Every load sets the slot's undo
// flag for the call, so it is undoable when the slot has an undo manager.
// Dragging an edge of the range sets the slot's range (what players use).
// Without a slot, or with an empty range, a prompt is drawn when it fits.
//
// XYZMultiChannelAudioBufferEditor puts a row of mode buttons ("Single
// Sample" and the slot's XYZ providers, at most 24 px high, the current
// mode toggled on) above the current XYZ provider's own editor, or above such
// a display in single-sample mode (or for a provider without an editor); a
// click selects that mode in the slot and rebuilds what shows below. It
// follows its slot while it is open: a load that changes the slot's mode or
// its providers (a script loading an "{XYZ::<id>}" reference) rebuilds the
// buttons and what shows below, on the message thread after the slot's
// event (never inside its delivery, which the content below listens to).
//
// Threads: message thread. Slot events may come on any thread (a load on
// the loading thread tells its listeners there): the display's update then
// runs on the message thread, posted with a weak reference and dropped when
// the display is gone.

#include "ui/data/MultiChannelAudioBuffer.h"
#include "ui/views/audio/AudioDisplayComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

namespace vantor
{

class MultiChannelAudioBufferDisplay : public AudioDisplayComponent,
                                       public juce::FileDragAndDropTarget,
                                       public juce::DragAndDropTarget,
                                       public ComplexDataUIBase::EditorBase,
                                       public MultiChannelAudioBuffer::Listener,
                                       public AudioDisplayComponent::Listener
{
public:
    // The display's look: every default, installed on the thumbnail too.
    class BufferLookAndFeel : public juce::LookAndFeel_V3,
                              public VantorAudioThumbnail::LookAndFeelMethods
    {
    };

    static constexpr const char* promptText = "Drop audio file or Right click to open browser";
    static constexpr const char* fileFilter = "*.wav;*.aif;*.aiff;*.WAV;*.AIFF;*.vlac;*.flac;*.VLAC;*.FLAC";

    MultiChannelAudioBufferDisplay();
    ~MultiChannelAudioBufferDisplay() override;

    // True for an absolute path of an existing file (no folder) whose
    // extension the basic formats or the engine's lossless format read.
    static bool isAudioFile (const juce::String& path);

    // The text shown for a reference: backslashes become "/", then what
    // follows the last "}" and the last "/".
    static juce::String getDisplayedFileName (const juce::String& reference);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;

    void updateRanges (SampleArea* areaToSkip) override;
    double getSampleRate() const override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    void setComplexDataUIBase (ComplexDataUIBase* newData) override;
    void setSpecialLookAndFeel (juce::LookAndFeel* laf, bool shouldOwn) override;

    void bufferWasLoaded() override;
    void bufferWasModified() override;
    void sampleIndexChanged (int newSampleIndex) override;

    void rangeChanged (AudioDisplayComponent* display, int areaIndex) override;

    void setShowLoop (bool shouldShowLoop);
    bool isShowingLoop() const noexcept { return showLoop; }
    void setShowFileName (bool shouldShow);
    bool isShowingFileName() const noexcept { return showFileName; }
    void setLoadWithLeftClick (bool shouldLoad) noexcept { loadWithLeftClick = shouldLoad; }
    bool isLoadingWithLeftClick() const noexcept { return loadWithLeftClick; }
    bool isDragOver() const noexcept { return dragOver; }

    // The slot's reference, empty for "-1" or without a slot.
    juce::String getLoadedFileName() const;

    MultiChannelAudioBuffer* getBuffer() const { return connectedBuffer.get(); }

    // The loop positions of the last paint and its background colour.
    float getLoopStartPx() const noexcept { return loopStartPx; }
    float getLoopEndPx() const noexcept { return loopEndPx; }
    juce::Colour getLastBackgroundColour() const noexcept { return bgColour; }

    // The loop icon (a small path of its own, fits a 20 x 10 box).
    static juce::Path createLoopIcon();

    // Loads the reference into the slot with its undo flag set for the call.
    void loadReference (const juce::String& reference);

private:
    void update();

    juce::WeakReference<MultiChannelAudioBuffer> connectedBuffer;
    bool dragOver = false;
    bool loadWithLeftClick = false;
    bool showLoop = false;
    bool showFileName = true;
    juce::Path loopIcon;
    float loopStartPx = 0.0f, loopEndPx = 0.0f;
    juce::Colour bgColour { 0xff555555 };

    // Made on the message thread in the constructor; copied by other
    // threads to post their update.
    juce::WeakReference<juce::Component> weakSelf;

    JUCE_DECLARE_NON_COPYABLE (MultiChannelAudioBufferDisplay)
};

//==============================================================================
class XYZMultiChannelAudioBufferEditor : public ComplexDataUIBase::EditorBase,
                                         public juce::Component,
                                         public juce::Button::Listener,
                                         public MultiChannelAudioBuffer::Listener
{
public:
    static constexpr int radioGroupId = 912451;
    static constexpr const char* singleSampleId = "Single Sample";

    XYZMultiChannelAudioBufferEditor() = default;
    ~XYZMultiChannelAudioBufferEditor() override;

    void setComplexDataUIBase (ComplexDataUIBase* newData) override;
    void resized() override;
    void paint (juce::Graphics&) override {}
    void buttonClicked (juce::Button* b) override;

    int getNumButtons() const noexcept { return buttons.size(); }
    juce::TextButton* getButton (int index) const { return buttons[index]; }
    juce::Component* getContent() const noexcept { return content.get(); }

    // MultiChannelAudioBuffer::Listener, from any thread but the audio
    // thread: a rebuild is posted when the slot's modes changed.
    void bufferWasLoaded() override;
    void bufferWasModified() override {}

private:
    void rebuildButtons();
    void rebuildContent();

    // The slot's modes as the buttons show them: the available ids, then
    // the current one ("Single Sample" outside the XYZ mode).
    juce::StringArray modesOf (MultiChannelAudioBuffer* b) const;
    void followSlot();

    juce::OwnedArray<juce::TextButton> buttons;
    std::unique_ptr<juce::Component> content;
    juce::WeakReference<MultiChannelAudioBuffer> connectedBuffer;
    juce::StringArray shownModes;
    juce::WeakReference<juce::Component> weakSelf { this };

    JUCE_DECLARE_NON_COPYABLE (XYZMultiChannelAudioBufferEditor)
};

} // namespace vantor
