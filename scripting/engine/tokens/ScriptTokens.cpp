// The completion token classes of the interpreter (TokenProvider.h).

#include "scripting/engine/tokens/TokenProvider.h"

#include "core/compression/ValueTreeReader.h"
#include "docs/DocumentationSite.h"

namespace vantor
{

//==============================================================================
const juce::String& ScriptTokenTexts::bodyTemplate()
{
    // The run of tab, space and newline inside the body is the marker caretInBody searches for, so
    // a change of layout here has to keep that sequence or be made in both places.
    static const juce::String body ("\n{\n\t \n}");
    return body;
}

// Case-sensitive: the first four tests match anywhere in the name, so "setOn" covers
// "setOnBeatChange" and every other name holding it. The last four compare the whole name, because
// a substring test for "find" or "map" would also catch longer, unrelated names.
bool ScriptTokenTexts::takesCallback (const juce::String& methodName)
{
    return methodName.contains ("Callback") || methodName.contains ("setPaintRoutine")
           || methodName.contains ("setErrorFunction") || methodName.contains ("setOn")
           || methodName == "find" || methodName == "filter" || methodName == "map" || methodName == "some";
}

// Turns a declared method into text ready to insert. Object "t", method "setTimerCallback" and
// arguments "(var timerCallback)" give "t.setTimerCallback(function()", the body template and
// ");". The parentheses come from the arguments property itself; a missing property reads as empty
// text.
juce::String ScriptTokenTexts::createCallTemplate (const juce::String& objectName, const juce::ValueTree& methodTree)
{
    struct Parameters
    {
        // Argument name in the first table, method name in the second.
        const char* key;
        const char* functionParameters;
    };

    // Callback arguments by their declared name.
    static const Parameters byArgument[] = {
        { "timerCallback", "" },
        { "paintFunction", "g" },
        { "mouseCallbackFunction", "event" },
        { "loadingCallback", "isPreloading" },
        { "loadCallback", "obj" },
        { "saveCallback", "" },
        { "loadingFunction", "" },
        { "displayFunction", "displayValue" },
        { "contentFunction", "changedIndex" },
        { "testFunction", "currentValue, index, arr" },
        { "errorCallback", "state, message" },
        { "playbackCallback", "timestamp, playState" },
        { "updateCallback", "index, value" },
        { "presetPreCallback", "presetData" },
        { "presetPostCallback", "presetFile" },
        { "newProcessFunction", "fftData, startIndex" },
        { "backgroundTaskFunction", "thread" },
        { "newFinishCallback", "isFinished, wasCancelled" },
    };

    // The transport callbacks take "var f"; their parameters by method.
    static const Parameters byMethod[] = {
        { "setOnBeatChange", "beatIndex, isNewBar" },
        { "setOnSignatureChange", "nom, denom" },
        { "setOnTempoChange", "newTempo" },
        { "setOnTransportChange", "isPlaying" },
    };

    const auto name = methodTree.getProperty ("name").toString();
    auto arguments = methodTree.getProperty ("arguments").toString();
    auto code = objectName + "." + name;

    if (takesCallback (name))
    {
        // The loop does not stop at the first hit, so a method declaring two known callbacks gets
        // a function for each. An argument listed in neither table stays as declared.
        for (const auto& p : byArgument)
            if (arguments.contains (p.key))
                arguments = arguments.replace ("var " + juce::String (p.key),
                                               "function(" + juce::String (p.functionParameters) + ")" + bodyTemplate());

        for (const auto& p : byMethod)
            if (code.contains (p.key))
                arguments = arguments.replace ("var f", "function(" + juce::String (p.functionParameters) + ")" + bodyTemplate());

        return code + arguments + ";";
    }

    // Methods outside takesCallback get no closing semicolon. This shorter body has no line break
    // after its brace but still holds tab, space, newline, so caretInBody finds it too.
    return code + arguments.replace ("var callback", "function()\n{\t \n}");
}

juce::String ScriptTokenTexts::linkForm (const juce::String& name)
{
    return MarkdownLink::Helpers::getSanitizedName (name);
}

// Takes both path forms used below: methodLinkPath starts without a slash, the path of
// DebugInformationToken with one.
juce::String ScriptTokenTexts::documentationUrl (const juce::String& linkPath)
{
    // One slash between the site and the path, whichever way it is written.
    return juce::String (documentationSiteAddress) + (linkPath.startsWithChar ('/') ? linkPath : "/" + linkPath);
}

// The two spaces before the newline are a Markdown hard line break, which puts the link on its own
// line below the description it is appended to.
juce::String ScriptTokenTexts::docReferenceLine (const juce::String& linkPath)
{
    return "  \n[Doc Reference](" + documentationUrl (linkPath) + ")";
}

// Answers the range of the single space inside the function body, so that typing replaces it. For
// bodyTemplate alone the tab is at index 3 and the range is 4 to 5. Only the first body in the
// code is marked; text without one gives an empty array, which ObjectMethodToken takes as its cue
// to fall back.
juce::Array<juce::Range<int>> ScriptTokenTexts::caretInBody (const juce::String& code)
{
    const auto i = code.indexOf ("\t \n");

    if (i < 0)
        return {};

    return { juce::Range<int> (i + 1, i + 2) };
}

juce::StringArray ScriptTokenTexts::getGlobalApiNames()
{
    static const juce::StringArray names { "Engine", "Console", "Content", "Colours", "Sampler", "Synth",
                                           "Math", "Settings", "Server", "FileSystem", "Message", "Date" };
    return names;
}

// Kept apart from the tokenizer's VANTOR_SCRIPT_KEYWORDS: it holds those 29 words plus "readLock"
// and "writeLock", which the tokenizer reads as plain identifiers. A new keyword has to be added
// to both lists.
const juce::StringArray& ScriptTokenTexts::getKeywords()
{
    static const juce::StringArray keywords { "var", "if", "else", "do", "null", "while", "for", "break",
                                              "continue", "undefined", "function", "return", "true", "false",
                                              "new", "typeof", "switch", "case", "default", "reg", "in", "inline",
                                              "const", "global", "local", "include", "readLock", "writeLock",
                                              "extern", "namespace", "isDefined" };
    return keywords;
}

//==============================================================================
IncludeFileToken::IncludeFileToken (const juce::File& scriptsFolder, const juce::File& file)
    : Token ("include(" + file.getRelativePathFrom (scriptsFolder).replaceCharacter ('\\', '/').quoted() + ");")
{
    // The full path is only shown; the inserted text has the path relative to the scripts folder
    // with forward slashes, so "UI\Knob.js" becomes include("UI/Knob.js"); on Windows as well.
    description = "`" + file.getFullPathName() + "`";
    priority = 100;
    colour = juce::Colour (0xFFFF00FF);
}

// An empty class id means the token stands alone, without an object before it; both methods below
// branch on that.
TokenWithDot::TokenWithDot (const juce::String& t, const juce::String& c) : Token (t), classId (c) {}

bool TokenWithDot::isMatch (const juce::String& input, const juce::String& previousToken, int lineNumber) const
{
    // The two parts are joined with no separator, so the dot typed after the object must arrive in
    // one of them for the full "object.member" text to match.
    if (classId.isNotEmpty())
        return matchesText (previousToken + input, text);

    // After a previous token, a token without an object is never offered.
    return previousToken.isEmpty() && Token::isMatch (input, previousToken, lineNumber);
}

// For "Math.abs(var x)" the input "Math.a" inserts "abs(var x)", while "Ma" inserts the whole
// text. The cut is at the last dot, so the texts of derived classes must have no dot after the
// member name, neither in arguments nor in a function body.
juce::String TokenWithDot::getTextToInsert (const juce::String& input) const
{
    if (classId.isEmpty() || ! input.containsChar ('.'))
        return text;

    // The object and the dot are typed already.
    return text.fromLastOccurrenceOf (".", false, false);
}

TemplateToken::TemplateToken (const juce::ValueTree& methodTree, const juce::String& objectName)
    : TokenWithDot (ScriptTokenTexts::createCallTemplate (objectName, methodTree), objectName)
{
    priority = objectName == "g" ? 100 : 110;
    colour = juce::Colour (0xFFAAAA66);
    description = methodTree.getProperty ("description").toString();
}

ObjectConstantToken::ObjectConstantToken (const DebugInformationBase& objectEntry, const juce::String& constantName,
                                          const juce::var& value)
    : TokenWithDot (objectEntry.getNameText() + "." + constantName, objectEntry.getNameText())
{
    priority = 99;
    colour = juce::Colour (0xFF88EECC);
    description = "Constant value: `" + ValueTreeReader::toText (value) + "`";
}

LookAndFeelToken::LookAndFeelToken (const juce::String& objectName, const juce::String& functionName)
    : TokenWithDot (objectName + ".registerFunction(" + functionName.quoted() + ", function(g, obj)"
                        + ScriptTokenTexts::bodyTemplate() + ");",
                    objectName),
      link (MarkdownLink::fromTextWithoutRoot ("/glossary/custom_lookandfeel#" + ScriptTokenTexts::linkForm (functionName)))
{
    priority = 0;
    colour = juce::Colour (0xFFFFF5EE);
    description = "Override the paint routine for `" + functionName + "`.  \n> Press F1 for additional information.";
}

juce::Array<juce::Range<int>> LookAndFeelToken::getParameterRanges (const juce::String& input) const
{
    // Ranges count from the start of the text really inserted, which is shorter once the object
    // and dot are typed, so they are computed on that and not on the full text.
    return ScriptTokenTexts::caretInBody (getTextToInsert (input));
}

//==============================================================================
namespace
{

juce::String methodLinkPath (const juce::String& className, const juce::String& methodName)
{
    return "scripting/scripting-api/" + ScriptTokenTexts::linkForm (className) + "#"
           + ScriptTokenTexts::linkForm (methodName) + "/";
}

// The text a debug entry's token stands for: its insert text, with the
// parent's name for a "%PARENT%" placeholder.
juce::String debugTokenText (const DebugInformationBase& entry, const DebugInformationBase* parent)
{
    // With parent "Knob", "%PARENT%.gain" becomes "Knob.gain": everything up to the last
    // placeholder is dropped. Without a parent the placeholder stays in the text.
    auto t = entry.getLookupName();

    if (parent != nullptr && t.contains ("%PARENT%"))
        t = parent->getNameText() + t.fromLastOccurrenceOf ("%PARENT%", false, false);

    return t;
}

} // namespace

using TokenProvider = VantorJavascriptEngine::TokenProvider;

TokenProvider::ObjectMethodToken::ObjectMethodToken (const juce::ValueTree& tree, DebugInformationBase::Ptr objectEntry)
    : TokenWithDot (ScriptTokenTexts::createCallTemplate (objectEntry->getNameText(), tree), objectEntry->getNameText()),
      methodTree (tree),
      entry (objectEntry)
{
    // The class name is the type of the method tree's parent, so the tree passed in must still be
    // attached to its class; a detached one gives an empty class in the link.
    const auto path = methodLinkPath (tree.getParent().getType().toString(), tree.getProperty ("name").toString());
    link = MarkdownLink::fromTextWithoutRoot (path);
    priority = 100;
    colour = juce::Colour (0xFFEE88CC);
    description = tree.getProperty ("description").toString() + ScriptTokenTexts::docReferenceLine (path);
}

juce::Array<juce::Range<int>> TokenProvider::ObjectMethodToken::getParameterRanges (const juce::String& input) const
{
    // A callback body takes precedence: the caret goes inside it. Calls without one use the base
    // class's ranges.
    const auto ranges = ScriptTokenTexts::caretInBody (getTextToInsert (input));
    return ranges.isEmpty() ? Token::getParameterRanges (input) : ranges;
}

// Unlike ObjectMethodToken, this keeps the arguments exactly as declared, with no function
// template and no semicolon.
TokenProvider::ApiToken::ApiToken (const juce::String& className, const juce::ValueTree& tree)
    : TokenWithDot (className + "." + tree.getProperty ("name").toString() + tree.getProperty ("arguments").toString(), className)
{
    const auto path = methodLinkPath (className, tree.getProperty ("name").toString());
    link = MarkdownLink::fromTextWithoutRoot (path);
    priority = 100;
    colour = juce::Colour (0xFF66AACC);
    description = tree.getProperty ("description").toString() + ScriptTokenTexts::docReferenceLine (path);
}

// The parent is read only during construction and not kept, whereas the entry is held by the token
// and must not be null. The parent's name becomes the class id, so an entry without a parent
// matches only where no previous token stands.
TokenProvider::DebugInformationToken::DebugInformationToken (DebugInformationBase::Ptr e, const juce::ValueTree& tree,
                                                              juce::Colour c, const DebugInformationBase* parent)
    : TokenWithDot (debugTokenText (*e, parent), parent != nullptr ? parent->getNameText() : juce::String()),
      entry (e),
      apiTree (tree),
      isGlobalApiObject (ScriptTokenTexts::getGlobalApiNames().contains (e->getTypeText()))
{
    priority = 110;
    colour = c;

    const auto classText = entry->getTypeText();
    juce::String linkPath;

    if (classText.isNotEmpty())
    {
        linkPath = "/scripting/scripting-api" + MarkdownLink::Helpers::getSanitizedLinkPath (classText);
        link = MarkdownLink::fromTextWithoutRoot (linkPath);
    }

    if (! isGlobalApiObject)
    {
        description = "**Type:** `" + classText + "`  \n";

        const auto help = entry->getDescription().getText();

        if (help.isNotEmpty())
            description << help;
    }
    else if (link.getType() != MarkdownLink::Invalid)
    {
        // linkPath is filled here: this branch needs a type from the global API names, none of
        // which is empty.
        description = " [Doc Reference](" + ScriptTokenTexts::documentationUrl (linkPath) + ")";
    }
}

TokenProvider::KeywordToken::KeywordToken (const juce::String& keyword) : Token (keyword)
{
    priority = 50;
    colour = juce::Colour (0x88EE55CC);
    description = "VantorScript keyword";
}

bool TokenProvider::KeywordToken::isMatch (const juce::String& input, const juce::String& previousToken, int) const
{
    return previousToken.isEmpty() && matchesText (input, text);
}

} // namespace vantor
