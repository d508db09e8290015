// .ci/failure-tail, which CI uses to show why a test failed: the last 40
// lines of one test's output, read from a small ctest log with the layout
// ctest writes (a header per test, its output between "Output:" and its
// dashes, and "<end of output>").

#include "tests/support/ChildRun.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{

juce::String testBlock (int index, const juce::String& name, const juce::StringArray& output)
{
    const auto dashes = juce::String::repeatedString ("-", 58);
    juce::StringArray lines { juce::String (index) + "/4 Testing: " + name,
                              juce::String (index) + "/4 Test: " + name,
                              "Command: \"/build/tests/some_tests\" \"--gtest_filter=...\"",
                              "Directory: /build/tests",
                              "\"" + name + "\" start time: Jan 03 02:00 UTC",
                              "Output:",
                              dashes };
    lines.addArray (output);
    lines.addArray ({ "<end of output>", "Test time =   0.01 sec", dashes, "Test Failed.", dashes });
    return lines.joinIntoString ("\n") + "\n";
}

// prefix + first ... prefix + last.
juce::StringArray numbered (const juce::String& prefix, int first, int last)
{
    juce::StringArray lines;

    for (int i = first; i <= last; ++i)
        lines.add (prefix + juce::String (i));

    return lines;
}

juce::String tailOf (const juce::File& log, const juce::String& name, int& exitCode)
{
    const auto run = vantor::test::runChild ({ juce::String (CORVANE_SOURCE_DIR) + "/.ci/failure-tail", log.getFullPathName(), name });
    exitCode = run.exitCode;
    return run.output;
}

} // namespace

TEST (CiFailureTail, PrintsTheEndOfTheNamedTestsOutputAlone)
{
    // A parameterised name with spaces (its first word names another test
    // too), a backslash and a quote; one with regular-expression characters
    // whose output holds a line like a test header.
    const juce::String spaced = "Cases/Suite.Test/a  # GetParam() = \"x\\ny\" <40-00 01-00>";
    const juce::String special = "A/B.C+[x]*?(y)|$";

    const auto log = vantor::test::testHome().getChildFile ("ci-tail").getChildFile ("LastTest.log");
    ASSERT_TRUE (log.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (log.replaceWithText ("Start testing: Jan 03 02:00 UTC\n" + juce::String::repeatedString ("-", 58) + "\n"
                                      + testBlock (1, "Cases/Suite.Test/a", numbered ("short ", 1, 3))
                                      + testBlock (2, spaced, numbered ("line ", 1, 45))
                                      + testBlock (3, special, { "first", "3/4 Testing: Plain.Name", "last" })
                                      + testBlock (4, "Plain.Name", { "plain" })
                                      + "End testing: Jan 03 02:01 UTC\n",
                                      false, false, "\n"));

    struct Case
    {
        juce::String name;
        juce::StringArray expected;
    };

    const Case cases[] {
        { spaced, numbered ("line ", 6, 45) },
        { special, { "first", "3/4 Testing: Plain.Name", "last" } },
        { "Cases/Suite.Test/a", numbered ("short ", 1, 3) },
        { "Plain.Name", { "plain" } },
        { "Plain.Missing", {} },
        { "A/B.C", {} },
    };

    for (const auto& c : cases)
    {
        int exitCode = -1;
        const auto text = tailOf (log, c.name, exitCode);
        EXPECT_EQ (exitCode, 0) << c.name << "\n" << text;
        EXPECT_EQ (text, c.expected.isEmpty() ? juce::String() : c.expected.joinIntoString ("\n") + "\n") << c.name;
    }

    // A tree whose log is missing or empty: nothing, and no error.
    int exitCode = -1;
    EXPECT_EQ (tailOf (log.getSiblingFile ("missing.log"), spaced, exitCode), juce::String());
    EXPECT_EQ (exitCode, 0);

    ASSERT_TRUE (log.replaceWithText ("", false, false, "\n"));
    EXPECT_EQ (tailOf (log, spaced, exitCode), juce::String());
    EXPECT_EQ (exitCode, 0);
}
