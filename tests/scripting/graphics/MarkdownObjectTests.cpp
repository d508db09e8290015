// The script markdown object as interface scripts use it: its methods'
// answers next to what the renderer answers for the same page, the graphics
// object's recording of its one action, and the images a script supplies.

#include "core/pools/PoolCollection.h"
#include "scripting/graphics/GraphicsObject.h"
#include "scripting/graphics/MarkdownObject.h"
#include "docs/elements/MarkdownElements.h"
#include "scripting/objects/WeakCallbackHolder.h"
#include "frontend/controller/MainController.h"

#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/drawing/DrawActionsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

namespace vantor::test
{
namespace
{

using MarkdownObject = ScriptingObjects::MarkdownObject;

struct MarkdownFixture
{
    explicit MarkdownFixture (const juce::String& onInit)
    {
        module.doc ("onInit").setTextNow (onInit);
        result = compileAndWait (module).r;
    }

    MarkdownObject& object (const char* name = "md")
    {
        auto* o = dynamic_cast<MarkdownObject*> (module.global (name).getObject());
        EXPECT_NE (o, nullptr) << name;
        return *o;
    }

    // The height the renderer of that object answers at a width, read under
    // its lock.
    float height (MarkdownObject& o, float width)
    {
        auto action = o.getAction();
        const juce::ScopedLock sl (action->lock);
        return action->getRenderer().getHeightForWidth (width);
    }

    ScriptTestController mc;
    ContentTestModule module { &mc };
    juce::Result result = juce::Result::ok();
};

juce::String json (const juce::var& v)
{
    return juce::JSON::toString (v, true);
}

// A five-pointed star in JUCE's path stream, as base-64 text.
juce::String starData()
{
    juce::Path star;
    star.addStar ({ 50.0f, 50.0f }, 5, 20.0f, 50.0f);
    juce::MemoryOutputStream out;
    star.writePathToStream (out);
    return out.getMemoryBlock().toBase64Encoding();
}

// The published list replayed straight into a new image.
juce::Image replay (DrawActions::Handler& handler, int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    DrawActions::Handler::Iterator (&handler).render (g, nullptr);
    return image;
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

// A path in JUCE's stream as base-64 text.
juce::String pathData (const juce::Path& path)
{
    juce::MemoryOutputStream out;
    path.writePathToStream (out);
    return out.getMemoryBlock().toBase64Encoding();
}

} // namespace

TEST (ScriptMarkdownObject, MethodsAnswerWhatTheRendererAnswers)
{
    ScopedMisuseTexts texts;
    MarkdownFixture f ("var md = Content.createMarkdownRenderer();\n"
                       "var initial = md.getStyleData();\n"
                       "md.setStyleData({FontSize: 20});\n"
                       "var size = md.getStyleData().FontSize;\n"
                       "md.setStyleData({Font: \"NoSuchFontAnywhere\"});\n"
                       "var fallback = md.getStyleData().Font;\n"
                       "md.setStyleData({});\n"
                       "md.setText(\"# Title\\nSome text\");\n"
                       "var h300 = md.setTextBounds([0, 0, 300, 0]);\n"
                       "var other = Content.createMarkdownRenderer();\n"
                       "other.setText(\"# Title\\nSome text\");\n"
                       "other.setTextBounds([10, 10, 200, 50]);\n"
                       "var bad = [other.setTextBounds(\"abc\"), other.setTextBounds([0, 0, Math.sqrt(-1), 10]),\n"
                       "           other.setTextBounds([1, 2, 3])];\n");
    ASSERT_TRUE (f.result.wasOk()) << f.result.getErrorMessage();

    auto& md = f.object();
    EXPECT_EQ (md.getObjectName().toString(), "MarkdownRenderer");

    // The default style's object, colours as 64-bit numbers.
    EXPECT_EQ (json (f.module.global ("initial")), json (MarkdownStyleData().toDynamicObject()));
    EXPECT_TRUE (f.module.global ("initial")["textColour"].isInt64() || f.module.global ("initial")["textColour"].isDouble());
    EXPECT_EQ ((double) f.module.global ("size"), 20.0);
    EXPECT_EQ (f.module.global ("fallback").toString(), f.mc.getFontFromString ("NoSuchFontAnywhere", 14.0f).getTypefaceName());

    // The height at 300 is the one a renderer with the controller's
    // measurement gives the same page.
    const auto h300 = (double) f.module.global ("h300");
    EXPECT_GT (h300, 0.0);
    EXPECT_EQ (h300, (double) f.height (md, 300.0f));

    MarkdownRenderer same ("", [&mc = f.mc] (const juce::Font& font, const juce::String& text)
                           { return mc.getStringWidthForFont (text, font.getTypefaceName(), font.getHeight(), font.getExtraKerningFactor()); });
    same.setNewText ("# Title\nSome text");
    EXPECT_EQ (h300, (double) same.getHeightForWidth (300.0f));

    // A second call at the same width asks no element: heights planted in
    // the elements would show.
    {
        auto action = md.getAction();
        const juce::ScopedLock sl (action->lock);
        ASSERT_GT (action->getRenderer().getElements().size(), 0);

        for (auto* e : action->getRenderer().getElements())
            e->cachedHeight = 1000.0f;
    }
    EXPECT_EQ (md.setTextBounds (juce::JSON::parse ("[0, 0, 300, 0]")), h300);
    EXPECT_EQ (md.getAction()->area, juce::Rectangle<float> (0.0f, 0.0f, 300.0f, 0.0f));

    // Malformed areas: the empty rectangle, the height at width 0, no text.
    auto& other = f.object ("other");
    const auto* bad = f.module.global ("bad").getArray();
    ASSERT_NE (bad, nullptr);

    for (const auto& b : *bad)
        EXPECT_EQ ((double) b, (double) f.height (other, 0.0f));

    EXPECT_EQ (other.getAction()->area, juce::Rectangle<float>());
    EXPECT_TRUE (texts.texts().isEmpty()) << texts.texts().joinIntoString ("; ");
}

TEST (ScriptMarkdownObject, TheGraphicsObjectRecordsTheObjectsOwnAction)
{
    MarkdownFixture f ("var md = Content.createMarkdownRenderer();\n"
                       "md.setText(\"# One\");\n"
                       "md.setTextBounds([0, 0, 200, 100]);\n"
                       "var fresh = Content.createMarkdownRenderer();\n"
                       "function paint(g)\n"
                       "{\n"
                       "    g.drawMarkdownText(5);\n"
                       "    g.drawMarkdownText(fresh);\n"
                       "    g.beginLayer(false);\n"
                       "    g.drawMarkdownText(md);\n"
                       "    g.endLayer();\n"
                       "    g.drawMarkdownText(md);\n"
                       "}");
    ASSERT_TRUE (f.result.wasOk()) << f.result.getErrorMessage();

    juce::ReferenceCountedObjectPtr<ScriptingObjects::GraphicsObject> graphics (new ScriptingObjects::GraphicsObject (&f.module, nullptr));
    auto& handler = graphics->getDrawHandler();

    ScopedMisuseTexts texts;
    WeakCallbackHolder paint (&f.module, nullptr, f.module.global ("paint"), 1);
    const juce::var args[] = { juce::var (graphics.get()) };
    ASSERT_TRUE (paint.callSync (args, 1).wasOk());
    handler.flushDrawActions();

    EXPECT_TRUE (texts.texts().contains ("not a markdown renderer")) << texts.texts().joinIntoString ("; ");
    EXPECT_TRUE (texts.texts().contains ("You have to call setTextBounds() before using this method"));

    // The fresh one is recorded all the same; the same action sits in the
    // layer and in the list.
    const auto list = publishedActions (handler);
    ASSERT_EQ (list.size(), 3);
    EXPECT_EQ (list[0], f.object ("fresh").getAction().get());
    EXPECT_EQ (list[0]->getType().toString(), "renderMarkdown");
    auto* layer = dynamic_cast<DrawActions::ActionLayer*> (list[1]);
    ASSERT_NE (layer, nullptr);
    EXPECT_EQ (layer->getDrawAction (0), f.object().getAction().get());
    EXPECT_EQ (list[2], f.object().getAction().get());

    // A later text changes what the recorded list draws.
    const auto before = replay (handler, 200, 100);
    const auto again = replay (handler, 200, 100);
    EXPECT_TRUE (samePixels (before, again));

    f.object().setText ("Some plain text\n\n- and a list");
    const auto after = replay (handler, 200, 100);
    EXPECT_FALSE (samePixels (before, after));

    // Painting again and again keeps one action per call in the list.
    for (int i = 0; i < 100; ++i)
    {
        ASSERT_TRUE (paint.callSync (args, 1).wasOk());
        handler.flushDrawActions();
    }

    EXPECT_EQ (publishedActions (handler).size(), 3);
    // Held by the object, the layer, the list and the pointer here.
    const auto held = f.object().getAction();
    EXPECT_EQ (held->getReferenceCount(), 4);
}

TEST (ScriptMarkdownObject, TheScriptedProviderAnswersItsEntriesOnly)
{
    const auto picture = testHome().getChildFile ("MarkdownObject").getChildFile ("wide.png");
    {
        juce::Image wide (juce::Image::ARGB, 200, 100, true);
        wide.clear (wide.getBounds(), juce::Colour (0xff2060a0));
        picture.getParentDirectory().createDirectory();
        juce::MemoryOutputStream png;
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (wide, png));
        ASSERT_TRUE (picture.replaceWithData (png.getData(), png.getDataSize()));
    }

    const auto reference = picture.getFullPathName().replace ("\\", "/");

    MarkdownFixture f ("var md = Content.createMarkdownRenderer();\n"
                       "md.setImageProvider([{\"Type\": \"Path\", \"URL\": \"/images/star\", \"Data\": \"" + starData() + "\",\n"
                       "                      \"Colour\": \"0xffff0000\"},\n"
                       "                     {\"URL\": \"/images/picture\", \"Reference\": \"" + reference + "\"},\n"
                       "                     {\"URL\": \"/images/missing\", \"Reference\": \"/no/such/file.png\"}]);\n"
                       "var none = Content.createMarkdownRenderer();\n"
                       "none.setImageProvider(5);\n");
    ASSERT_TRUE (f.result.wasOk()) << f.result.getErrorMessage();

    auto action = f.object().getAction();
    const juce::ScopedLock sl (action->lock);
    auto& r = action->getRenderer();

    // Every other provider and resolver went.
    EXPECT_EQ (r.getNumImageProviders(), 1);
    EXPECT_EQ (r.getNumLinkResolvers(), 0);

    const auto ask = [&r] (const char* link, float width) { return r.getImageForLink (MarkdownLink (juce::File(), link), width); };

    // A square of the width, the star centred in red.
    const auto star = ask ("/images/star", 50.0f);
    ASSERT_TRUE (star.isValid());
    EXPECT_EQ (star.getBounds(), juce::Rectangle<int> (0, 0, 50, 50));
    EXPECT_EQ (star.getPixelAt (25, 25).getARGB(), 0xffff0000u);
    EXPECT_EQ (star.getPixelAt (1, 1).getAlpha(), 0);
    EXPECT_EQ (ask ("/images/star:32px", 200.0f).getBounds(), juce::Rectangle<int> (0, 0, 32, 32));
    EXPECT_EQ (ask ("/images/star:50%", 200.0f).getBounds(), juce::Rectangle<int> (0, 0, 100, 100));

    // Nothing for other links (the placeholder went too), width 0 or a
    // width that is no number.
    for (const auto* link : { "/images/other", "/images/missing", "/images/sta" })
        EXPECT_FALSE (ask (link, 50.0f).isValid()) << link;

    EXPECT_FALSE (ask ("/images/star", 0.0f).isValid());
    EXPECT_FALSE (ask ("/images/star", std::nanf ("")).isValid());

    // The pool's picture: fitted when it is wider, never enlarged, at least
    // 10 pixels a side.
    EXPECT_EQ (ask ("/images/picture", 100.0f).getBounds(), juce::Rectangle<int> (0, 0, 100, 50));
    EXPECT_EQ (ask ("/images/picture", 400.0f).getBounds(), juce::Rectangle<int> (0, 0, 200, 100));
    EXPECT_EQ (ask ("/images/picture", 12.0f).getBounds(), juce::Rectangle<int> (0, 0, 12, 10));
    EXPECT_EQ (ask ("/images/picture", 100.0f).getPixelAt (50, 25).getARGB(), 0xff2060a0u);

    // A page's image link shows the star at the page's width.
    r.setNewText ("![x](/images/star)");
    r.getHeightForWidth (80.0f);
    auto* image = dynamic_cast<MarkdownParser::ImageElement*> (r.getElements().getFirst());
    ASSERT_NE (image, nullptr);
    EXPECT_EQ (image->image.getBounds(), juce::Rectangle<int> (0, 0, 80, 80));

    auto none = f.object ("none").getAction();
    const juce::ScopedLock sl2 (none->lock);
    EXPECT_EQ (none->getRenderer().getNumImageProviders(), 1);
    EXPECT_FALSE (none->getRenderer().getImageForLink (MarkdownLink (juce::File(), "/images/star"), 50.0f).isValid());
}

// A recording may hold the action after the object went; the pool's image
// is let go with the object (on the thread that loads the pool), not when
// the message thread drops the last recording.
TEST (ScriptMarkdownObject, ThePoolsImageGoesWithTheObjectNotWithTheLastRecording)
{
    const auto picture = testHome().getChildFile ("MarkdownObject").getChildFile ("held.png");
    {
        juce::Image small (juce::Image::ARGB, 20, 10, true);
        small.clear (small.getBounds(), juce::Colour (0xff406080));
        picture.getParentDirectory().createDirectory();
        juce::MemoryOutputStream png;
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (small, png));
        ASSERT_TRUE (picture.replaceWithData (png.getData(), png.getDataSize()));
    }

    MarkdownFixture f ("");
    ASSERT_TRUE (f.result.wasOk()) << f.result.getErrorMessage();

    const auto reference = picture.getFullPathName().replace ("\\", "/");
    // The entry's holders, this handle among them.
    auto& pool = f.mc.getProjectHandler()->getPoolCollection()->getImagePool();
    const auto handle = pool.loadFromReference (PoolReference (&f.mc, reference, FileHandlerBase::Images), PoolBase::FindOrLoad);
    ASSERT_NE (handle.get(), nullptr);
    const auto holders = [&handle] { return handle.get()->getReferenceCount(); };
    const auto alone = holders();

    juce::ReferenceCountedObjectPtr<MarkdownObject> object (new MarkdownObject (&f.module));
    object->setImageProvider (juce::JSON::parse ("[{\"URL\": \"/images/held\", \"Reference\": \"" + reference + "\"}]"));
    ASSERT_EQ (holders(), alone + 1) << "the entry does not hold " << reference;

    const auto recorded = object->getAction();
    object = nullptr;

    EXPECT_EQ (holders(), alone) << "the image is held until the recording goes";
    const juce::ScopedLock sl (recorded->lock);
    EXPECT_EQ (recorded->getRenderer().getNumImageProviders(), 0);
}

TEST (ScriptMarkdownObject, EntryColoursAndCopies)
{
    using Provider = MarkdownObject::ScriptedImageProvider;

    const struct
    {
        const char* json;
        juce::uint32 argb;
    } colours[] = {
        { "4278190335", 0xff0000ffu },
        { "\"0xff00ff00\"", 0xff00ff00u },
        { "\"4278190335\"", 0xff0000ffu },
        { "\"abc\"", 0u },
        { "{}", 0u },
        { "[1, 2]", 0u },
        { "1e300", 0u },
    };

    for (const auto& c : colours)
        EXPECT_EQ (Provider::readColour (juce::JSON::fromString (c.json)).getARGB(), c.argb) << c.json;

    const auto data = juce::JSON::parse ("[{\"Type\": \"Path\", \"URL\": \"star\", \"Data\": \"" + starData() + "\"}, {\"URL\": \"x\"}]");
    Provider::PathEntry missing (data[0]);
    EXPECT_EQ (missing.colour.getARGB(), 0xff888888u);

    MarkdownParser parser ("");
    Provider provider (nullptr, &parser, data);
    EXPECT_EQ (provider.getNumEntries(), 2);
    EXPECT_EQ (provider.getPriority(), 5);
    EXPECT_EQ (provider.getId().toString(), "ScriptedImageProvider");

    // A URL is made a link path as markdown links are.
    const auto asked = provider.getImage (MarkdownLink (juce::File(), "/star"), 20.0f);
    EXPECT_EQ (asked.getBounds(), juce::Rectangle<int> (0, 0, 20, 20));
    EXPECT_EQ (asked.getPixelAt (10, 10).getARGB(), 0xff888888u);

    MarkdownParser other ("");
    std::unique_ptr<MarkdownParser::ImageProvider> copy (provider.clone (&other));
    EXPECT_EQ (dynamic_cast<Provider&> (*copy).getNumEntries(), 2);
    EXPECT_EQ (copy->getImage (MarkdownLink (juce::File(), "/star"), 20.0f).getBounds(), asked.getBounds());

    EXPECT_EQ (Provider (nullptr, &parser, juce::var ("text")).getNumEntries(), 0);

    // Paths the graphics object would not fill give no image: coordinates
    // that are no numbers, and a zigzag whose edge table at that size would
    // pass the fill bound (60 000 crossings on each of the 400 scan lines
    // of a 200-pixel square at scale 2).
    juce::Path zigzag;
    zigzag.startNewSubPath (0.0f, 0.0f);

    for (int i = 1; i <= 60000; ++i)
        zigzag.lineTo ((float) (i % 2) * 100.0f, (float) (i % 2) * 100.0f + 0.001f * (float) i);

    juce::Path notANumber, infinite;
    notANumber.startNewSubPath (0.0f, 0.0f);
    notANumber.lineTo (std::nanf (""), 5.0f);
    notANumber.lineTo (10.0f, 10.0f);
    infinite.startNewSubPath (0.0f, 0.0f);
    infinite.lineTo (std::numeric_limits<float>::infinity(), 5.0f);
    infinite.lineTo (10.0f, 10.0f);

    for (const auto& [name, path] : { std::pair<const char*, juce::Path> { "zigzag", zigzag }, { "not a number", notANumber },
                                      { "infinite", infinite } })
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("Type", "Path");
        entry->setProperty ("URL", "bad");
        entry->setProperty ("Data", pathData (path));
        Provider::PathEntry bad { juce::var (entry) };
        EXPECT_FALSE (bad.getImage (MarkdownLink (juce::File(), "/bad"), 200.0f).isValid()) << name;
    }

    // A width far beyond any window makes no giant picture.
    EXPECT_LE (provider.getImage (MarkdownLink (juce::File(), "/star"), 1.0e9f).getWidth(), MarkdownObject::maxPathImageSide);
}

} // namespace vantor::test
