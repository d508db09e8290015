// The build-time tool that makes the embedded project: with the product's
// sources and a table of maker settings it writes the blobs' source; a table
// it cannot use (a setting missing, unknown, empty or holding a quote, a
// download host in capitals or without its "/", a base address that is no
// web address), a layout position that is no 32-bit whole number or a wrong
// command line makes it exit 1 with the reason and write nothing.

#include "tests/support/TestSupport.h"
#include "tests/tools/ToolRunTestSupport.h"

#include <gtest/gtest.h>

namespace
{

const juce::String host ("\"DOWNLOAD_HOST_PREFIX\": \"localhost/\"");
const juce::String base ("\"DOWNLOAD_BASE_ADDRESS\": \"http://127.0.0.1:8149/\"");
const juce::String mail ("\"SUPPORT_EMAIL\": \"support@localhost\"");
const juce::String page ("\"WEB_PAGE\": \"http://127.0.0.1:8149/\"");
const juce::String updates ("\"UPDATE_INFO_ADDRESS\": \"http://127.0.0.1:8149/updates.json\"");

juce::String table (const juce::StringArray& entries)
{
    return "{ " + entries.joinIntoString (", ") + " }";
}

} // namespace

TEST (EmbedProjectTool, WritesTheProjectOnlyWithACompleteTableOfMakerSettings)
{
    const auto work = vantor::test::testHome().getChildFile ("embed-tool");
    ASSERT_TRUE (work.createDirectory());
    const auto settings = work.getChildFile ("settings.json");
    const auto output = work.getChildFile ("out/project.cpp");

    const auto run = [&] (const juce::String& text)
    {
        EXPECT_TRUE (settings.replaceWithText (text));
        output.deleteFile();
        return vantor::test::runTool (CORVANE_EMBED_TOOL, { CORVANE_EMBEDDED_SOURCE_DIR, settings.getFullPathName(), output.getFullPathName() });
    };

    const auto good = run (table ({ host, base, mail, page, updates }));
    EXPECT_EQ (good.exitCode, 0) << good.output;
    ASSERT_TRUE (output.existsAsFile());
    EXPECT_TRUE (output.loadFileAsString().contains ("externalFiles[]"));

    struct Case
    {
        juce::String table, reason;
    };

    const Case cases[] = {
        { table ({ host, base, mail, page }), "UPDATE_INFO_ADDRESS must be a text" },
        { table ({ host, base, mail, page, updates, "\"OTHER\": \"x\"" }), "unknown setting OTHER" },
        { table ({ host, base, mail, "\"WEB_PAGE\": \"\"", updates }), "WEB_PAGE is empty" },
        { table ({ host, base, "\"SUPPORT_EMAIL\": \"a\\\"b\"", page, updates }), "SUPPORT_EMAIL may only hold printable ASCII" },
        { table ({ "\"DOWNLOAD_HOST_PREFIX\": \"LocalHost/\"", base, mail, page, updates }), "DOWNLOAD_HOST_PREFIX must be a lower-case host" },
        { table ({ "\"DOWNLOAD_HOST_PREFIX\": \"localhost\"", base, mail, page, updates }), "DOWNLOAD_HOST_PREFIX must be a lower-case host" },
        { table ({ host, "\"DOWNLOAD_BASE_ADDRESS\": \"ftp://x/\"", mail, page, updates }), "DOWNLOAD_BASE_ADDRESS must start with" },
        { "[ 1, 2 ]", "not a JSON object" },
    };

    for (const auto& c : cases)
    {
        const auto r = run (c.table);
        EXPECT_EQ (r.exitCode, 1) << c.table;
        EXPECT_TRUE (r.output.contains (c.reason)) << c.table << "\n" << r.output;
        EXPECT_FALSE (output.exists()) << c.table;
    }

    for (const auto& arguments : { juce::StringArray { "--help" }, juce::StringArray { CORVANE_EMBEDDED_SOURCE_DIR, settings.getFullPathName() } })
    {
        const auto r = vantor::test::runTool (CORVANE_EMBED_TOOL, arguments);
        EXPECT_EQ (r.exitCode, 1) << arguments.joinIntoString (" ");
        EXPECT_TRUE (r.output.contains ("usage: corvane-embed-project")) << r.output;
    }
}

TEST (EmbedProjectTool, RefusesALayoutPositionBeyondAWholeNumberOf32Bits)
{
    const auto work = vantor::test::testHome().getChildFile ("embed-layout");
    const auto sources = work.getChildFile ("embedded");
    ASSERT_TRUE (juce::File (CORVANE_EMBEDDED_SOURCE_DIR).copyDirectoryTo (sources));
    const auto settings = work.getChildFile ("settings.json");
    ASSERT_TRUE (settings.replaceWithText (table ({ host, base, mail, page, updates })));
    const auto output = work.getChildFile ("project.cpp");

    const auto layout = sources.getChildFile ("Layout.json");
    const auto original = layout.loadFileAsString();
    const juce::String row ("[\"MainLogo\", \"ScriptImage\", \"\", [262, 229, 364, 75]");
    ASSERT_TRUE (original.contains (row));

    for (const auto* x : { "4294967558", "-2147483649" })
    {
        output.deleteFile();
        ASSERT_TRUE (layout.replaceWithText (original.replace (row, "[\"MainLogo\", \"ScriptImage\", \"\", [" + juce::String (x) + ", 229, 364, 75]")));
        const auto r = vantor::test::runTool (CORVANE_EMBED_TOOL, { sources.getFullPathName(), settings.getFullPathName(), output.getFullPathName() });
        EXPECT_EQ (r.exitCode, 1) << x << "\n" << r.output;
        EXPECT_TRUE (r.output.contains ("MainLogo: x must be a whole number")) << x << "\n" << r.output;
        EXPECT_FALSE (output.exists()) << x;
    }
}

// The product's own table: a manifest's address "<host>/<path>" is fetched
// as the base followed by "<path>" (the server joins them as a child
// address), which must be "https://" and the whole address, on the maker's
// host (a base of "https://" alone made "<path>" the host).
TEST (EmbedProjectTool, TheProductsTableFetchesEveryAddressFromTheDownloadHost)
{
    const auto settings = juce::JSON::parse (juce::File (CORVANE_SOURCE_DIR).getChildFile ("project/MakerSettings.json"));
    const auto prefix = settings["DOWNLOAD_HOST_PREFIX"].toString();
    const auto baseAddress = settings["DOWNLOAD_BASE_ADDRESS"].toString();
    ASSERT_TRUE (prefix.endsWithChar ('/')) << prefix;

    for (const juce::String path : { "Demo_Samples.vdx", "lib/2026/Demo_Instrument.vdx" })
    {
        const auto address = prefix + path;
        const auto fetched = juce::URL (baseAddress).getChildURL (address.substring (prefix.length()));
        EXPECT_EQ (fetched.toString (false), "https://" + address);
        EXPECT_EQ (fetched.getDomain(), prefix.dropLastCharacters (1));
    }
}
