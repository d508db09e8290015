// The display elements of a dialog page: markdown and plain texts, images
// from assets, converted HTML, spacers, placeholders and the event log, and
// a page of them under Xvfb compared with tests/ui/data.

#include "dialogs/multipage/display/DisplayElements.h"
#include "tests/dialogs/multipage/DialogTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/display/ImageComparison.h"

namespace vantor::multipage::test
{
namespace
{

using vantor::test::pumpUntil;

juce::Image filled (int w, int h, juce::Colour c)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.fillAll (c);
    return image;
}

void writePng (const juce::File& file, const juce::Image& image)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

// A root folder with "readme.md" (text asset "readme") and "logo.png" (a
// 400 x 100 image asset "logo"), a state on it and a windowless dialog.
struct DisplayFixture
{
    DisplayFixture()
    {
        root.deleteRecursively();
        root.createDirectory();
        root.getChildFile ("readme.md").replaceWithText ("# From the file");
        writePng (root.getChildFile ("logo.png"), filled (400, 100, juce::Colours::red));
        state = makeState (description(), root);
        dialog = std::make_unique<DialogStub> (*state);
    }

    ~DisplayFixture()
    {
        dialog.reset();
        state = nullptr;
        root.deleteRecursively();
    }

    static juce::var description()
    {
        return json (R"({"Assets": [
            {"ID": "readme", "Filename": "readme.md", "RelativePath": true},
            {"ID": "logo", "Filename": "logo.png", "RelativePath": true}]})");
    }

    std::unique_ptr<Dialog::PageBase> create (const juce::String& descriptionJson, int width = 400)
    {
        auto info = Factory().createPageInfo (json (descriptionJson));
        std::unique_ptr<Dialog::PageBase> element (info != nullptr ? info->createComponent (*dialog, width) : nullptr);
        EXPECT_NE (element, nullptr) << descriptionJson;
        return element;
    }

    template <typename T>
    T* as (const std::unique_ptr<Dialog::PageBase>& e) { return dynamic_cast<T*> (e.get()); }

    const juce::File root { vantor::test::testHome().getChildFile ("display-elements") };
    State::Ptr state;
    std::unique_ptr<DialogStub> dialog;
};

TEST (MultipageDisplayElements, MarkdownTextShowsValuesAndTextAssets)
{
    DisplayFixture f;
    f.state->setValue ("x", "first");

    struct Row { const char* text; const char* shown; };
    const Row rows[] = {
        { "${readme}", "# From the file" },
        { "${nope}", "${nope}" },
        { "Value: $x", "Value: first" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        auto e = f.create (R"({"Type": "MarkdownText", "Text": ")" + juce::String (row.text) + "\"}");
        auto* md = f.as<factory::MarkdownText> (e);
        ASSERT_NE (md, nullptr);
        md->refreshFromState();
        EXPECT_EQ (md->getDisplay().renderer.getCurrentText(), row.shown);

        if (juce::String (row.shown).startsWith ("#"))
            EXPECT_GT (md->getDisplay().getHeight(), 1);
    }

    // The asset is read again from its file; a value as of the last refresh.
    auto e = f.create (R"({"Type": "MarkdownText", "Text": "${readme}"})");
    auto* md = f.as<factory::MarkdownText> (e);
    f.root.getChildFile ("readme.md").replaceWithText ("# Edited");
    md->refreshFromState();
    EXPECT_EQ (md->getDisplay().renderer.getCurrentText(), "# Edited");

    auto valueText = f.create (R"({"Type": "MarkdownText", "Text": "$x"})");
    auto* mv = f.as<factory::MarkdownText> (valueText);
    mv->refreshFromState();
    f.state->setValue ("x", "second");
    EXPECT_EQ (mv->getDisplay().renderer.getCurrentText(), "first");
    mv->refreshFromState();
    EXPECT_EQ (mv->getDisplay().renderer.getCurrentText(), "second");

    // A plain text is never expanded.
    auto plain = f.create (R"({"Type": "SimpleText", "Text": "$x"})");
    auto* st = f.as<factory::SimpleText> (plain);
    ASSERT_NE (st, nullptr);
    st->refreshFromState();
    ASSERT_NE (st->getTextDisplay(), nullptr);
    EXPECT_EQ (st->getTextDisplay()->getText(), "$x");
}

TEST (MultipageDisplayElements, MarkdownImagesComeFromImageAssetsScaledToTheWidth)
{
    DisplayFixture f;
    MarkdownParser parser ("");
    factory::AssetImageProvider provider (&parser, f.state.get());

    const auto link = MarkdownLink::fromTextWithoutRoot ("/logo");
    const auto half = provider.getImage (link, 200.0f);
    EXPECT_EQ (half.getWidth(), 200);
    EXPECT_EQ (half.getHeight(), 50);

    const auto own = f.state->loadImage ("${logo}");
    const auto full = provider.getImage (link, 400.0f);
    EXPECT_TRUE (full == own) << "the asset's own image at its own width";

    EXPECT_FALSE (provider.getImage (MarkdownLink::fromTextWithoutRoot ("/readme"), 200.0f).isValid());
    EXPECT_FALSE (provider.getImage (MarkdownLink::fromTextWithoutRoot ("/nope"), 200.0f).isValid());
    EXPECT_FALSE (provider.getImage (link, 0.0f).isValid());

    // A picture replaced after a reset shows the new picture.
    EXPECT_EQ (half.getPixelAt (10, 10), juce::Colours::red);
    writePng (f.root.getChildFile ("logo.png"), filled (400, 100, juce::Colours::blue));
    f.state->reset (DisplayFixture::description());
    EXPECT_EQ (provider.getImage (link, 200.0f).getPixelAt (10, 10), juce::Colours::blue);
}

TEST (MultipageDisplayElements, ImageSourcesNameAssets)
{
    DisplayFixture f;

    struct Row { const char* source; bool shows; };
    const Row rows[] = { { "${logo}", true }, { "None", false }, { "", false }, { "${nope}", false } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.source);
        auto e = f.create (R"({"Type": "Image", "Source": ")" + juce::String (row.source) + "\"}");
        auto* image = f.as<factory::Image> (e);
        ASSERT_NE (image, nullptr);
        image->refreshFromState();
        EXPECT_EQ (image->getImageComponent().getImage().isValid(), row.shows);
        EXPECT_FALSE (image->getImageComponent().isLoading());

        if (row.shows)
            EXPECT_EQ (image->getImageComponent().getImage().getWidth(), 400);
    }
}

// An image from a web address is downloaded once: refreshes of the element
// while the download runs (a value changed on the page) let it run.
TEST (MultipageDisplayElementsThreads, RefreshesWhileAnImageLoadsStartNoNewDownload)
{
    vantor::test::LoopbackHttpServer server;
    ASSERT_TRUE (server.isListening());

    juce::Image picture (juce::Image::ARGB, 20, 10, true);
    picture.clear (picture.getBounds(), juce::Colours::red);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (picture, png);

    const auto path = juce::String (juce::Random::getSystemRandom().nextInt64() & 0xffffffff) + "-slow.png";
    auto route = vantor::test::LoopbackHttpServer::bytes (png.getMemoryBlock());
    route.delayMsBeforeAnswer = 300;
    server.setRoute (path, route);

    DisplayFixture f;
    auto e = f.create (R"({"Type": "Image", "Source": ")" + server.getBaseUrl() + path + "\"}");
    auto* image = f.as<factory::Image> (e);
    ASSERT_NE (image, nullptr);

    for (int i = 0; i < 3; ++i)
    {
        image->refreshFromState();
        vantor::test::pumpFor (50);
    }

    ASSERT_TRUE (pumpUntil ([&] { return ! image->getImageComponent().isLoading(); })) << "the download ended";
    EXPECT_TRUE (image->getImageComponent().getImage().isValid());
    EXPECT_EQ ((int) server.getRequests (path).size(), 1);

    // Shown, it stays without another request.
    image->refreshFromState();
    EXPECT_FALSE (image->getImageComponent().isLoading());
}

TEST (MultipageDisplayElements, HtmlElementsShowTheirConversionOnce)
{
    DialogFixture f (R"({"LayoutData": {"ConfirmClose": false}, "Children": [{"Type": "List", "Children": [
        {"Type": "HtmlElement", "ID": "bad", "Code": "<div><p>"},
        {"Type": "HtmlElement", "ID": "good", "Code": "<html><head><style>#inner { height: 33px; }</style></head><body><span id=\"inner\">Hi</span></body></html>"}
    ]}]})");
    f.dialog->setSize (600, 400);
    f.dialog->showFirstPage();

    auto* bad = dynamic_cast<factory::HtmlElement*> (f.dialog->findPageBaseForID ("bad"));
    auto* good = dynamic_cast<factory::HtmlElement*> (f.dialog->findPageBaseForID ("good"));
    ASSERT_NE (bad, nullptr);
    ASSERT_NE (good, nullptr);

    EXPECT_EQ (bad->getContent(), nullptr);
    EXPECT_EQ (bad->getNumChildComponents(), 0);
    EXPECT_EQ (bad->getHelpPopup(), nullptr);
    EXPECT_EQ (f.dialog->getCurrentErrorElement(), nullptr);

    // The content is the body's list holding the converted text.
    auto count = [&]
    {
        int n = 0;
        for (auto* c : good->getChildren())
            n += dynamic_cast<factory::List*> (c) != nullptr ? 1 : 0;
        return n;
    };

    for (int refresh = 0; refresh < 2; ++refresh)
    {
        good->refreshFromState();
        EXPECT_EQ (count(), 1);
    }

    auto innerOf = [&]() -> Dialog::PageBase*
    {
        auto* list = dynamic_cast<factory::List*> (good->getContent());
        return list != nullptr && list->getChildItems().size() == 1 ? list->getChildItems()[0] : nullptr;
    };

    auto* inner = innerOf();
    ASSERT_NE (inner, nullptr);
    EXPECT_EQ (inner->getId().toString(), "inner");
    EXPECT_NE (dynamic_cast<factory::SimpleText*> (inner), nullptr);

    // The head's rule reaches the converted text, and goes with the rule.
    f.dialog->getBody().rebuildLayout();
    auto textHeight = [&] (Dialog::PageBase* e) { return dynamic_cast<factory::SimpleText&> (*e).getTextDisplay()->getHeight(); };
    EXPECT_EQ (textHeight (inner), 33) << good->getHeight() << " " << good->getContent()->getHeight() << " " << inner->getHeight()
        << " " << (f.dialog->getCollection().getForComponent (dynamic_cast<factory::SimpleText&> (*inner).getTextDisplay()) != nullptr ? f.dialog->getCollection().getForComponent (dynamic_cast<factory::SimpleText&> (*inner).getTextDisplay())->toString() : juce::String ("no sheet"));

    good->getInfoObject().getDynamicObject()->setProperty ("Code", "<html><head><style>#other { height: 10px; }</style></head><body><span id=\"inner\">Hi</span></body></html>");
    good->refreshFromState();
    f.dialog->getBody().rebuildLayout();
    inner = innerOf();
    ASSERT_NE (inner, nullptr);
    EXPECT_NE (textHeight (inner), 33);
    EXPECT_EQ (count(), 1);

    // A failing head script marks the element with the engine's message.
    good->getInfoObject().getDynamicObject()->setProperty ("Code", "<html><head><script>noSuchThing();</script></head><body><span>x</span></body></html>");
    good->refreshFromState();
    EXPECT_EQ (f.dialog->getCurrentErrorElement(), good);
    ASSERT_NE (good->getHelpPopup(), nullptr);
    EXPECT_TRUE (good->getHelpPopup()->getText().contains ("This expression is not a function")) << good->getHelpPopup()->getText();
    EXPECT_EQ (count(), 1);
}

// A head script that refreshes its own element (or the list around it)
// runs once per refresh: the refresh it asks for while the element's own
// runs would run the head script again without end.
TEST (MultipageDisplayElements, AHeadScriptThatRefreshesItsElementRunsOnce)
{
    DialogFixture f (R"({"LayoutData": {"ConfirmClose": false}, "GlobalState": {"runs": 0}, "Children": [{"Type": "List", "ID": "page", "Children": [
        {"Type": "HtmlElement", "ID": "html", "Code": "<html><head><script>state.runs = state.runs + 1; if (1000 > state.runs) { document.getElementById(\"html\").updateElement(); document.getElementById(\"page\").updateElement(); }</script></head><body><span>x</span></body></html>"}
    ]}]})");
    f.dialog->setSize (600, 400);
    f.dialog->showFirstPage();

    auto* html = dynamic_cast<factory::HtmlElement*> (f.dialog->findPageBaseForID ("html"));
    ASSERT_NE (html, nullptr);
    const int afterShow = (int) f.state->getValue ("runs");
    EXPECT_GE (afterShow, 1);
    EXPECT_LE (afterShow, 3);

    // The page's refresh in the script builds the element anew.
    html->refreshFromState();
    EXPECT_EQ ((int) f.state->getValue ("runs"), afterShow + 1);
    html = dynamic_cast<factory::HtmlElement*> (f.dialog->findPageBaseForID ("html"));
    ASSERT_NE (html, nullptr);
    EXPECT_NE (html->getContent(), nullptr);
}

struct HostContent : public PlaceholderContentBase
{
    HostContent (Dialog& d, const juce::var& description) : PlaceholderContentBase (d, description) {}

    void refreshFromState() override { ++refreshes; }
    juce::Result checkAndStore (juce::var) override { return infoObject["Fail"].toString().isEmpty() ? juce::Result::ok() : juce::Result::fail ("host says no"); }

    int refreshes = 0;
};

TEST (MultipageDisplayElements, PlaceholdersShowHostContentOrAMarkedBox)
{
    DisplayFixture f;

    auto box = f.create (R"({"Type": "Placeholder", "ContentType": "Meter"})");
    auto* dummy = dynamic_cast<factory::DummyContent*> (&dynamic_cast<factory::Placeholder<factory::DummyContent>&> (*box).getContent());
    ASSERT_NE (dummy, nullptr);
    EXPECT_EQ (dummy->getContentType(), "Meter");
    EXPECT_TRUE (box->check (f.state->getGlobalState()).wasOk());

    f.dialog->placeholderContentCreators.add ({ "Meter", [] (Dialog& d, const juce::var& description) -> PlaceholderContentBase*
    {
        return new HostContent (d, description);
    } });

    for (const char* fail : { "", "yes" })
    {
        auto hosted = f.create (R"({"Type": "Placeholder", "ContentType": "Meter", "Fail": ")" + juce::String (fail) + "\"}");
        auto* content = dynamic_cast<HostContent*> (&dynamic_cast<factory::Placeholder<factory::DummyContent>&> (*hosted).getContent());
        ASSERT_NE (content, nullptr);
        hosted->refreshFromState();
        EXPECT_EQ (content->refreshes, 1);
        EXPECT_EQ (hosted->check (f.state->getGlobalState()).wasOk(), juce::String (fail).isEmpty());
    }
}

TEST (MultipageDisplayElements, ASpacerDrawsNothingUnderABackgroundRule)
{
    DialogFixture f (R"({"LayoutData": {"ConfirmClose": false, "Style": ".spacer-test { background: #ff0000; height: 20px; width: 100%; }"},
                         "Children": [{"Type": "List", "Children": [{"Type": "Spacer", "ID": "gap", "Class": "spacer-test"}]}]})");
    f.dialog->setSize (400, 300);
    f.dialog->showFirstPage();

    auto* spacer = f.dialog->findPageBaseForID ("gap");
    ASSERT_NE (spacer, nullptr);
    ASSERT_GT (spacer->getWidth(), 0);
    ASSERT_GT (spacer->getHeight(), 0);

    const auto snapshot = spacer->createComponentSnapshot (spacer->getLocalBounds(), true, 1.0f);
    int painted = 0;

    for (int y = 0; y < snapshot.getHeight(); ++y)
        for (int x = 0; x < snapshot.getWidth(); ++x)
            painted += snapshot.getPixelAt (x, y).getAlpha() != 0 ? 1 : 0;

    EXPECT_EQ (painted, 0);
}

TEST (MultipageDisplayElementsSnapshot, APageOfDisplayElements)
{
    const auto root = vantor::test::testHome().getChildFile ("display-snapshot");
    root.deleteRecursively();
    root.createDirectory();

    juce::Image logo (juce::Image::ARGB, 400, 100, true);
    {
        juce::Graphics g (logo);
        g.setGradientFill (juce::ColourGradient (juce::Colours::orange, 0, 0, juce::Colours::purple, 400, 0, false));
        g.fillAll();
        g.setColour (juce::Colours::white);
        g.fillEllipse (150, 10, 100, 80);
    }
    writePng (root.getChildFile ("logo.png"), logo);

    auto description = json (R"({
        "LayoutData": {"ConfirmClose": false, "DialogWidth": 600, "DialogHeight": 900},
        "Properties": {"Header": "Display elements"},
        "Assets": [{"ID": "logo", "Filename": "logo.png", "RelativePath": true}],
        "Children": [{"Type": "List", "Children": [
            {"Type": "MarkdownText", "Text": "## A header\n\n- first item\n- second item\n\n![logo](/logo:200px)\n"},
            {"Type": "Image", "Source": "${logo}"},
            {"Type": "Placeholder", "ContentType": "Meter"},
            {"Type": "EventLogger"}
        ]}]
    })");

    {
        auto state = makeState (description, root);
        Dialog d (description, *state);
        d.setSize (600, 900);
        d.showFirstPage();
        state->logMessage (MessageType::ActionLog, "First line");
        state->logMessage (MessageType::ActionLog, "Second line");

        auto* list = dynamic_cast<factory::Container*> (d.getCurrentPage());
        ASSERT_NE (list, nullptr);
        factory::EventLogger* logger = nullptr;

        for (auto* c : list->getChildItems())
            if (auto* l = dynamic_cast<factory::EventLogger*> (c))
                logger = l;

        ASSERT_NE (logger, nullptr);
        ASSERT_NE (logger->getConsole(), nullptr);
        ASSERT_TRUE (pumpUntil ([&] { return logger->getConsole()->getDocument().getAllContent().contains ("Second line"); }))
            << "the console showed the two lines";

        vantor::test::pumpFor (100);

        const auto references = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/data");
        const auto output = vantor::test::testHome().getChildFile ("multipage-display");
        EXPECT_EQ (vantor::test::checkAgainstReference (d.createComponentSnapshot (d.getLocalBounds(), true, 1.0f),
                                                        references, output, "multipage-display-elements"),
                   juce::String());
    }

    root.deleteRecursively();
}

} // namespace
} // namespace vantor::multipage::test
