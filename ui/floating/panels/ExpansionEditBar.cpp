#include "ui/floating/panels/ExpansionEditBar.h"

#include "core/files/Expansion.h"
#include "core/pools/PoolBase.h"
#include "core/pools/PoolCollection.h"
#include "docs/MarkdownLink.h"
#include "frontend/controller/MainController.h"
#include "platform/dialogs/DialogSeam.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/floating/tiles/FloatingTilePopup.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

namespace vantor
{

namespace
{
    // The icons on a 24 x 24 grid, strokes as filled outlines.
    juce::Path outline (const juce::Path& p) { return PathHelpers::strokedOutline (p, 2.0f); }

    juce::Path polyline (std::initializer_list<juce::Point<float>> points, bool closed = false)
    {
        return outline (PathHelpers::joinPoints (points, closed));
    }

    juce::Path createIcon (int index)
    {
        juce::Path p;

        switch (index)
        {
            case 0: // filebased: a page with a folded corner
                p = polyline ({ { 5, 2 }, { 14, 2 }, { 19, 7 }, { 19, 22 }, { 5, 22 } }, true);
                p.addPath (polyline ({ { 14, 2 }, { 14, 7 }, { 19, 7 } }));
                break;
            case 1: // new: a folder with a plus
                p = polyline ({ { 2, 5 }, { 9, 5 }, { 11, 8 }, { 22, 8 }, { 22, 20 }, { 2, 20 } }, true);
                p.addPath (polyline ({ { 12, 11 }, { 12, 17 } }));
                p.addPath (polyline ({ { 9, 14 }, { 15, 14 } }));
                break;
            case 2: // open: an open folder
                p = polyline ({ { 2, 5 }, { 9, 5 }, { 11, 8 }, { 20, 8 }, { 20, 11 } });
                p.addPath (polyline ({ { 2, 5 }, { 2, 20 }, { 19, 20 }, { 23, 11 }, { 6, 11 }, { 2, 20 } }));
                break;
            case 3: // rebuild: a circular arrow
            {
                juce::Path arc;
                arc.addCentredArc (12, 12, 8, 8, 0.0f, 0.5f, 5.5f, true);
                p = outline (arc);
                p.addPath (polyline ({ { 14, 2 }, { 17.5f, 5.5f }, { 14, 9 } }));
                break;
            }
            case 4: // undo
                p = polyline ({ { 8, 5 }, { 3, 10 }, { 8, 15 } });
                p.addPath (polyline ({ { 3, 10 }, { 15, 10 }, { 21, 16 }, { 21, 20 } }));
                break;
            case 5: // redo
                p = polyline ({ { 16, 5 }, { 21, 10 }, { 16, 15 } });
                p.addPath (polyline ({ { 21, 10 }, { 9, 10 }, { 3, 16 }, { 3, 20 } }));
                break;
            default:
                break;
        }

        return p;
    }

    juce::String rowFor (const juce::String& folderName, int count, juce::int64 bytes)
    {
        const auto megabytes = (double) bytes / 1024.0 / 1024.0;
        return "| **" + folderName + "** | " + juce::String (count) + " | `" + juce::String (megabytes, 1) + " MB` |\n";
    }
}

//==============================================================================
juce::StringArray ExpansionPathFactory::getIconIds()
{
    return { "filebased", "new", "open", "rebuild", "undo", "redo" };
}

juce::Path ExpansionPathFactory::createPath (const juce::String& name) const
{
    const auto id = name.startsWith ("http") ? name : MarkdownLink::Helpers::getSanitizedName (name);
    const auto icons = getIconIds();
    juce::Path path;

    for (int i = 0; i < icons.size(); ++i)
    {
        ids.addIfNotAlreadyThere (icons[i]);

        if (icons[i] == id)
            path = createIcon (i);
    }

    return path;
}

//==============================================================================
ExpansionEditBar::ExpansionEditBar (FloatingTile* parent)
    : FloatingTileContent (parent)
{
    safeThis = this;
    factory = std::make_unique<ExpansionPathFactory>();

    const std::pair<const char*, const char*> buttonTexts[] = { { "New", "Create a new expansion pack folder" },
                                                                { "Edit", "Edit the current expansion" },
                                                                { "Rebuild", "Refresh the expansion pack data" } };

    for (const auto& [name, tooltip] : buttonTexts)
    {
        // The set has no "edit" icon: the never toggled "Edit" shows the
        // page of "filebased" as its off shape.
        const juce::String offShape (juce::String (name) == "Edit" ? "filebased" : "");
        auto* b = buttons.add (new VantorShapeButton (name, this, *factory, offShape));
        b->setTooltip (tooltip);
        addChildComponent (b);
    }

    selector = std::make_unique<juce::ComboBox> ("Expansion Selector");
    selector->addListener (this);
    selector->setTextWhenNothingSelected ("Select Expansion");
    selector->setTextWhenNoChoicesAvailable ("No Expansions available");
    addAndMakeVisible (*selector);

    if (auto* mc = getMainController())
        selector->setLookAndFeel (&mc->getGlobalLookAndFeel());

    GlobalVantorLookAndFeel::setDefaultColours (*selector);

    refreshExpansionList();

    if (auto* handler = getHandler())
        handler->addListener (this);

    for (auto* b : buttons)
        b->setVisible (true);
}

ExpansionEditBar::~ExpansionEditBar()
{
    if (auto* handler = getHandler())
        handler->removeListener (this);

    selector->setLookAndFeel (nullptr);
    selector = nullptr;
    buttons.clear();
    factory = nullptr;
}

juce::Identifier ExpansionEditBar::getPanelId()
{
    static const juce::Identifier id ("ExpansionEditBar");
    return id;
}

ExpansionHandler* ExpansionEditBar::getHandler() const
{
    auto* mc = getMainController();
    return mc != nullptr ? &mc->getExpansionHandler() : nullptr;
}

juce::Button& ExpansionEditBar::getButton (const juce::String& name) const
{
    for (auto* b : buttons)
        if (b->getName() == name)
            return *b;

    jassertfalse;
    return *buttons.getFirst();
}

void ExpansionEditBar::refreshExpansionList()
{
    selector->clear (juce::dontSendNotification);
    selector->addItem ("No expansion", noExpansionId);

    auto* handler = getHandler();

    if (handler == nullptr)
        return;

    const auto names = handler->getExpansionNames();

    if (const auto* list = names.getArray())
        for (int i = 0; i < list->size(); ++i)
            if (const auto name = list->getReference (i).toString(); name.isNotEmpty())
                selector->addItem (name, i + 1);
}

void ExpansionEditBar::expansionListChanged (Expansion*)
{
    // A change delivered at once on another thread (a host restoring its
    // state there) reaches the bar on the message thread.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        juce::MessageManager::callAsync ([safe = safeThis]
        {
            if (auto* b = safe.getComponent())
                b->refreshExpansionList();
        });
        return;
    }

    refreshExpansionList();
}

void ExpansionEditBar::currentExpansionChanged (Expansion* current)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        juce::MessageManager::callAsync ([safe = safeThis]
        {
            if (auto* b = safe.getComponent())
                b->showCurrentExpansion();
        });
        return;
    }

    selectExpansion (current);
}

void ExpansionEditBar::showCurrentExpansion()
{
    if (auto* handler = getHandler())
        selectExpansion (handler->getCurrentExpansion());
}

void ExpansionEditBar::selectExpansion (Expansion* current)
{
    const auto text = current != nullptr ? current->getName() : juce::String ("No expansion");

    for (int i = 0; i < selector->getNumItems(); ++i)
        if (selector->getItemText (i) == text)
            selector->setSelectedItemIndex (i, juce::dontSendNotification);
}

void ExpansionEditBar::comboBoxChanged (juce::ComboBox* box)
{
    auto* handler = getHandler();

    if (handler == nullptr || box != selector.get())
        return;

    const auto text = box->getText();
    handler->setCurrentExpansionByName (text == "No expansion" ? juce::String() : text);
}

void ExpansionEditBar::buttonClicked (juce::Button* b)
{
    auto* handler = getHandler();

    if (handler == nullptr)
        return;

    if (b == &getButton ("New"))
    {
        const auto chosen = platform::DialogSeam::chooseFiles ("Create new Expansion", handler->getExpansionFolder(), "*",
                                                               juce::FileBrowserComponent::openMode
                                                                   | juce::FileBrowserComponent::canSelectDirectories);

        if (chosen.size() != 1)
            return;

        handler->createNewExpansion (chosen.getFirst());
        refreshExpansionList();
    }
    else if (b == &getButton ("Edit"))
    {
        auto popup = std::make_unique<ExpansionEditPopup> (getMainController());
        popup->refresh();
        showPopup (std::move (popup), *b);
    }
    else if (b == &getButton ("Rebuild"))
    {
        auto popup = std::make_unique<ExpansionHandlerPopup> (getMainController());
        popup->refresh();
        showPopup (std::move (popup), *b);
    }
}

void ExpansionEditBar::showPopup (std::unique_ptr<juce::Component> popup, juce::Button& attached)
{
    auto* tile = getParentShell();
    auto* root = tile != nullptr ? tile->getRootFloatingTile() : nullptr;

    if (root == nullptr)
        return;

    const auto point = attached.getBounds().getCentre().translated (0, 20);
    root->showComponentInRootPopup (std::move (popup), this, point);
}

void ExpansionEditBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff333333));
}

void ExpansionEditBar::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto buttonHeight = juce::jmax (0, h - 6);

    auto& newButton = getButton ("New");
    newButton.setBounds (3, 3, juce::jmax (0, juce::jmin (w - 6, h)), buttonHeight);

    auto right = w - 3;

    for (auto* name : { "Edit", "Rebuild" })
    {
        const auto width = juce::jmax (0, juce::jmin (right - newButton.getRight(), h));
        right -= width;
        getButton (name).setBounds (juce::jmax (0, right), 3, width, buttonHeight);
    }

    const auto x = newButton.getWidth() + 17;
    selector->setBounds (x, 2, juce::jmax (0, right - 14 - x), juce::jmax (0, h - 4));
}

//==============================================================================
ExpansionPopupBase::ExpansionPopupBase (MainController* mc)
    : ControlledObject (mc)
{
    setName ("Edit expansion");
    selfReference = this;

    if (mc != nullptr)
        mc->getExpansionHandler().addListener (this);
}

ExpansionPopupBase::~ExpansionPopupBase()
{
    if (auto* mc = getMainController())
        mc->getExpansionHandler().removeListener (this);

    masterReference.clear();
}

void ExpansionPopupBase::setContent (const juce::String& text, int width, int newTopHeight)
{
    markdownText = text;
    topHeight = newTopHeight;

    renderer.setTargetComponent (this);
    renderer.setNewText (text);

    const auto textHeight = (int) std::ceil (renderer.getHeightForWidth ((float) juce::jmax (0, width - 20)));
    setSize (width, topHeight + textHeight + 20);
    resized();
    repaint();
}

juce::Rectangle<int> ExpansionPopupBase::getTextArea() const
{
    const auto top = juce::jmin (getHeight(), topHeight);
    return { 10, top + 10, juce::jmax (0, getWidth() - 20), juce::jmax (0, getHeight() - top - 20) };
}

void ExpansionPopupBase::paint (juce::Graphics& g)
{
    const auto area = getTextArea();

    if (! area.isEmpty())
        renderer.draw (g, area.toFloat());
}

void ExpansionPopupBase::resized()
{
    // The page's components follow the text area.
    const auto area = getTextArea();
    renderer.componentArea = area;
    renderer.getHeightForWidth ((float) area.getWidth());
    renderer.updateCreatedComponents();
    repaint();
}

void ExpansionPopupBase::currentExpansionChanged (Expansion*)
{
    // Not inside the notification: the popup that holds this one closes on
    // the message thread, when both are still there. The reference was made
    // on the message thread: the notification may come on another one.
    juce::MessageManager::callAsync ([self = selfReference]
    {
        auto* popup = self.get();

        if (popup == nullptr)
            return;

        if (auto* holder = popup->findParentComponentOfClass<FloatingTilePopup>())
            holder->deleteAndClose();
    });
}

//==============================================================================
ExpansionEditPopup::ExpansionEditPopup (MainController* mc)
    : ExpansionPopupBase (mc)
{
    propertyPanel.setLookAndFeel (&propertyLookAndFeel);
    addChildComponent (propertyPanel);
}

ExpansionEditPopup::~ExpansionEditPopup()
{
    propertyPanel.clear();
    propertyPanel.setLookAndFeel (nullptr);
}

juce::String ExpansionEditPopup::createContentTable (Expansion& e)
{
    juce::String text;
    text << "### Expansion Content\n"
         << "| Type | Items | Size |\n"
         << "| ===== | == | == |\n";

    using T = FileHandlerBase::SubDirectories;

    for (const auto type : { T::AdditionalSourceCode, T::AudioFiles, T::SampleMaps, T::Images, T::MidiFiles })
    {
        const auto folderName = FileHandlerBase::getSubDirectoryName (type).upToFirstOccurrenceOf ("/", false, false);
        int count = 0;
        juce::int64 bytes = 0;

        if (type == T::SampleMaps || type == T::MidiFiles)
        {
            auto* pools = e.getPoolCollection();
            auto* pool = pools != nullptr ? pools->getPoolBase (type) : nullptr;

            if (pool != nullptr)
            {
                count = pool->getNumEntries();

                if (auto* provider = pool->getDataProvider())
                {
                    count = juce::jmax (count, provider->getListOfEmbeddedReferences().size());
                    bytes = provider->getSizeOfEmbeddedData();
                }
            }
        }
        else
        {
            for (const auto& f : e.getFileList (type))
            {
                ++count;
                bytes += f.getSize();
            }
        }

        text << rowFor (folderName, count, bytes);
    }

    return text;
}

void ExpansionEditPopup::refresh()
{
    auto* mc = getMainController();
    auto* e = mc != nullptr ? mc->getExpansionHandler().getCurrentExpansion() : nullptr;

    if (e == nullptr)
        return;

    setName ("Edit " + e->getName());
    expansionType = e->getExpansionType();
    topHeight = 0;
    propertyPanel.clear();

    if (expansionType == Expansion::FileBased)
    {
        auto tree = e->getPropertyTree();
        juce::Array<juce::PropertyComponent*> editors;

        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            const auto id = tree.getPropertyName (i);
            auto* editor = new juce::TextPropertyComponent (tree.getPropertyAsValue (id, mc->getControlUndoManager()), id.toString(), 100, false);
            topHeight += editor->getPreferredHeight();
            editors.add (editor);
        }

        propertyPanel.addProperties (editors);
        propertyPanel.setVisible (true);
    }

    setContent (createContentTable (*e), 350, topHeight);
}

void ExpansionEditPopup::paint (juce::Graphics& g)
{
    ExpansionPopupBase::paint (g);

    if (expansionType < 0)
        return;

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    g.setFont (juce::Font (14.0f));
    g.drawText (expansionType == Expansion::FileBased ? "File based" : Expansion::getExpansionTypeName (expansionType),
                juce::Rectangle<int> (0, 0, getWidth(), juce::jmin (getHeight(), topHeight)), juce::Justification::centredBottom, true);
}

void ExpansionEditPopup::resized()
{
    ExpansionPopupBase::resized();
    propertyPanel.setBounds (0, 0, getWidth(), juce::jmin (getHeight(), topHeight));
}

//==============================================================================
ExpansionHandlerPopup::ExpansionHandlerPopup (MainController* mc)
    : ExpansionPopupBase (mc)
{
    refreshButton.setLookAndFeel (&buttonLookAndFeel);
    addAndMakeVisible (refreshButton);

    // The folder is read again and the page follows.
    refreshButton.onClick = [this]
    {
        if (auto* controller = getMainController())
            controller->getExpansionHandler().scanExpansionFolder();

        refresh();
    };
}

ExpansionHandlerPopup::~ExpansionHandlerPopup()
{
    refreshButton.setLookAndFeel (nullptr);
}

juce::String ExpansionHandlerPopup::createHandlerPage (ExpansionHandler& handler)
{
    auto* current = handler.getCurrentExpansion();
    juce::String s;

    s << "### Global Expansion Properties\n";
    s << "There are " << handler.getNumExpansions() << " expansions that have been initialised successfully.  \n";

    if (current != nullptr)
        s << "The current expansion is: " << current->getName() << "\n";
    else
        s << "The current expansion has not been set\n";

    s << "#### Allowed expansion types\n";

    if (handler.getAllowedExpansionTypes().contains (Expansion::FileBased))
        s << "- **" << "FileBased" << "**\n";

    s << "#### Expansion list\n"
      << "| Expansion | Type |\n"
      << "| ==== | === |\n";

    for (int i = 0; i < handler.getNumExpansions(); ++i)
    {
        auto* e = handler.getExpansion (i);

        if (e == nullptr)
            continue;

        const auto name = e == current ? "**" + e->getName() + "**" : e->getName();
        s << "| " << name << " | ";

        if (e->getExpansionType() == Expansion::FileBased)
            s << "File-Based |\n";
        else
            s << Expansion::getExpansionTypeName (e->getExpansionType()) << " |\n";
    }

    s << "\n";

    if (handler.getNumPendingExpansions() > 0)
    {
        s << "##### Initialisation error details\n"
          << "| Expansion | Error |\n"
          << "| === | ======== |\n";

        for (int i = 0; i < handler.getNumPendingExpansions(); ++i)
            if (auto* e = handler.getPendingExpansion (i))
            {
                const auto name = e->getName().isNotEmpty() ? e->getName() : e->getRootFolder().getFileName();
                s << "| " << name << " | " << handler.getInitialisationError (*e) << " |\n";
            }
    }

    return s;
}

void ExpansionHandlerPopup::refresh()
{
    auto* mc = getMainController();

    if (mc == nullptr)
        return;

    topHeight = 50;
    setContent (createHandlerPage (mc->getExpansionHandler()), 500, 50);
}

void ExpansionHandlerPopup::resized()
{
    ExpansionPopupBase::resized();

    const auto w = juce::jmax (0, juce::jmin (getWidth(), 180) - 20);
    const auto h = getHeight() < 50 ? juce::jmax (0, getHeight() - 20) : 30;
    refreshButton.setBounds (10, 10, w, h);
}

} // namespace vantor
