#pragma once

// The seven actions whose work runs at once, on the thread that performs
// them (namespace multipage::factory; all hidden on the page):
// - Skip: moves past its page in the direction of the navigation in
//   progress, or, called by a script ("OnCall") with a "Target" page number
//   from 1, jumps there (with "CheckSubmit" after the shown page's check;
//   a refused check keeps the shown page and its index). The move is
//   posted to the message thread. A backward skip on the first page does
//   nothing (it would show the first page again, and skip again, for ever).
// - Launch: "Text" expanded: a web address opens in the browser ("https://"
//   put before one without a scheme); an absolute path of a folder is
//   revealed, of a file opened, or started with the expanded "Args" as its
//   one argument; a relative path, or one built on an empty value, does
//   nothing; a missing one fails "The file does not exist". All through the
//   desktop layer (platform/shell/DesktopShell.h), never a command line.
// - FileAction: one of eight file operations ("ActionType"), logged as one
//   "PERFORM " or "SIMULATE " line. Source and Target must be absolute
//   paths after expansion ("$name" texts that are empty would otherwise
//   name the root, and relative ones the host's working folder): else the
//   operation fails and touches nothing; so does a path whose last part is
//   "." or ".." (it names a folder above its text). "DeleteFile" never
//   deletes a volume root, the home folder or a folder that holds it (the
//   entry's folder compared with links resolved; a link itself may go),
//   "MoveFile" never moves one away, and a failed deletion is reported.
// - RelativeFileLoader: the path of a special folder (with "RelativePath")
//   stored under its ID when that value is empty.
// - AppDataFileWriter: the link file ("LinkWindows" in the application-
//   data folder / Company / ProjectName) written through the front end's
//   link writer, whole or not at all; the old link stays on failure.
// - JavascriptFunction: "Code" run in the dialog's script engine, or the
//   host callback of "{BIND::name}" called with (ID, value store).
// - ClipboardLoader: the clipboard's text (through the dialog seam) into
//   the value store under "Target".
//
// Threads: as Action.h. File operations block the caller meanwhile.

#include "dialogs/multipage/actions/Action.h"

namespace vantor::multipage::factory
{

class Skip : public ImmediateAction
{
public:
    Skip (Dialog& dialog, int width, const juce::var& description);

    static const juce::Identifier& getStaticId();
    juce::String getDescription() const override { return "skipPage()"; }
    juce::Result onAction() override;
};

class Launch : public ImmediateAction
{
public:
    Launch (Dialog& dialog, int width, const juce::var& description);

    static const juce::Identifier& getStaticId();
    juce::String getDescription() const override;
    juce::Result onAction() override;

private:
    juce::String target, arguments;
};

class FileAction : public ImmediateAction
{
public:
    FileAction (Dialog& dialog, int width, const juce::var& description);

    static const juce::Identifier& getStaticId();
    static juce::StringArray getActionTypes();
    juce::String getDescription() const override { return "FileAction"; }
    juce::Result onAction() override;
};

class RelativeFileLoader : public ImmediateAction
{
public:
    RelativeFileLoader (Dialog& dialog, int width, const juce::var& description);

    static const juce::Identifier& getStaticId();
    static juce::StringArray getSpecialLocations();
    juce::String getDescription() const override { return "FileLoader"; }
    bool usesValueCondition() const override { return false; }
    juce::Result onAction() override;
};

class AppDataFileWriter : public ImmediateAction
{
public:
    AppDataFileWriter (Dialog& dialog, int width, const juce::var& description);

    static const juce::Identifier& getStaticId();
    juce::String getDescription() const override { return "writeAppDataFile(" + id.toString() + ")"; }
    bool usesValueCondition() const override { return false; }
    juce::Result onAction() override;
    void paint (juce::Graphics& g) override;

    // Empty unless "Target" is "LinkFile" and the dialog names a company
    // and a project.
    const juce::String& getTargetFile() const noexcept { return targetFile; }

private:
    juce::String targetFile;
};

class JavascriptFunction : public ImmediateAction
{
public:
    JavascriptFunction (Dialog& dialog, int width, const juce::var& description);

    static const juce::Identifier& getStaticId();
    juce::String getDescription() const override { return "function() {...}"; }
    bool usesValueCondition() const override { return false; }
    juce::Result onAction() override;
};

class ClipboardLoader : public ImmediateAction
{
public:
    ClipboardLoader (Dialog& dialog, int width, const juce::var& description);

    static const juce::Identifier& getStaticId();
    juce::String getDescription() const override;
    bool usesValueCondition() const override { return false; }
    juce::Result onAction() override;
};

} // namespace vantor::multipage::factory
