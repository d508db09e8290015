/*
 * Resolves a reference string to a mode, a canonical string, a file where there is one, and a hash
 * code. The parsing constructor runs parse, which tries the forms in a fixed order and returns at
 * the first that fits, and then hashes the string parse settled on. isValid and createInputStream
 * act on the mode found there. Only the constructor that takes a pool sets the owner that archive
 * items are streamed from; references that were parsed or rebuilt from a drag description have
 * none.
 */
#include "core/pools/PoolReference.h"

#include "core/compression/ValueTreeReader.h"
#include "core/files/ExpansionResolver.h"
#include "core/files/ResourceServices.h"
#include "core/pools/PoolBase.h"

namespace vantor
{

namespace
{

const juce::String& projectPrefix()
{
    static const juce::String p ("{PROJECT_FOLDER}");
    return p;
}

const juce::String& samplePrefix()
{
    static const juce::String p ("{SAMPLE_FOLDER}");
    return p;
}

const juce::String& audioFilesPrefix()
{
    static const juce::String p ("{AUDIO_FILES}");
    return p;
}

// folder/relativePath, or an empty file when there is no folder (an empty
// folder would otherwise resolve against the file-system root).
juce::File childOf (const juce::File& folder, const juce::String& relativePath)
{
    if (folder == juce::File())
        return {};

    // Joined as text: juce::File::getChildFile reads a reference that starts
    // with "~" as a user's home folder (or, of no user, as a path without a
    // start) and one that starts with "/" as the root.
    return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + relativePath);
}

// Empty when the info file cannot be read or has no Name, since an invalid tree answers with an
// empty property.
juce::String readExpansionNameFromInfoFile (const juce::File& expansionRoot)
{
    return ValueTreeReader::readXmlFile (expansionRoot.getChildFile ("expansion_info.xml"))["Name"].toString();
}

} // namespace

// The file type is set before the body because parse branches on it. The hash is taken after
// parse, as parse may rewrite the string; hashing the given text would split one resource into
// several pool entries.
PoolReference::PoolReference (ResourceServices* services, const juce::String& referenceString, FileHandlerBase::SubDirectories type)
    : fileType (type)
{
    parse (services, referenceString);
    hashCode = reference.hashCode64();
}

// The id is used exactly as given, without prefix handling, and no file is set.
PoolReference::PoolReference (PoolBase* owningPool, const juce::String& id, FileHandlerBase::SubDirectories type)
    : reference (id),
      mode (EmbeddedResource),
      hashCode (id.hashCode64()),
      pool (owningPool),
      fileType (type)
{
}

PoolReference::PoolReference (const juce::var& description)
{
    if (auto* obj = description.getDynamicObject())
    {
        // Taken from the description, not recomputed from the reference, so equality with the
        // dragged original depends on this field.
        hashCode = ValueTreeReader::toInt64 (obj->getProperty ("HashCode"), 0);
        const auto m = ValueTreeReader::toInt (obj->getProperty ("Mode"), Invalid);
        // Only 0 to 4 name a mode; 5 (numModes) or -1 becomes Invalid, so the cast never yields a
        // value outside the enum.
        mode = (m >= Invalid && m < numModes) ? (Mode) m : Invalid;
        reference = obj->getProperty ("Reference").toString();
        // A number that names no sub-folder names none.
        const auto t = ValueTreeReader::toInt (obj->getProperty ("Type"), 0);
        fileType = juce::isPositiveAndBelow (t, (int) FileHandlerBase::numSubDirectories) ? (FileHandlerBase::SubDirectories) t
                                                                                         : FileHandlerBase::numSubDirectories;
        file = FileHandlerBase::getFileForAbsolutePath (obj->getProperty ("File").toString());
    }
}

// Starts from the member defaults, so an empty string simply leaves an invalid reference. The
// order of the tests is part of the result: the rewriting for the current expansion must come
// first, because its output is then matched by the branches below.
void PoolReference::parse (ResourceServices* services, const juce::String& given)
{
    auto s = given;

    if (s.isEmpty())
        return;

    // Sample maps are always served from pool archives.
    if (fileType == FileHandlerBase::SampleMaps)
    {
        // Returns before the prefix rewriting, so the string is hashed as given even while an
        // expansion is current.
        mode = EmbeddedResource;
        reference = s;
        return;
    }

    auto* resolver = services != nullptr ? services->getExpansionResolver() : nullptr;
    auto* project = services != nullptr ? services->getProjectHandler() : nullptr;

    if (resolver != nullptr)
    {
        // While an expansion is current, project references point into it. With one named Strings,
        // "{PROJECT_FOLDER}a.png" becomes "{EXP::Strings}a.png" and is handled as a wildcard
        // below; a "{SAMPLE_FOLDER}" reference becomes a full path and is handled as an absolute
        // one.
        if (auto* current = resolver->getCurrentExpansion())
        {
            if (s.startsWith (projectPrefix()))
                s = s.replace (projectPrefix(), "{EXP::" + resolver->getExpansionName (*current) + "}");
            else if (s.startsWith (samplePrefix()))
                s = s.replace (samplePrefix(), current->getSubDirectory (FileHandlerBase::Samples).getFullPathName() + "/");
        }
    }

    if (fileType == FileHandlerBase::AudioFiles && s.startsWith (audioFilesPrefix()))
    {
        mode = AbsolutePath;
        // The prefix stays in the reference although the mode is AbsolutePath, so the hash does
        // not depend on where the project lies. Without a project the file stays empty and isValid
        // answers false.
        reference = s;

        if (project != nullptr)
            file = childOf (project->getSubDirectory (FileHandlerBase::AudioFiles), s.substring (audioFilesPrefix().length()));

        return;
    }

    if (FileHandlerBase::isAbsolutePathCrossPlatform (s))
    {
        file = FileHandlerBase::getFileForAbsolutePath (s);

        if (resolver != nullptr)
        {
            const auto expansionFolder = resolver->getExpansionFolder();

            // Tested before the project's sample folder, so a file inside the expansion folder
            // gets an expansion reference for whatever type is asked.
            if (resolver->isEnabled() && file != juce::File() && file.isAChildOf (expansionFolder))
            {
                mode = ExpansionPath;

                // Forward slashes make the reference, and so its hash, the same on Windows as
                // elsewhere. The first path part is the expansion's own folder.
                const auto rel = file.getRelativePathFrom (expansionFolder).replace ("\\", "/");
                const auto folderName = rel.upToFirstOccurrenceOf ("/", false, false);
                const auto expansionRoot = expansionFolder.getChildFile (folderName);

                juce::String name;
                // An expansion the resolver does not know still gets its name, read from the info
                // file in its folder.
                if (auto* e = resolver->getExpansionForRootFolder (expansionRoot))
                    name = resolver->getExpansionName (*e);
                else
                    name = readExpansionNameFromInfoFile (expansionRoot);

                const auto typeFolder = FileHandlerBase::getSubDirectoryName (fileType);
                const auto index = rel.indexOf (typeFolder);
                // Keeps what follows the type's folder name. If that name is "AudioFiles",
                // "Strings/AudioFiles/kick.wav" leaves "/kick.wav", with the separator still in
                // front.
                const auto rest = index >= 0 ? rel.substring (index + typeFolder.length()) : juce::String();

                reference = "{EXP::" + name + "}" + rest;
                return;
            }
        }

        if (fileType == FileHandlerBase::AudioFiles && project != nullptr && file != juce::File())
        {
            const auto sampleFolder = project->getSubDirectory (FileHandlerBase::Samples);

            if (sampleFolder != juce::File() && file.isAChildOf (sampleFolder))
            {
                mode = ProjectPath;
                // Gives a full path the same string as its short form: kick.wav in the sample
                // folder becomes "{SAMPLE_FOLDER}kick.wav", so with no current expansion both
                // spellings share one hash and one pool entry.
                reference = samplePrefix() + file.getRelativePathFrom (sampleFolder).replace ("\\", "/");
                return;
            }
        }

        mode = AbsolutePath;
        reference = s;
        return;
    }

    if (resolver != nullptr)
    {
        if (auto* e = resolver->getExpansionForWildcardReference (s))
        {
            reference = s;

            // For a non-zero expansion type the resource is an archive item and no file is set.
            // Samples are exempt and are resolved to a file in either case.
            if (resolver->getExpansionType (*e) != 0 && fileType != FileHandlerBase::Samples)
            {
                mode = EmbeddedResource;
                return;
            }

            mode = ExpansionPath;
            file = childOf (e->getSubDirectory (fileType), s.fromFirstOccurrenceOf ("}", false, false));
            return;
        }
    }

    if (s.startsWith (samplePrefix()) && fileType == FileHandlerBase::AudioFiles)
    {
        mode = ProjectPath;
        reference = s;

        // Slashes are unified for the file only; the reference keeps the spelling it was given.
        if (project != nullptr)
            file = childOf (project->getSubDirectory (FileHandlerBase::Samples), s.replace ("\\", "/").replace (samplePrefix(), ""));

        return;
    }

    if (s.startsWith (projectPrefix()))
    {
        reference = s;

        // The same prefix means two things: a file in the sample folder for samples, and an
        // archive item for the other types that get this far.
        if (fileType == FileHandlerBase::Samples)
        {
            mode = ProjectPath;

            if (project != nullptr)
                file = childOf (project->getSubDirectory (FileHandlerBase::Samples), s.replace ("\\", "/").replace (projectPrefix(), ""));
        }
        else
        {
            mode = EmbeddedResource;
        }

        return;
    }

    // A bare relative name or an unknown prefix.
    mode = Invalid;
    reference = {};
    file = juce::File();
}

// Looks at the disk only for AbsolutePath. An expansion or project reference counts as valid even
// if its file is missing, so callers must still expect a null stream.
bool PoolReference::isValid() const
{
    if (mode == AbsolutePath)
        return file.existsAsFile();

    return mode != Invalid;
}

juce::InputStream* PoolReference::createInputStream() const
{
    switch (mode)
    {
        case AbsolutePath:
        case ExpansionPath:
        case ProjectPath:
        {
            if (! file.existsAsFile())
                return nullptr;

            // Held by a unique_ptr until it is known to be open, so a stream that failed to open
            // is deleted here and the caller gets null.
            auto stream = std::make_unique<juce::FileInputStream> (file);
            return stream->openedOk() ? stream.release() : nullptr;
        }

        case EmbeddedResource:
            // The pool is fetched once and tested, as it may have been deleted since the reference
            // was made.
            if (auto* owner = pool.get(); owner != nullptr && owner->getDataProvider() != nullptr)
                return owner->getDataProvider()->createInputStream (reference);
            return nullptr;

        case Invalid:
        case numModes:
        default:
            return nullptr;
    }
}

// The var takes ownership of the object. The keys must match those the var constructor reads. The
// owning pool is not stored, so an archive reference rebuilt from this opens no stream.
juce::var PoolReference::createDragDescription() const
{
    auto* obj = new juce::DynamicObject();
    obj->setProperty ("HashCode", hashCode);
    obj->setProperty ("Mode", (int) mode);
    obj->setProperty ("Reference", reference);
    obj->setProperty ("Type", (int) fileType);
    obj->setProperty ("File", file.getFullPathName());
    return juce::var (obj);
}

} // namespace vantor
