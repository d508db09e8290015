#pragma once

// What the side-panel tests share: a full editor frame on the desktop (so
// that its panels count as showing) over a text, with its settings in a
// fresh file below the test home, and mouse events made by hand.

#include "editor/mcl/editor/FullEditor.h"

#include "tests/editor/mcl/document/DocumentTestSupport.h"
#include "tests/support/TestSupport.h"

#include <memory>

namespace mcl::test
{

inline juce::File freshPanelSettingsFile()
{
    const auto folder = vantor::test::testHome().getChildFile ("panel-settings").getNonexistentSibling();
    folder.createDirectory();
    return folder.getChildFile ("CodeEditorSettings.json");
}

struct ShownFrame
{
    // The frame's settings file holds the JSON text before the frame is made.
    ShownFrame (const juce::String& text, int width, int height, const juce::String& settingsJson = R"({"EnableMap": true})")
        : doc (text), settings (freshPanelSettingsFile())
    {
        settings.replaceWithText (settingsJson);
        frame = std::make_unique<FullEditor> (*doc.doc, settings);
        frame->editor.tokeniser = std::make_unique<juce::CPlusPlusCodeTokeniser>();
        frame->setSize (width, height);
        frame->addToDesktop (0);
        frame->setVisible (true);
    }

    ~ShownFrame()
    {
        if (frame != nullptr)
            frame->removeFromDesktop();
    }

    juce::var stored() const { return juce::JSON::parse (settings.loadFileAsString()); }

    EditedDocument doc;
    juce::File settings;
    std::unique_ptr<FullEditor> frame;
};

// A mouse event on a component at a position (left button unless mods say
// otherwise).
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p,
                                 int mods = juce::ModifierKeys::leftButtonModifier, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys (mods), 1.0f, 0.0f,
                             0.0f, 0.0f, 0.0f, &c, &c, now, p, now, 1, dragged);
}

} // namespace mcl::test
