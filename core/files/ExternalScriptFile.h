#pragma once

// ExternalScriptFile: one script file that scripts include from outside the
// script modules. It holds the file's text as an editable document (read from
// disk when the object is made), remembers when the file was last written and
// keeps the runtime errors last reported for it, which it sends to its
// listeners. A script module that includes the file gives it the error text
// of its last compilation (empty when the file compiled).
//
// RuntimeError parses one line of an error log of the form
//   file(line): level: message
// (level "warning" gives a warning; any other level an error; a line without
// a message is invalid).
//
// Threads: the message thread (the documents are edited and saved there).

#include "ui/infrastructure/messaging/LambdaBroadcaster.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace vantor
{

class ExternalScriptFile : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ExternalScriptFile>;

    enum class ResourceType
    {
        EmbeddedInPlugin = 0, // never written to disk
        FileBased = 1
    };

    struct RuntimeError
    {
        enum class ErrorLevel
        {
            Error = 0,
            Warning = 1,
            Invalid = 2
        };

        RuntimeError() = default;

        // Parses one line of an error log.
        explicit RuntimeError (const juce::String& line);

        ErrorLevel errorLevel = ErrorLevel::Invalid;
        juce::String file;
        int lineNumber = -1;
        juce::String errorMessage;
    };

    using ErrorBroadcaster = LambdaBroadcaster<const juce::Array<RuntimeError>*>;

    // A file on disk. Its current text (when it exists) is the document's
    // starting content, marked as saved.
    explicit ExternalScriptFile (const juce::File& file);
    ~ExternalScriptFile() override;

    const juce::File& getFile() const noexcept { return file; }
    juce::CodeDocument& getFileDocument() noexcept { return content; }
    ResourceType getResourceType() const noexcept { return resourceType; }

    // Milliseconds since 1970 of the file's last write as seen when the
    // object was made or last saved; 0 when the file could not be queried.
    juce::int64 getLastModification() const noexcept { return lastModification; }

    // Replaces the runtime errors by the ones parsed from every line of the
    // log and sends them to the listeners.
    void setRuntimeErrors (const juce::String& errorLog);

    const juce::Array<RuntimeError>& getRuntimeErrors() const noexcept { return runtimeErrors; }

    // The compile error of the file as the including module's last
    // compilation reported it.
    void setErrorMessage (const juce::String& message) { errorMessage = message; }
    const juce::String& getErrorMessage() const noexcept { return errorMessage; }
    ErrorBroadcaster& getRuntimeErrorBroadcaster() noexcept { return runtimeErrorBroadcaster; }

    // Writes the document to the file: UTF-8 without byte-order mark, line
    // feeds only. On success the new modification time is read and the
    // document marked as saved; a failed write leaves the document unsaved.
    juce::Result saveFile();

private:
    static juce::int64 readModificationTime (const juce::File& f);

    juce::int64 lastModification = 0;
    ResourceType resourceType = ResourceType::FileBased;
    ErrorBroadcaster runtimeErrorBroadcaster;
    juce::Array<RuntimeError> runtimeErrors;
    juce::String errorMessage;
    juce::File file;
    juce::CodeDocument content;

    JUCE_DECLARE_NON_COPYABLE (ExternalScriptFile)
};

} // namespace vantor
