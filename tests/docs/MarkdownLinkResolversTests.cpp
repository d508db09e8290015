// The link resolvers: what the default, file and folder resolvers answer
// over a documentation folder, which web links reach the desktop's opener,
// the order resolvers of one priority are asked in, and clones.

#include "docs/parser/MarkdownParser.h"
#include "platform/shell/DesktopShell.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

using Parser = MarkdownParser;

// A documentation folder:
//   manual/Readme.md              a folder with its own page
//   getting-started/Intro.md      a folder without one
//   getting-started/advanced-topics.md
//   mixed/readme.md, README.txt, other.md
//   empty/
// and "outside.md" beside the root.
struct DocsFolder
{
    // Makes `base` first, then the files below `root`. The page names differ in case and extension
    // on purpose, because the tests tell "Readme.md" from "readme.md" and "README.txt".
    DocsFolder()
    {
        base.createDirectory();
        root.createDirectory();
        write ("manual/Readme.md", "# Manual page\n");
        write ("getting-started/Intro.md", "Intro text\n");
        write ("getting-started/advanced-topics.md", "Advanced text\n");
        write ("mixed/readme.md", "lower readme\n");
        write ("mixed/README.txt", "text readme\n");
        write ("mixed/other.md", "other\n");
        root.getChildFile ("empty").createDirectory();
        // This file really exists, so an empty answer for "../outside.md" means that the link was
        // refused and not that there was nothing to read.
        base.getChildFile ("outside.md").replaceWithText ("outside\n");
    }

    ~DocsFolder() { base.deleteRecursively(); }

    void write (const juce::String& path, const juce::String& text)
    {
        const auto f = root.getChildFile (path);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text);
    }

    MarkdownLink link (const juce::String& text) const { return MarkdownLink (root, text); }

    // Declared before `root`, which is built from it.
    const juce::File base { juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("docs", "") };
    const juce::File root { base.getChildFile ("root") };
};

// Asks both resolvers about the same links, which shows where they overlap: a folder with a
// "Readme.md" is answered by both with that page, one without only by the contents list, a single
// file only by the file resolver.
TEST (MarkdownLinkResolvers, FolderAndFileResolversOverADocumentationFolder)
{
    DocsFolder docs;
    Parser::FolderTocCreator toc (docs.root);
    Parser::FileLinkResolver files (docs.root);

    // The list has one line per child in name order, each ending in the two spaces that make a
    // line break. "advanced-topics.md" gives the title "Advanced Topics", and link addresses are
    // in lower case without the extension. In "mixed" neither "readme.md" nor "README.txt" serves
    // as the folder's page, and neither is listed.
    const struct
    {
        const char* link;
        const char* tocText;
        const char* fileText;
    } cases[] = {
        { "manual", "# Manual page\n", "# Manual page\n" },
        { "getting-started",
          "## Content of Getting Started  \n"
          "[Advanced Topics](/getting-started/advanced-topics)  \n"
          "[Intro](/getting-started/intro)  \n",
          "" },
        { "mixed", "## Content of Mixed  \n[Other](/mixed/other)  \n", "" },
        { "empty", "## Content of Empty  \n", "" },
        { "getting-started/Intro.md", "", "Intro text\n" },
        { "missing-page", "", "" },
        { "https://example.org/manual", "", "" },
        { "/images/icon_star", "", "" },
        // The landed link names no file outside the root.
        { "../../outside.md", "", "" },
        { "../outside.md", "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.link);
        const auto link = docs.link (c.link);
        EXPECT_EQ (toc.resolveURL (link), c.tocText);
        EXPECT_EQ (files.resolveURL (link), c.fileText);
        // These two only supply content. They leave clicks alone, so the parser can offer a click
        // to its other resolvers.
        EXPECT_FALSE (toc.linkWasClicked (link));
        EXPECT_FALSE (files.linkWasClicked (link));
    }
}

TEST (MarkdownLinkResolvers, AFolderPageTakesItsChildrensTitles)
{
    DocsFolder docs;
    // The title comes from the header's "keywords" and takes the place of the one made from the
    // file name, which would be "Page".
    docs.write ("titled/page.md", "---\nkeywords: Page Title\n---\ntext\n");
    // The subfolder is listed once, under its own name and address, and its page does not appear
    // as a separate entry.
    docs.write ("titled/sub/Readme.md", "sub\n");

    Parser::FolderTocCreator toc (docs.root);
    EXPECT_EQ (toc.resolveURL (docs.link ("titled")),
               "## Content of Titled  \n[Page Title](/titled/page)  \n[Sub](/titled/sub)  \n");
}

// Notes each link before passing it to the real gotoLink(), so a test sees what was followed while
// the result stays that of the parser.
struct CountingParser : public MarkdownParser
{
    CountingParser() : MarkdownParser ("") {}

    bool gotoLink (const MarkdownLink& link) override
    {
        followed.add (link.toString (MarkdownLink::UrlWithAnchor));
        return MarkdownParser::gotoLink (link);
    }

    juce::StringArray followed;
};

// Every request to the desktop goes to the recorder while the test runs.
struct RecordedShell
{
    // The callback captures `this`, so the object must stay where it is while the recorder is set.
    RecordedShell()
    {
        platform::shell::setRecorder ([this] (platform::shell::Action action, const juce::StringArray& arguments)
        {
            // Only browse requests are noted. The arguments are joined with "|", so an address
            // split into several arguments would show.
            if (action == platform::shell::Action::browse)
                opened.add (arguments.joinIntoString ("|"));

            return true;
        });
    }

    // Takes the callback out again; otherwise a later request would write to a destroyed object.
    ~RecordedShell() { platform::shell::setRecorder ({}); }

    juce::StringArray opened;
};

TEST (MarkdownLinkResolvers, TheDefaultResolverHandlesOnlyWebLinks)
{
    DocsFolder docs;
    RecordedShell shell;
    CountingParser parser;
    Parser::DefaultLinkResolver resolver (&parser);

    // The anchor is expected as not handled although it is passed on: here the parser has no text
    // in which to find it. The empty link at the end checks that a link of no kind is left alone
    // too.
    const struct
    {
        MarkdownLink link;
        bool handled;
    } cases[] = {
        { docs.link ("https://example.org/a"), true },
        { docs.link ("#anchor"), false },
        { docs.link ("getting-started/Intro.md"), false },
        { docs.link ("manual"), false },
        { docs.link ("/images/icon_star"), false },
        { docs.link ("images/a.png"), false },
        { MarkdownLink(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.link.toString (MarkdownLink::UrlWithAnchor));
        EXPECT_EQ (resolver.linkWasClicked (c.link), c.handled);
        // This resolver acts on clicks and supplies no content for any kind of link.
        EXPECT_TRUE (resolver.resolveURL (c.link).isEmpty());
    }

    // The anchor went to the parser, the web address to the opener.
    EXPECT_EQ (parser.followed, juce::StringArray ("#anchor"));
    ASSERT_EQ (shell.opened.size(), 1);

    // A prototype without a parser follows no anchor.
    Parser::DefaultLinkResolver prototype (nullptr);
    EXPECT_FALSE (prototype.linkWasClicked (docs.link ("#anchor")));
}

TEST (MarkdownLinkResolvers, OnlyPlainWebAddressesReachTheOpener)
{
    RecordedShell shell;
    // A web link needs no parser, so a null one will do here.
    Parser::DefaultLinkResolver resolver (nullptr);

    const struct
    {
        const char* text;
        const char* opened; // "" for nothing
    } cases[] = {
        { "https://example.org/a", "https://example.org/a" },
        { "http://x.y/p?q=1", "http://x.y/p?q=1" },
        { "http://user@x.y/p", "http://user@x.y/p" },
        { "http:/x", "" },
        { "https://", "" },
        { "httpfoo", "" },
        { "http://`touch f`", "" },
        { "http://$(touch f)/x", "" },
        { "http://a b/", "" },
        { "http://x.y/a b", "" },
        { "HTTP://x.y/", "" },
        { "http://x\ny/", "" },
        { "-http://x", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // One recorder serves all cases, so the previous address has to be cleared.
        shell.opened.clear();

        // Every one of them is a web link, and every click is consumed.
        const auto link = MarkdownLink::fromTextWithoutRoot (c.text, MarkdownLink::Web);
        EXPECT_TRUE (resolver.linkWasClicked (link));

        if (juce::String (c.opened).isEmpty())
            EXPECT_TRUE (shell.opened.isEmpty());
        else
            EXPECT_EQ (shell.opened, juce::StringArray (juce::String ("xdg-open|") + c.opened)); // one argument
    }

    // Asks the check directly about the host part: an IPv6 host needs its closing bracket, a colon
    // needs digits after it, and something must follow an "@". A fragment may come straight after
    // the host.
    const struct
    {
        const char* address;
        bool openable;
    } addresses[] = {
        { "http://[::1]:8080/x", true },
        { "https://host:443", true },
        { "https://host.example#top", true },
        { "http://host:abc/", false },
        { "http://host:/", false },
        { "http://[::1/x", false },
        { "http://@/", false },
        { "ftp://host/", false },
        { "", false },
    };

    for (const auto& a : addresses)
        EXPECT_EQ (Parser::DefaultLinkResolver::isOpenableWebAddress (a.address), a.openable) << a.address;
}

// A real resolver kind that says when it is asked.
template <typename Base>
struct Recording : public Base
{
    // Holds a reference, so the log has to be declared before the parser that owns the resolver.
    Recording (juce::StringArray& l, const juce::File& root) : Base (root), log (l) {}

    juce::String resolveURL (const MarkdownLink& link) override
    {
        // Logged before the real lookup, so a resolver counts as asked even when it finds nothing.
        log.add (Base::getId().toString());
        return Base::resolveURL (link);
    }

    juce::StringArray& log;
};

TEST (MarkdownLinkResolvers, ResolversOfOnePriorityAreAskedInRegistrationOrder)
{
    DocsFolder docs;
    // A page that neither resolver knows. An answer from the first would end the search and the
    // second would not appear in the log.
    const auto link = docs.link ("missing-page");

    for (const bool fileFirst : { true, false })
    {
        SCOPED_TRACE (fileFirst);
        juce::StringArray log;
        MarkdownParser parser ("");
        auto* files = new Recording<Parser::FileLinkResolver> (log, docs.root);
        auto* toc = new Recording<Parser::FolderTocCreator> (log, docs.root);

        // The two classes are unrelated pointers to the compiler, so one side of the choice is
        // cast to the common base to give the expression a type.
        parser.addLinkResolver (fileFirst ? (Parser::LinkResolver*) files : toc);
        parser.addLinkResolver (fileFirst ? (Parser::LinkResolver*) toc : files);
        // The parser's own default resolver is the third. It does not write to the log, so only
        // two names are expected.
        EXPECT_EQ (parser.getNumLinkResolvers(), 3);

        parser.getContentForLink (link);
        EXPECT_EQ (log, fileFirst ? juce::StringArray ("FileLinkResolver", "FolderTocCreator")
                                  : juce::StringArray ("FolderTocCreator", "FileLinkResolver"));
    }
}

TEST (MarkdownLinkResolvers, ClonesKeepTheirRootAndServeTheNewParser)
{
    DocsFolder docs;
    MarkdownParser first (""), second ("");

    const Parser::FileLinkResolver files (docs.root);
    const Parser::FolderTocCreator toc (docs.root);
    // The original is const and has no parser, so it acts as a prototype: clone() binds the copy
    // to the parser passed in and takes over the root.
    std::unique_ptr<Parser::LinkResolver> fileClone (files.clone (&second));
    std::unique_ptr<Parser::LinkResolver> tocClone (toc.clone (&second));

    // Checked before the next line uses the result of the same cast, which would be null for
    // another kind.
    ASSERT_NE (dynamic_cast<Parser::FileLinkResolver*> (fileClone.get()), nullptr);
    EXPECT_EQ (dynamic_cast<Parser::FileLinkResolver*> (fileClone.get())->root, docs.root);
    ASSERT_NE (dynamic_cast<Parser::FolderTocCreator*> (tocClone.get()), nullptr);
    EXPECT_EQ (dynamic_cast<Parser::FolderTocCreator*> (tocClone.get())->root, docs.root);

    // The parser becomes the owner, and release() keeps the unique_ptr from deleting the resolver
    // a second time.
    second.addLinkResolver (fileClone.release());
    second.addLinkResolver (tocClone.release());
    // The file's text can come only from the file resolver's clone, and the contents list below
    // only from the folder resolver's, so both are shown to work inside the parser.
    EXPECT_EQ (second.getContentForLink (docs.link ("getting-started/Intro.md")), "Intro text\n");
    EXPECT_TRUE (second.getContentForLink (docs.link ("empty")).startsWith ("## Content of Empty"));

    // The default resolver's clone follows anchors in the new parser.
    CountingParser target;
    // Bound to `first`, while its clone gets `target`. A clone that kept the old parser would
    // leave `followed` empty.
    const Parser::DefaultLinkResolver original (&first);
    std::unique_ptr<Parser::LinkResolver> defaultClone (original.clone (&target));
    defaultClone->linkWasClicked (docs.link ("#here"));
    EXPECT_EQ (target.followed, juce::StringArray ("#here"));
    EXPECT_EQ (defaultClone->getId().toString(), "DefaultLinkResolver");
}

} // namespace
} // namespace vantor
