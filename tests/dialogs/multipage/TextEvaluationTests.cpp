#include "dialogs/multipage/TextEvaluation.h"
#include "tests/dialogs/multipage/MultipageTestSupport.h"

namespace vantor::multipage::test
{

TEST (MultipageTextEvaluation, ExpandsReferences)
{
    auto state = makeState (juce::JSON::parse (R"({"GlobalState": {
        "a": "one", "b": "$a!", "n": 5, "file": "a.txt", "half": 0.5, "yes": true, "no": false,
        "x_1": "X", "empty": ""}})"));

    const std::pair<const char*, const char*> cases[] = {
        { "No variables", "No variables" },
        { "x$a", "xone" },
        { "$b", "one!" },
        { "$a.txt", "one.txt" },
        { "cost: $ 5", "cost:  5" },
        { "$$a", "one" },
        { "total $n%", "total 5%" },
        { "$missing-end", "-end" },
        { "ends with $", "ends with $" },
        { "path/$file", "path/a.txt" },
        { "[$x_1]", "[X]" },
        { "$a-$a.$a/$a $a", "one-one.one/one one" },
        { "$half", "0.5" },
        { "$yes$no", "10" },
        { "<$empty>", "<>" },
        { "$", "$" },
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (evaluateText (juce::String::fromUTF8 (text), *state), juce::String::fromUTF8 (expected)) << text;

    const juce::String plain ("No variables here");
    EXPECT_EQ (evaluateText (plain, *state).getCharPointer().getAddress(), plain.getCharPointer().getAddress())
        << "a text without $ is returned without a copy";
}

TEST (MultipageTextEvaluation, CyclesEndAtTheDepthLimit)
{
    auto state = makeState (juce::JSON::parse (R"({"GlobalState": {
        "self": "[$self]", "p": "$q", "q": "$r", "r": "$p", "fan": "$fan$fan$fan$fan"}})"));

    juce::String nested;

    for (int i = 0; i < maxExpansionDepth; ++i)
        nested << "[";

    for (int i = 0; i < maxExpansionDepth; ++i)
        nested << "]";

    EXPECT_EQ (evaluateText ("$self", *state), nested);
    EXPECT_EQ (evaluateText ("<$p>", *state), "<>");

    // Four references a level would be 4^16 look-ups; the budget ends them.
    EXPECT_EQ (evaluateText ("$fan", *state), "");
}

TEST (MultipageTextEvaluation, ValuesBringInABoundedText)
{
    // 4096 references to a value of 4096 characters would be 16M characters.
    auto state = makeState();
    state->setValue ("long", juce::String::repeatedString ("x", 4096));

    juce::String many;

    for (int i = 0; i < 4096; ++i)
        many << "$long";

    state->setValue ("many", many);

    const auto result = evaluateText ("<$many>", *state);
    EXPECT_TRUE (result.startsWith ("<xxxx"));
    EXPECT_EQ (result.length(), maxExpandedCharacters + 2) << "the values are cut at the limit, the text's own characters stay";
    EXPECT_TRUE (result.endsWith ("x>"));
}

} // namespace vantor::multipage::test
