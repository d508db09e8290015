#pragma once

// TopLevelWindowWithKeyMappings: the base of a top-level window that keeps
// named keyboard shortcuts (command i + 1 for shortcut identifier i), and
// the lookups components make through the window above them. No window of
// this product derives from it, so every lookup falls back: no match and an
// empty key press.
//
// CopyPasteTarget: a component taking part in copy and paste. No
// copy-and-paste handler is installed in this product, so grabbing the
// focus does nothing and targets are never selected; paintOutline draws
// only for a selected target.
//
// Threads: message thread.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vantor
{

class TopLevelWindowWithKeyMappings
{
public:
    TopLevelWindowWithKeyMappings();
    virtual ~TopLevelWindowWithKeyMappings();

    virtual void setInitialised() { initialised = true; }

    // The file that stores the map.
    virtual juce::File getKeyPressSettingFile() const = 0;

    // The component itself or its first ancestor that is such a window.
    static TopLevelWindowWithKeyMappings* getFromComponent (juce::Component* c);

    // Whether the key press is mapped to the shortcut in the window found
    // from the component.
    static bool matches (juce::Component* c, const juce::KeyPress& k, const juce::Identifier& shortcutId);

    // The first key press of the shortcut, or an empty one.
    static juce::KeyPress getFirstKeyPress (juce::Component* c, const juce::Identifier& shortcutId);

    // Empty text: an empty key press; "$name": the first key press of that
    // shortcut; any other text: the key-press description parsed.
    static juce::KeyPress getKeyPressFromString (juce::Component* c, const juce::String& text);

    // Writes the map as XML (UTF-8, line feeds only) over the setting file,
    // whole or not at all, trying up to 5 times 50 ms apart; true when it
    // was written.
    bool saveKeyPressMap();

    bool isInitialised() const noexcept { return initialised; }
    bool wasMapWritten() const noexcept { return mapWritten; }

    // A shortcut with its default key presses: the window adds its own,
    // components inside it (the code editor) theirs when they find it. An
    // id added before keeps its keys (adding again does nothing).
    void addShortcut (const juce::Identifier& shortcutId, const juce::String& description,
                      const juce::Array<juce::KeyPress>& defaultKeys);

private:
    int getCommandFor (const juce::Identifier& shortcutId) const;

    juce::Array<juce::Identifier> shortcutIds;
    std::unique_ptr<juce::ApplicationCommandManager> commandManager;
    std::unique_ptr<juce::KeyPressMappingSet> keyMap;
    bool mapWritten = false;
    bool initialised = false;

    JUCE_DECLARE_NON_COPYABLE (TopLevelWindowWithKeyMappings)
};

//==============================================================================
class CopyPasteTarget
{
public:
    virtual ~CopyPasteTarget();

    // A display name such as "Table Data".
    virtual juce::String getObjectTypeName() = 0;
    virtual void copyAction() = 0;
    virtual void pasteAction() = 0;

    // A 1-pixel outline in the engine's green at 30 % around the component
    // while the target is selected.
    void paintOutline (juce::Graphics& g);

    // Hands the target to the copy-and-paste handler of its component (none
    // exists here: nothing happens).
    void grabCopyAndPasteFocus();

    bool isSelected() const noexcept { return selected; }

private:
    bool selected = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CopyPasteTarget)
};

} // namespace vantor
