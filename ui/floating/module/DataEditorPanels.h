#pragma once

// The module-bound panels that show one data object or one display of a
// module (all over PanelWithProcessorConnection):
//
// - ComplexDataEditorPanel: a data object of one kind (fixed at creation) of
//   a module with external data. Its module list holds every module of the
//   tree with at least one object of the kind; its index list names them by
//   kind and number from 1 ("Table1", "Table2" ...; the numbers alone for a
//   kind without a name); the content is the object's editor
//   (ComplexDataUIBase::createEditor) for an index within the module's
//   count, nothing otherwise.
// - TableEditorPanel ("TableEditor", tables) and SliderPackPanel
//   ("SliderPackEditor", slider packs).
// - PlotterPanel ("Plotter", module type "LFO"): a Plotter fed by the
//   connected modulator; the module list holds every time-variant modulation
//   (LFOs, envelopes, ...). The plotter takes the panel's colours (0x100
//   bgColour, 1 itemColour1, 2 itemColour2, 0x10 itemColour3, 3 textColour)
//   and font; a module that is no modulation gives an unconnected plotter.
//   Creation colours: transparent background, white text, items 0x88FFFFFF,
//   0x44FFFFFF and 0x00FFFFFF.
// - AhdsrEnvelope::Panel ("AHDSRGraph", module type "AHDSR"): the AhdsrGraph
//   of an AHDSR envelope's display buffer with colours 0 ... 3 from
//   bgColour and the three item colours (opaque when the background is),
//   drawn by a scripted look-and-feel when the controller holds a script
//   one. Creation colours: transparent background, items 0x1AFFFFFF,
//   0x80FFFFFF and 0x0DFFFFFF.
//
// The creation colours are set as current and default values, so that only
// colours changed afterwards reach the layout object.
//
// Threads: the message thread. The plotter is fed on the audio thread
// through Modulation::setPlotter, without locks or heap calls.

#include "modules/modulators/AhdsrEnvelope.h"
#include "ui/floating/module/PanelWithProcessorConnection.h"

namespace vantor
{

class ComplexDataEditorPanel : public PanelWithProcessorConnection
{
public:
    using DataType = ostrin::ExternalData::DataType;

    ComplexDataEditorPanel (FloatingTile* parent, DataType type);

    // The name of a kind in index lists: "Table", "SliderPack", "AudioFile",
    // "Filter", "DisplayBuffer", "ConstantLookup"; empty for any other.
    static juce::String getIndexListName (int dataTypeIndex);

    DataType getDataType() const noexcept { return dataType; }

    std::unique_ptr<juce::Component> createContentFor (int index) override;
    void listModules (juce::StringArray& moduleIds) override;
    void listIndexes (juce::StringArray& indexes) override;
    bool usesIndexList() const override { return true; }

private:
    const DataType dataType;
};

class TableEditorPanel : public ComplexDataEditorPanel
{
public:
    explicit TableEditorPanel (FloatingTile* parent) : ComplexDataEditorPanel (parent, DataType::Table) {}

    static juce::Identifier getPanelId() { return "TableEditor"; }
    juce::Identifier getTypeId() const override { return getPanelId(); }
};

class SliderPackPanel : public ComplexDataEditorPanel
{
public:
    explicit SliderPackPanel (FloatingTile* parent) : ComplexDataEditorPanel (parent, DataType::SliderPack) {}

    static juce::Identifier getPanelId() { return "SliderPackEditor"; }
    juce::Identifier getTypeId() const override { return getPanelId(); }
};

class PlotterPanel : public PanelWithProcessorConnection
{
public:
    explicit PlotterPanel (FloatingTile* parent);

    static juce::Identifier getPanelId() { return "Plotter"; }
    juce::Identifier getTypeId() const override { return getPanelId(); }
    juce::Identifier getModuleTypeId() const override;

    std::unique_ptr<juce::Component> createContentFor (int index) override;
    void listModules (juce::StringArray& moduleIds) override;
};

class AhdsrEnvelope::Panel : public PanelWithProcessorConnection
{
public:
    explicit Panel (FloatingTile* parent);

    static juce::Identifier getPanelId() { return "AHDSRGraph"; }
    juce::Identifier getTypeId() const override { return getPanelId(); }
    juce::Identifier getModuleTypeId() const override { return AhdsrEnvelope::getClassType(); }

    std::unique_ptr<juce::Component> createContentFor (int index) override;
    void listModules (juce::StringArray& moduleIds) override;
};

} // namespace vantor
