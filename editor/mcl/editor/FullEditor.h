#pragma once

// FullEditor: the frame around one text editor, with an optional code map
// and fold map at its right edge that two icon buttons in its top-right
// corner switch ("goggles" for the code map, "toc" for the fold map), and
// the view settings of all three in one JSON file.
//
// Settings: "CodeEditorSettings.json" in the product's application-data
// folder, an object of the keys below. It is read at construction (at most
// maxSettingsFileBytes, through the checked reader: a file that is missing,
// damaged, nested too deeply, no object or no plain file counts as an empty
// object) and
// every value is taken through the checked conversions: "MapWidth" a whole
// number clamped to 0 ... 10,000 (150 when it is no number), the flags
// booleans (anything else takes the default). `saveSetting` finds the frame
// above a component, writes the file again with the one key changed (whole
// or not at all; a failed write is not reported) and applies the value.
//
// Layout: the editor fills the frame left of the shown panels; the code map
// takes min(width, mapWidth) at the right, the fold map its best width left
// of it, both below the top 32 pixels. The fold map opened by the
// "show_fold_map" key command lies over the editor until the next layout.
// Clicking one button switches the other panel off.
//
// Threads: message thread only.

#include "editor/mcl/editor/TextEditor.h"
#include "editor/mcl/panels/CodeMap.h"
#include "editor/mcl/panels/FoldMap.h"
#include "ui/lookandfeel/PathFactory.h"
#include "ui/lookandfeel/VantorShapeButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mcl
{

class FullEditor : public juce::Component,
                   public juce::Button::Listener,
                   public vantor::PathFactory
{
public:
    // The setting keys of the file.
    struct Settings
    {
        static inline const juce::Identifier MapWidth { "MapWidth" };
        static inline const juce::Identifier EnableHover { "EnableHover" };
        static inline const juce::Identifier AutoAutocomplete { "AutoAutocomplete" };
        static inline const juce::Identifier ShowStickyLines { "ShowStickyLines" };
        static inline const juce::Identifier LineBreaks { "LineBreaks" };
        static inline const juce::Identifier EnableMap { "EnableMap" };
    };

    static constexpr int defaultMapWidth = 150;
    static constexpr int maxMapWidth = 10000;
    // A longer settings file counts as an empty object.
    static constexpr juce::int64 maxSettingsFileBytes = 1 << 20;

    // The settings file: "CodeEditorSettings.json" in the product's
    // application-data folder (created when missing).
    static juce::File getDefaultSettingsFile();

    // Reads the settings from the file and applies them.
    explicit FullEditor (TextDocument& doc, const juce::File& settings = getDefaultSettingsFile());
    ~FullEditor() override;

    // Stores the value in the settings file of the frame above origin (its
    // parent, that one's parent and so on) and applies it there; nothing
    // without such a frame.
    static void saveSetting (juce::Component& origin, const juce::Identifier& key, const juce::var& value);

    // The frame above the component (from its parent up), or null.
    static FullEditor* findFrame (juce::Component& c);

    // The key command that opens the fold map over the editor.
    static inline const juce::Identifier showFoldMapCommand { "show_fold_map" };
    static juce::KeyPress getDefaultFoldMapKey();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* b) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void parentHierarchyChanged() override;

    juce::Path createPath (const juce::String& id) const override;

    int getMapWidth() const noexcept { return mapWidth; }
    bool isFoldMapOverlay() const noexcept { return foldMapOverlay; }
    const juce::File& getSettingsFile() const noexcept { return settingsFile; }

    TextEditor editor;

private:
    // The value of a setting through the checked conversions, applied.
    void applySetting (const juce::Identifier& key, const juce::var& value);
    // The file's object, or a new empty one.
    juce::var readSettings() const;

    int mapWidth = defaultMapWidth;
    bool foldMapOverlay = false;

public:
    vantor::VantorShapeButton mapButton;
    vantor::VantorShapeButton foldMapButton;
    CodeMap codeMap;
    FoldMap foldMap;

private:
    juce::File settingsFile;

    JUCE_DECLARE_NON_COPYABLE (FullEditor)
};

} // namespace mcl
