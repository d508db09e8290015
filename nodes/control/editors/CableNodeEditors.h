#pragma once

// The editors of the blend, MIDI CC, converter, file-analyser and slider-
// bank nodes inside their node component. Each is a NodalisExtraComponent
// over the node's object, held weakly: once the object is gone the ticks
// read nothing more and the last state stays painted.
//
//   editor                                 size       children                       timer
//   control::blend_editor                  256 x 50   drag handle                    polls
//   control::midi_cc_editor                256 x 32   drag handle                    polls
//   conversion_logic::dynamic::editor      128 x 82   drag handle, mode box          ticks
//   file_analysers::dynamic::editor        500 x 128  mode box, audio-file editor    stopped
//   control::sliderbank_editor             256 x 200  slider pack, output list       stopped
//
// Node colour: the enclosing node component's node colour, white when its
// alpha is 0, transparent without a node component.
//
// - blend: the handle 32 x 32 at ((w / 3 - 32) / 2, (h - 32) / 2); a track
//   of width max (0, d - 80) (d = min (w, 2w / 3)) from x = w - d + 40, a dot
//   alpha of the way along it in the node colour, and under the dot the
//   blended value (1 - alpha) v1 + alpha v2 with two decimals. A tick
//   repaints only when alpha, v1 or v2 changed.
// - MIDI CC: the bar of the output's last value (clamped to 0 ... 1; no
//   finite number shows an empty bar) in white at the outline
//   alpha: 1 on a tick that sees the value change, then x 0.9 per tick down
//   to 0.5. Its first tick inside a node component checks the node's MIDI
//   context once: error 1 ("Can't find suitable parent node") recorded for
//   the node outside one, the node's errors removed inside one.
// - converter: "<input><unit> -> <output><unit>" in white at 0x80, the
//   numbers written as code literals of the node expression language; the
//   mode box takes its entries on the first tick inside a node component.
//   Picking a mode sets the range of the node's first parameter to that
//   mode's preset (undoable): see getRangePreset.
// - file analyser: the mode box ("Peak", "Pitch", "Length") over the
//   editor of the node's audio file.
// - slider bank: the slider pack editor of the node's slot (0, 0, w, 130)
//   over the output-list editor.
//
// Threads: the message thread. The node objects' values are relaxed
// atomics (the multi-parameter records' getUIData, the holders' display
// values). A holder's display value is read under the holder's shared read
// lock, which the audio thread's sends only try for and never wait on; no
// tick takes any other lock.

#include "nodes/control/Converter.h"
#include "nodes/control/FileAnalyser.h"
#include "nodes/control/MidiNodes.h"
#include "nodes/control/MultiLogic.h"
#include "nodes/control/PackNodes.h"
#include "nodes/control/ParameterNodeBase.h"
#include "nodes/control/editors/OutputListEditor.h"
#include "nodes/graph/DataWrapper.h"
#include "nodes/graph/ModulationSourceBaseComponent.h"
#include "nodes/graph/NodalisExtraComponent.h"
#include "nodes/network/NodeProperty.h"

#include <memory>
#include <optional>

namespace nodalis
{

namespace control::editor_detail
{
// The node colour rule of these editors (see the header comment).
juce::Colour getNodeColourOrWhite (const juce::Component& c);
} // namespace control::editor_detail

namespace control
{

//==============================================================================
class blend_editor : public NodalisExtraComponent<pimpl::combined_parameter_base<multilogic::blend>>
{
public:
    using SourceBase = pimpl::combined_parameter_base<multilogic::blend>;

    static constexpr int DefaultWidth = 256;
    static constexpr int DefaultHeight = 50;

    static juce::Component* createExtraComponentForObject (NodeBase& n, mothernode* object, vantor::PooledUIUpdater* updater);

    blend_editor (SourceBase* source, vantor::PooledUIUpdater* updater);
    ~blend_editor() override;

    void timerCallback() override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    juce::Rectangle<float> getTrackArea() const;
    juce::Rectangle<float> getDotArea() const;
    juce::String getValueText() const;

    double getShownAlpha() const noexcept { return alpha; }
    ModulationSourceBaseComponent& getDragHandle() noexcept { return dragHandle; }

private:
    ModulationSourceBaseComponent dragHandle;
    double alpha = 0.0, value1 = 0.0, value2 = 0.0;
};

//==============================================================================
class midi_cc_editor : public NodalisExtraComponent<mothernode>
{
public:
    using NodeType = midi_cc<parameter::dynamic_base_holder>;

    static constexpr int DefaultWidth = 256;
    static constexpr int DefaultHeight = 32;

    static juce::Component* createExtraComponentForObject (NodeBase& n, mothernode* object, vantor::PooledUIUpdater* updater);

    midi_cc_editor (NodeType* object, vantor::PooledUIUpdater* updater);
    ~midi_cc_editor() override;

    void timerCallback() override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    float getOutlineAlpha() const noexcept { return outlineAlpha; }
    double getShownValue() const noexcept { return lastValue; }
    bool hasCheckedMidiContext() const noexcept { return midiChecked; }
    ModulationSourceBaseComponent& getDragHandle() noexcept { return dragHandle; }

private:
    void checkMidiContext();

    float outlineAlpha = 0.5f;
    bool changed = false;
    double lastValue = 0.0;
    ModulationSourceBaseComponent dragHandle;
    bool midiChecked = false;
};

//==============================================================================
class sliderbank_editor : public NodalisExtraComponent<sliderbank<parameter::dynamic_list>>
{
public:
    using ObjectType = wrap::data<sliderbank<parameter::dynamic_list>, sliderbank_pack>;

    static constexpr int DefaultWidth = 256;
    static constexpr int DefaultHeight = 200;
    static constexpr int PackHeight = 130;

    static juce::Component* createExtraComponentForNode (NodeBase& n, void* data, vantor::PooledUIUpdater* updater);

    sliderbank_editor (ObjectType* object, vantor::PooledUIUpdater* updater);
    ~sliderbank_editor() override;

    void timerCallback() override {}
    void resized() override;

    juce::Component* getPackEditor() const noexcept { return packEditor.get(); }
    parameter::ui::dynamic_list_editor* getListEditor() const noexcept { return listEditor.get(); }

private:
    std::unique_ptr<juce::Component> packEditor;
    std::unique_ptr<parameter::ui::dynamic_list_editor> listEditor;
};

} // namespace control

//==============================================================================
class conversion_logic::dynamic::editor : public NodalisExtraComponent<mothernode>,
                                          public juce::ComboBox::Listener
{
public:
    using NodeType = control::converter<parameter::dynamic_base_holder, conversion_logic::dynamic>;

    static constexpr int DefaultWidth = 128;
    static constexpr int DefaultHeight = 82;

    struct RangePreset
    {
        double start, end, interval;
        std::optional<double> centre;
    };

    // The input range of a mode index (none outside the list).
    static std::optional<RangePreset> getRangePreset (int modeIndex);

    // The units of a mode index (both empty outside the list).
    static juce::String getInputUnit (int modeIndex);
    static juce::String getOutputUnit (int modeIndex);

    static juce::Component* createExtraComponentForObject (NodeBase& n, mothernode* object, vantor::PooledUIUpdater* updater);

    editor (NodeType* object, vantor::PooledUIUpdater* updater);
    ~editor() override;

    void timerCallback() override;
    void resized() override;
    void paint (juce::Graphics& g) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    // Sets the first parameter's range to the preset of the mode named
    // (nothing for a name outside the list, without a node component or
    // on a node without parameters).
    void applyRangePreset (const juce::String& modeName);

    // What paint writes (empty without the node object).
    juce::String getText() const;

    ComboBoxWithModeProperty& getModeBox() noexcept { return modeBox; }
    ModulationSourceBaseComponent& getDragHandle() noexcept { return dragHandle; }
    juce::Rectangle<float> getTextArea() const noexcept { return textArea; }

private:
    NodeBase* findNode() const;

    juce::Rectangle<float> textArea;
    ModulationSourceBaseComponent dragHandle;
    ComboBoxWithModeProperty modeBox;
    bool modesInitialised = false;
};

//==============================================================================
class file_analysers::dynamic::editor : public NodalisExtraComponent<file_analysers::dynamic>
{
public:
    using ObjectType = wrap::data<control::file_analyser<parameter::dynamic_base_holder, file_analysers::dynamic>,
                                  data::dynamic::audiofile>;

    static constexpr int DefaultWidth = 500;
    static constexpr int DefaultHeight = 128;

    static juce::Component* createExtraComponentForNode (NodeBase& n, void* data, vantor::PooledUIUpdater* updater);

    editor (NodeBase* n, ObjectType* object, vantor::PooledUIUpdater* updater);
    ~editor() override;

    void timerCallback() override {}
    void resized() override;

    ComboBoxWithModeProperty& getModeBox() noexcept { return modeBox; }
    juce::Component* getAudioFileEditor() const noexcept { return audioEditor.get(); }

private:
    ComboBoxWithModeProperty modeBox;
    std::unique_ptr<juce::Component> audioEditor;
};

} // namespace nodalis
