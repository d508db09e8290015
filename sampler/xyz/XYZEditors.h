#pragma once

// The editors of multi-sample slot content.
//
// SimpleSampleMapDisplay: the zones of a slot as rounded rectangles over
// keys (x, 128 columns) and velocities (y, 128 rows, loud at the top), in
// the component less 3 pixels on each side; a double click empties the
// slot.
//
// XYZSFZProvider::Editor: the display above a drop target that takes one
// ".sfz" file (dropped, or chosen with the file chooser of the dialog seam
// after a click) and loads it into the edited slot as "{XYZ::SFZ}" + its
// full path.
//
// XYZSampleMapProvider::Editor: the display above a combo box of the maps in
// the sample-map pool (the current expansion's, else the project's); the
// slot's map is selected without loading, a choice loads it.
//
// Threads: message thread; the display is told of loads on any thread and
// draws them on the message thread. Editors hold the provider and the slot weakly: a
// slot that is gone makes their actions do nothing, and so does a sample-map
// provider that is gone; the SFZ editor loads into its slot whatever provider
// the slot holds meanwhile (the reference names the SFZ provider itself).

#include "sampler/xyz/XYZSFZProvider.h"
#include "ui/lookandfeel/SpecialisedLookAndFeels.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{

class SimpleSampleMapDisplay : public ComplexDataUIBase::EditorBase,
                               public ComplexDataUIUpdaterBase::EventListener,
                               public juce::Component
{
public:
    SimpleSampleMapDisplay();
    ~SimpleSampleMapDisplay() override;

    void setComplexDataUIBase (ComplexDataUIBase* newData) override;
    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var value) override;

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    const juce::Path& getPath() const noexcept { return path; }

private:
    void rebuildPath();

    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    juce::Path path;
    juce::WeakReference<MultiChannelAudioBuffer> buffer;

    JUCE_DECLARE_NON_COPYABLE (SimpleSampleMapDisplay)
};

//==============================================================================
class XYZSFZProvider::Editor : public juce::Component,
                               public ComplexDataUIBase::EditorBase
{
public:
    class DropTarget : public juce::Component,
                       public juce::FileDragAndDropTarget
    {
    public:
        DropTarget();

        bool isInterestedInFileDrag (const juce::StringArray& files) override;
        void fileDragEnter (const juce::StringArray& files, int x, int y) override;
        void fileDragExit (const juce::StringArray& files) override;
        void filesDropped (const juce::StringArray& files, int x, int y) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;

        bool isDragHovering() const noexcept { return dragHover; }

    private:
        bool dragHover = false;
    };

    explicit Editor (XYZSFZProvider* provider);
    ~Editor() override;

    void setComplexDataUIBase (ComplexDataUIBase* newData) override;
    void resized() override;

    // Loads the file into the edited slot ("{XYZ::SFZ}" + its full path).
    void loadFile (const juce::File& file);

    SimpleSampleMapDisplay display;
    DropTarget dropTarget;

private:
    juce::WeakReference<XYZSFZProvider> provider;
    juce::WeakReference<MultiChannelAudioBuffer> buffer;

    JUCE_DECLARE_NON_COPYABLE (Editor)
};

//==============================================================================
class XYZSampleMapProvider::Editor : public juce::Component,
                                     public ComplexDataUIBase::EditorBase,
                                     public ComplexDataUIUpdaterBase::EventListener,
                                     public juce::ComboBox::Listener
{
public:
    explicit Editor (XYZSampleMapProvider* provider);
    ~Editor() override;

    void setComplexDataUIBase (ComplexDataUIBase* newData) override;
    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var value) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void resized() override;

    // Selects the slot's map (posted to the message thread).
    void refresh();

    SimpleSampleMapDisplay display;
    juce::ComboBox mapSelector;

private:
    NodalisComboBoxLookAndFeel comboLaf;
    juce::WeakReference<XYZSampleMapProvider> provider;
    juce::WeakReference<MultiChannelAudioBuffer> buffer;

    JUCE_DECLARE_NON_COPYABLE (Editor)
};

} // namespace vantor
