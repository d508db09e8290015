#include "core/files/GlobalScriptCompileBroadcaster.h"
#include "ui/infrastructure/messaging/WeakListenerList.h"
#include "scripting/objects/LiteralIdentifier.h"

#include "ui/infrastructure/DeviceTypeNames.h"

namespace vantor
{

GlobalScriptCompileBroadcaster::GlobalScriptCompileBroadcaster() = default;

GlobalScriptCompileBroadcaster::~GlobalScriptCompileBroadcaster()
{
    externalScriptFiles.clear();
    firstListeners.clear();
    secondListeners.clear();
}

void GlobalScriptCompileBroadcaster::setScriptLookAndFeel (juce::ReferenceCountedObject* newLaf)
{
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> keep (newLaf);

    {
        const juce::SpinLock::ScopedLockType sl (scriptLafLock);
        std::swap (keep, currentScriptLaf);
    }
}

juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> GlobalScriptCompileBroadcaster::getScriptLookAndFeel() const
{
    const juce::SpinLock::ScopedLockType sl (scriptLafLock);
    return currentScriptLaf;
}

void GlobalScriptCompileBroadcaster::setSecondObject (juce::ReferenceCountedObject* newObject)
{
    if (secondObject.get() != newObject)
        secondObject = newObject;
}

//==============================================================================
ExternalScriptFile::Ptr GlobalScriptCompileBroadcaster::getExternalScriptFile (int index) const
{
    if (index < 0 || index >= externalScriptFiles.size())
        return nullptr;

    return externalScriptFiles[index];
}

ExternalScriptFile::Ptr GlobalScriptCompileBroadcaster::getExternalScriptFile (const juce::File& file)
{
    const auto path = file.getFullPathName();

    for (auto* f : externalScriptFiles)
        if (f->getFile().getFullPathName() == path)
            return f;

    ExternalScriptFile::Ptr newFile (new ExternalScriptFile (file));
    externalScriptFiles.add (newFile);
    return newFile;
}

void GlobalScriptCompileBroadcaster::clearExternalScriptFiles()
{
    externalScriptFiles.clear();
}

juce::Result GlobalScriptCompileBroadcaster::saveAllExternalFiles()
{
    juce::StringArray failed;

    for (auto* f : externalScriptFiles)
    {
        if (f->getResourceType() == ExternalScriptFile::ResourceType::EmbeddedInPlugin)
            continue;

        if (f->saveFile().failed())
            failed.add (f->getFile().getFullPathName());
    }

    if (failed.isEmpty())
        return juce::Result::ok();

    return juce::Result::fail ("Can't save " + failed.joinIntoString (", "));
}

//==============================================================================
juce::String GlobalScriptCompileBroadcaster::getEmbeddedExternalFile (const juce::String& name) const
{
    auto wanted = name;

    if (wanted.contains ("{DEVICE}"))
        wanted = wanted.replace ("{DEVICE}", getDeviceName (getCurrentDeviceType()));

    for (const auto& child : externalScriptCollection)
    {
        const auto fileName = child.getProperty (literalIdentifier ("FileName")).toString().replaceCharacter ('\\', '/');

        if (fileName == wanted)
            return child.getProperty (literalIdentifier ("Content")).toString();
    }

    return {};
}

//==============================================================================
void GlobalScriptCompileBroadcaster::addScriptCompileListener (GlobalScriptCompileListener* l, bool firstList)
{
    addWeakListenerOnce (firstList ? firstListeners : secondListeners, l);
}

void GlobalScriptCompileBroadcaster::removeScriptCompileListener (GlobalScriptCompileListener* l)
{
    removeWeakListener (firstListeners, l);
    removeWeakListener (secondListeners, l);
}

void GlobalScriptCompileBroadcaster::sendScriptCompileMessage (JavascriptProcessor* processor)
{
    if (! enableGlobalRecompile)
        return;

    // A listener may remove itself while it is told.
    for (auto* list : { &firstListeners, &secondListeners })
        callWeakListeners (*list, [processor] (GlobalScriptCompileListener& l) { l.onScriptCompiled (processor); });
}

} // namespace vantor
