#pragma once

// The multi-sample provider of SFZ files: "{XYZ::SFZ}" followed by the full
// path of an .sfz file. The file is imported without a sampler (SfzImporter)
// and its tree converted into zones as the sample-map provider converts a
// map; relative sample names resolve against the .sfz file's folder,
// whatever the working folder.
//
// A reference without a path gives false and keeps the loader of the last
// file. An import error reaches the slot's caller as the text
// "line <n>: <message>"; a sample that cannot be read as "<file> can't be
// loaded". In both cases the slot keeps the zones it had.
//
// Threads: parse runs on the thread that loads the slot (loading or message
// thread).

#include "sampler/xyz/XYZSampleMapProvider.h"

namespace vantor
{

class XYZSFZProvider : public XYZSampleMapProvider
{
public:
    // Reads the samples an .sfz file names, relative to its folder.
    class SFZFileLoader : public FileBasedDataProvider
    {
    public:
        SFZFileLoader (MainController* mc, const juce::File& sfzFile);

        SampleReference::Ptr loadFile (const juce::String& referenceString) override;
        juce::String getAbsolutePath (const juce::String& referenceString) override;

        const juce::File& getSfzFile() const noexcept { return sfzFile; }

    private:
        const juce::File sfzFile;
    };

    // The slot editor: the map display and a drop target for one .sfz file
    // (sampler/xyz/XYZEditors.h).
    class Editor;

    explicit XYZSFZProvider (MainController* mc);
    ~XYZSFZProvider() override;

    ComplexDataUIBase::EditorBase* createEditor() override;

    static juce::Identifier getStaticId() { return "SFZ"; }
    juce::Identifier getId() const override { return getStaticId(); }

    bool parse (const juce::String& referenceString, juce::Array<XYZItem>& items) override;

    // "line <n>: <opcode> is not supported" for the last imported file.
    const juce::StringArray& getUnsupportedOpcodes() const noexcept { return unsupportedOpcodes; }

private:
    juce::StringArray unsupportedOpcodes;

    JUCE_DECLARE_WEAK_REFERENCEABLE (XYZSFZProvider)
};

} // namespace vantor
