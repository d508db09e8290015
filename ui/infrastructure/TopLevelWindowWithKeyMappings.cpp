/*
 * Numbers shortcuts by registration order and keeps their keys in a JUCE key mapping set under
 * those numbers. The static lookups climb from a component to the nearest enclosing window of this
 * type and ask its map, so different windows can answer differently. Saving writes the map as XML
 * to the window's settings file.
 */
#include "ui/infrastructure/TopLevelWindowWithKeyMappings.h"

#include "core/files/CheckedFileWrite.h"

namespace vantor
{

TopLevelWindowWithKeyMappings::TopLevelWindowWithKeyMappings()
    : commandManager (std::make_unique<juce::ApplicationCommandManager>()),
      keyMap (std::make_unique<juce::KeyPressMappingSet> (*commandManager))
{
}

TopLevelWindowWithKeyMappings::~TopLevelWindowWithKeyMappings()
{
    // The mapping set holds a reference to the command manager, so it goes first.
    keyMap.reset();
    commandManager.reset();
    shortcutIds.clear();
}

void TopLevelWindowWithKeyMappings::addShortcut (const juce::Identifier& shortcutId, const juce::String& description,
                                                 const juce::Array<juce::KeyPress>& defaultKeys)
{
    // The first registration wins: repeating an id changes neither its description nor its keys.
    if (! shortcutId.isValid() || shortcutIds.contains (shortcutId))
        return;

    shortcutIds.add (shortcutId);
    // The size after adding is the command number, so the first shortcut gets 1 and 0 stays free
    // for "unknown". getCommandFor relies on this order.
    const auto command = shortcutIds.size();

    juce::ApplicationCommandInfo info (command);
    info.setInfo (shortcutId.toString(), description, "Shortcuts", 0);

    // Must precede addKeyPress, which accepts keys only for a command the manager knows.
    commandManager->registerCommand (info);

    for (const auto& k : defaultKeys)
        keyMap->addKeyPress (command, k);
}

int TopLevelWindowWithKeyMappings::getCommandFor (const juce::Identifier& shortcutId) const
{
    const auto index = shortcutIds.indexOf (shortcutId);
    return index == -1 ? 0 : index + 1;
}

TopLevelWindowWithKeyMappings* TopLevelWindowWithKeyMappings::getFromComponent (juce::Component* c)
{
    for (; c != nullptr; c = c->getParentComponent())
        if (auto* w = dynamic_cast<TopLevelWindowWithKeyMappings*> (c))
            return w;

    return nullptr;
}

bool TopLevelWindowWithKeyMappings::matches (juce::Component* c, const juce::KeyPress& k, const juce::Identifier& shortcutId)
{
    auto* w = getFromComponent (c);
    const auto command = w != nullptr ? w->getCommandFor (shortcutId) : 0;
    // A non-zero command implies a window was found, so w is not dereferenced when null.
    return command != 0 && w->keyMap->getKeyPressesAssignedToCommand (command).contains (k);
}

juce::KeyPress TopLevelWindowWithKeyMappings::getFirstKeyPress (juce::Component* c, const juce::Identifier& shortcutId)
{
    auto* w = getFromComponent (c);
    const auto command = w != nullptr ? w->getCommandFor (shortcutId) : 0;

    if (command == 0)
        return {};

    const auto keys = w->keyMap->getKeyPressesAssignedToCommand (command);
    return keys.isEmpty() ? juce::KeyPress() : keys.getFirst();
}

juce::KeyPress TopLevelWindowWithKeyMappings::getKeyPressFromString (juce::Component* c, const juce::String& text)
{
    if (text.isEmpty())
        return {};

    if (text.startsWithChar ('$'))
    {
        const auto name = text.substring (1);
        // A lone "$" leaves an empty name, which is no valid identifier and gives an empty key
        // press.
        return juce::Identifier::isValidIdentifier (name) ? getFirstKeyPress (c, juce::Identifier (name)) : juce::KeyPress();
    }

    return juce::KeyPress::createFromDescription (text);
}

bool TopLevelWindowWithKeyMappings::saveKeyPressMap()
{
    // With false the XML holds the full set of mappings, not just differences from the defaults.
    const auto xml = keyMap->createXml (false);

    if (xml == nullptr)
        return false;

    const auto text = xml->toString().removeCharacters ("\r");
    const auto target = getKeyPressSettingFile();

    // Five attempts with four pauses: a failing save blocks the caller for at least 200 ms.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        if (attempt > 0)
            juce::Thread::sleep (50);

        if (CheckedFileWrite::replaceWithText (target, text))
        {
            mapWritten = true;
            return true;
        }
    }

    return false;
}

//==============================================================================
CopyPasteTarget::~CopyPasteTarget()
{
    masterReference.clear();
}

void CopyPasteTarget::paintOutline (juce::Graphics& g)
{
    // Only a target that is also a component has bounds to outline.
    auto* c = dynamic_cast<juce::Component*> (this);

    if (! selected || c == nullptr)
        return;

    g.setColour (juce::Colour (0x4c90ffb1));
    g.drawRect (c->getLocalBounds(), 1);
}

void CopyPasteTarget::grabCopyAndPasteFocus()
{
    // No copy-and-paste handler exists for any component: the target stays
    // unselected.
}

} // namespace vantor
