#pragma once

// The typed factories of the module chains, each listing the types of one
// list of ModuleTypeLists in its order:
//
//   VoiceStartModulatorFactoryType    voice-start modulators (9)
//   TimeVariantModulatorFactoryType   time-variant modulators (7)
//   EnvelopeModulatorFactoryType      envelope modulators (8)
//   ModulatorChainFactoryType         the three above concatenated (24); it
//                                     creates through the sub-factory that
//                                     knows the type, with that one's index
//   HardcodedScriptFactoryType        the built-in MIDI scripts, created with
//                                     the indexes 4 to 11
//   MidiProcessorFactoryType          its own four MIDI processors followed
//                                     by the built-in scripts (12)
//   ModulatorSynthChainFactoryType    sound generators (13)
//   EffectProcessorChainFactoryType   effects (25)
//
// Every module is created for the owner's main controller with the id given
// and, where its kind needs them, the factory's voice count and modulation
// mode. A listed type whose module this build does not have yet creates
// nothing; the factory's creation result names the type and the console is
// told.
//
// Threads: as FactoryType.

#include "core/tree/chains/FactoryType.h"
#include "core/tree/chains/ModuleTypeLists.h"

namespace vantor
{

// A factory over one list of ModuleTypeLists.
class ListedFactoryType : public FactoryType
{
public:
    ListedFactoryType (ModuleTypeLists::List list, Processor* owner, int numVoices, int modulationMode, int firstIndex = 0);

    // The module at that position of the list (firstIndex counts as 0).
    Processor* createProcessor (int typeIndex, const juce::String& id) override;

    const juce::Array<TypeEntry>& getTypeList() const override { return typeList; }

    int getNumVoices() const noexcept { return numVoices; }
    int getModulationMode() const noexcept { return modulationMode; }

protected:
    const ModuleTypeLists::List list;
    const int numVoices, modulationMode, firstIndex;
    juce::Array<TypeEntry> typeList;
};

class VoiceStartModulatorFactoryType : public ListedFactoryType
{
public:
    VoiceStartModulatorFactoryType (int numVoices, int modulationMode, Processor* owner);
};

class TimeVariantModulatorFactoryType : public ListedFactoryType
{
public:
    TimeVariantModulatorFactoryType (int modulationMode, Processor* owner);
};

class EnvelopeModulatorFactoryType : public ListedFactoryType
{
public:
    EnvelopeModulatorFactoryType (int numVoices, int modulationMode, Processor* owner);
};

class ModulatorChainFactoryType : public FactoryType
{
public:
    ModulatorChainFactoryType (int numVoices, int modulationMode, Processor* owner);
    ~ModulatorChainFactoryType() override;

    // Three sub-menus "VoiceStart", "TimeVariant" and "Envelopes", numbered
    // one after the other from startIndex.
    int fillTypeMenu (juce::PopupMenu& menu, int startIndex = 0) override;

    Processor* createProcessor (int typeIndex, const juce::String& id) override;

    // Sets it here (as the base does) and, without ownership, on the three
    // sub-factories.
    void setConstrainer (Constrainer* newConstrainer, bool own = true) override;

    const juce::Array<TypeEntry>& getTypeList() const override { return typeList; }

private:
    std::unique_ptr<VoiceStartModulatorFactoryType> voiceStartFactory;
    std::unique_ptr<TimeVariantModulatorFactoryType> timeVariantFactory;
    std::unique_ptr<EnvelopeModulatorFactoryType> envelopeFactory;
    juce::Array<TypeEntry> typeList;
};

class HardcodedScriptFactoryType : public ListedFactoryType
{
public:
    explicit HardcodedScriptFactoryType (Processor* owner);

    // The module of indexes 4 to 11 (null for others), made for the
    // generator that owns the chain and given it as its owner synth.
    Processor* createProcessor (int typeIndex, const juce::String& id) override;

    // The first type's index: the built-in scripts follow the MIDI processor
    // factory's own four types.
    static constexpr int firstTypeIndex = 4;
};

class MidiProcessorFactoryType : public FactoryType
{
public:
    explicit MidiProcessorFactoryType (Processor* owner);
    ~MidiProcessorFactoryType() override;

    // The first four allowed types as items startIndex + 0 to 3, then a
    // sub-menu "Hardcoded Scripts" numbered from startIndex + 4.
    int fillTypeMenu (juce::PopupMenu& menu, int startIndex = 0) override;

    // Indexes 0 to 3 are its own types; higher ones go unchanged to the
    // built-in script factory.
    Processor* createProcessor (int typeIndex, const juce::String& id) override;

    const juce::Array<TypeEntry>& getTypeList() const override { return typeList; }

private:
    std::unique_ptr<ListedFactoryType> ownTypes;
    std::unique_ptr<HardcodedScriptFactoryType> hardcodedScripts;
    juce::Array<TypeEntry> typeList;
};

class ModulatorSynthChainFactoryType : public ListedFactoryType
{
public:
    ModulatorSynthChainFactoryType (int numVoices, Processor* owner);
};

class EffectProcessorChainFactoryType : public ListedFactoryType
{
public:
    EffectProcessorChainFactoryType (int numVoices, Processor* owner);
};

} // namespace vantor
