/*
 * Loads a script's text into an editable document, writes it back to disk with uniform line ends,
 * and turns an error log into a list of parsed errors that is sent to listeners. After a
 * successful save the modification time and the document's save point advance together. A failed
 * save leaves both untouched.
 */
#include "core/files/ExternalScriptFile.h"

#include "core/files/CheckedFileWrite.h"

#include <cstdlib>

namespace vantor
{

ExternalScriptFile::RuntimeError::RuntimeError (const juce::String& line)
{
    file = line.upToFirstOccurrenceOf ("(", false, false);

    if (line.contains ("("))
        lineNumber = (int) std::atol (line.fromFirstOccurrenceOf ("(", false, false).toRawUTF8());
    else
        lineNumber = 0;

    juce::StringArray pieces;
    pieces.addTokens (line.fromFirstOccurrenceOf (")", false, false), ":", {});

    // Going backwards keeps the remaining indices valid on removal. The colon right after the
    // closing bracket leaves an empty first piece.
    for (int i = pieces.size(); --i >= 0;)
        if (pieces[i].trim().isEmpty())
            pieces.remove (i);

    errorLevel = pieces.size() > 0 && pieces[0].trim() == "warning" ? ErrorLevel::Warning : ErrorLevel::Error;
    errorMessage = pieces.size() > 1 ? pieces[1].trim() : juce::String();

    if (errorMessage.isEmpty())
        errorLevel = ErrorLevel::Invalid;
}

//==============================================================================
ExternalScriptFile::ExternalScriptFile (const juce::File& f)
    : lastModification (readModificationTime (f)),
      file (f)
{
    // Starting from the file's text keeps a save from wiping a file that
    // nobody edited.
    if (file.existsAsFile())
    {
        content.replaceAllContent (file.loadFileAsString());
        content.clearUndoHistory();
        content.setSavePoint();
    }
}

ExternalScriptFile::~ExternalScriptFile()
{
    runtimeErrorBroadcaster.removeAllListeners();
}

juce::int64 ExternalScriptFile::readModificationTime (const juce::File& f)
{
    if (! f.exists())
        return 0;

    return f.getLastModificationTime().toMilliseconds();
}

void ExternalScriptFile::setRuntimeErrors (const juce::String& errorLog)
{
    runtimeErrors.clear();

    // Empty lines (a log's closing line break) are no errors.
    for (const auto& line : juce::StringArray::fromLines (errorLog))
        if (line.isNotEmpty())
            runtimeErrors.add (RuntimeError (line));

    runtimeErrorBroadcaster.sendMessage (juce::sendNotificationSync, &runtimeErrors);
}

juce::Result ExternalScriptFile::saveFile()
{
    // Pairs go first: replacing the lone carriage return first would turn one Windows line end
    // into two line feeds.
    const auto text = content.getAllContent().replace ("\r\n", "\n").replace ("\r", "\n");

    if (! CheckedFileWrite::replaceWithText (file, text))
        return juce::Result::fail ("Can't write " + file.getFullPathName());

    lastModification = readModificationTime (file);
    content.setSavePoint();
    return juce::Result::ok();
}

} // namespace vantor
