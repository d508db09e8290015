/*
 * Turns an SFZ reference into zones: parse takes the path out of the reference, sets up a loader
 * for that file, imports it as a sample-map tree and has convertSampleMap fill the zones. The
 * loader must exist before the conversion, which fetches the samples through it.
 */
#include "sampler/xyz/XYZSFZProvider.h"

#include "sampler/xyz/SfzImporter.h"

namespace vantor
{

//==============================================================================
XYZSFZProvider::SFZFileLoader::SFZFileLoader (MainController* m, const juce::File& f)
    : FileBasedDataProvider (m),
      sfzFile (f)
{
}

juce::String XYZSFZProvider::SFZFileLoader::getAbsolutePath (const juce::String& referenceString)
{
    if (referenceString.isEmpty())
        return {};

    // In /kits/a.sfz the name kick.wav becomes /kits/kick.wav; an absolute name is kept as it is.
    return sfzFile.getParentDirectory().getChildFile (referenceString).getFullPathName();
}

MultiChannelAudioBuffer::SampleReference::Ptr XYZSFZProvider::SFZFileLoader::loadFile (const juce::String& referenceString)
{
    const auto path = getAbsolutePath (referenceString);

    if (path.isEmpty())
        return createUnreadable (referenceString, referenceString);

    return loadAbsoluteFile (juce::File (path), referenceString);
}

//==============================================================================
XYZSFZProvider::XYZSFZProvider (MainController* mc)
    : XYZSampleMapProvider (mc)
{
}

XYZSFZProvider::~XYZSFZProvider()
{
    masterReference.clear();
}

bool XYZSFZProvider::parse (const juce::String& referenceString, juce::Array<XYZItem>& items)
{
    const auto prefix = getReferencePrefix (getId());
    const auto path = referenceString.contains (prefix) ? referenceString.fromFirstOccurrenceOf (prefix, false, false) : juce::String();

    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return false;

    const juce::File sfzFile (path);
    fileLoader = new SFZFileLoader (getMainController(), sfzFile);

    juce::ValueTree map;

    try
    {
        SfzImporter importer (sfzFile, nullptr);
        map = importer.createSampleMapTree();
        unsupportedOpcodes = importer.getUnsupportedOpcodes();
    }
    catch (const SfzImporter::SfzParsingError& e)
    {
        throw e.getErrorMessage();
    }

    // The last argument keeps the loader set above; with false, an ordinary map would get a
    // FileBasedDataProvider, which doesn't resolve names against the .sfz folder.
    convertSampleMap (*this, map, items, true);
    return true;
}

} // namespace vantor
