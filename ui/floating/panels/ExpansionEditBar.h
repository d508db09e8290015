#pragma once

// Working on expansions (libraries) in a product's interface.
//
// - ExpansionPathFactory ("Expansion Pack"): the icons "filebased", "new",
//   "open", "rebuild", "undo" and "redo". A name is normalised as a markdown
//   link id ("New" asks for "new"); an unknown one gives an empty path.
// - ExpansionEditBar ("ExpansionEditBar", 28 pixels high): "New" makes a
//   folder chosen below the expansion folder a new expansion; the selector
//   ("No expansion", id 4096, then one entry per named expansion, id = its
//   position in the handler's list + 1) makes an expansion current and
//   follows the handler's current expansion without sending a change back
//   (a notification on another thread reaches it on the message thread);
//   "Edit" and "Rebuild" open the two popups in the root tile.
// - ExpansionPopupBase: a popup whose page is a markdown text below a
//   control area, drawn by its markdown renderer (the popup is the target
//   of the components the page's elements make). When an expansion is
//   loaded, the popup
//   closes itself through a call posted to the message thread that finds it
//   through a weak reference.
// - ExpansionEditPopup: the current expansion's information properties (a
//   file-based one) and a table of its content: per type the item count and
//   the size in megabytes.
// - ExpansionHandlerPopup: the handler's state: the loaded expansions (the
//   current one in bold), the allowed types and the errors of the ones that
//   failed.
//
// Threads: the message thread.

#include "core/files/ExpansionHandler.h"
#include "docs/display/MarkdownRenderer.h"
#include "frontend/controller/ControlledObject.h"
#include "ui/floating/tiles/FloatingTileContent.h"
#include "ui/lookandfeel/BlackTextButtonLookAndFeel.h"
#include "ui/lookandfeel/PathFactory.h"
#include "ui/lookandfeel/VantorShapeButton.h"

#include <memory>

namespace vantor
{

class Expansion;

class ExpansionPathFactory : public PathFactory
{
public:
    juce::String getId() const override { return "Expansion Pack"; }
    juce::Path createPath (const juce::String& name) const override;

    // The icon ids in table order.
    static juce::StringArray getIconIds();
};

class ExpansionEditBar : public FloatingTileContent,
                         public juce::Component,
                         public juce::Button::Listener,
                         public ExpansionHandler::Listener,
                         public juce::ComboBox::Listener
{
public:
    static constexpr int noExpansionId = 4096;

    explicit ExpansionEditBar (FloatingTile* parent);
    ~ExpansionEditBar() override;

    static juce::Identifier getPanelId();
    juce::Identifier getTypeId() const override { return getPanelId(); }
    int getFixedHeight() const override { return 28; }

    void refreshExpansionList();

    juce::ComboBox& getSelector() noexcept { return *selector; }
    juce::Button& getButton (const juce::String& name) const;

    void expansionListChanged (Expansion*) override;
    void currentExpansionChanged (Expansion* current) override;

    void buttonClicked (juce::Button* b) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    ExpansionHandler* getHandler() const;
    void showPopup (std::unique_ptr<juce::Component> popup, juce::Button& attached);
    void showCurrentExpansion();
    void selectExpansion (Expansion* current);

    // Made on the message thread, copied by notifications from other threads.
    juce::Component::SafePointer<ExpansionEditBar> safeThis;

    std::unique_ptr<ExpansionPathFactory> factory;
    juce::OwnedArray<VantorShapeButton> buttons;
    std::unique_ptr<juce::ComboBox> selector;
};

class ExpansionPopupBase : public juce::Component,
                           public ControlledObject,
                           public ExpansionHandler::Listener
{
public:
    explicit ExpansionPopupBase (MainController* mc);
    ~ExpansionPopupBase() override;

    virtual void refresh() = 0;

    // Sets the page's text and sizes the popup for it: (width, top height +
    // text height + 20), keeping its position.
    void setContent (const juce::String& markdownText, int width, int topHeight);

    const juce::String& getMarkdownText() const noexcept { return markdownText; }
    MarkdownRenderer& getRenderer() noexcept { return renderer; }
    int getTopHeight() const noexcept { return topHeight; }

    void currentExpansionChanged (Expansion* current) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

protected:
    juce::Rectangle<int> getTextArea() const;

    ExpansionPathFactory factory;
    BlackTextButtonLookAndFeel buttonLookAndFeel;
    int topHeight = 0;

private:
    juce::String markdownText;
    MarkdownRenderer renderer { "" };

    // Made on the message thread, copied by notifications from other threads.
    juce::WeakReference<ExpansionPopupBase> selfReference;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ExpansionPopupBase)
};

class ExpansionEditPopup : public ExpansionPopupBase
{
public:
    explicit ExpansionEditPopup (MainController* mc);
    ~ExpansionEditPopup() override;

    // The content table of an expansion (see the header comment).
    static juce::String createContentTable (Expansion& e);

    void refresh() override;

    juce::PropertyPanel& getPropertyPanel() noexcept { return propertyPanel; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::LookAndFeel_V4 propertyLookAndFeel;
    juce::PropertyPanel propertyPanel;
    int expansionType = -1;
};

class ExpansionHandlerPopup : public ExpansionPopupBase
{
public:
    explicit ExpansionHandlerPopup (MainController* mc);
    ~ExpansionHandlerPopup() override;

    // The handler's page (see the header comment).
    static juce::String createHandlerPage (ExpansionHandler& handler);

    void refresh() override;

    juce::TextButton& getRefreshButton() noexcept { return refreshButton; }

    void resized() override;

private:
    juce::TextButton refreshButton { "Refresh expansions" };
};

} // namespace vantor
