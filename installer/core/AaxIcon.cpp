/*
 * Sets the attributes behind a plug-in bundle's folder icon by calling a supplied runner up to
 * three times, in a fixed order: the folder, its parent, then desktop.ini. One helper turns each
 * outcome into a result, and the first failed one is returned at once. The form without a runner
 * passes in the platform's own.
 */
#include "installer/core/AaxIcon.h"

#include "installer/core/FileErrors.h"

#include <sys/stat.h>

namespace vantor::installer
{

namespace
{

bool exists (const juce::File& f)
{
    struct stat st {};
    return f != juce::File() && ::stat (f.getFullPathName().toRawUTF8(), &st) == 0;
}

juce::Result run (const platform::AttribRunner& runner, const juce::StringArray& arguments, const char* failure)
{
    const auto r = runner (arguments);

    // The start error is tested first, since an exit code means something only for a program that
    // ran.
    if (r.startError != 0)
        return juce::Result::fail (io_error_text (r.startError));

    return r.exitCode == 0 ? juce::Result::ok() : juce::Result::fail (failure);
}

} // namespace

juce::Result fix_aax_icon (const juce::String& folderPath, const platform::AttribRunner& runner)
{
    // A relative path becomes the empty file, which exists() refuses, so it is reported as a
    // missing folder and not resolved against the working directory.
    const auto folder = juce::File::isAbsolutePath (folderPath) ? juce::File (folderPath) : juce::File();

    if (! exists (folder))
        return juce::Result::fail ("Folder does not exist: " + folderPath);

    if (auto r = run (runner, { "+r", folder.getFullPathName() }, "Could not set ReadOnly attribute on the AAX plugin folder.");
        r.failed())
        return r;

    // A folder without a parent (the root) is its own.
    const auto parent = folder.getParentDirectory();

    if (exists (parent))
        if (auto r = run (runner, { "+r", parent.getFullPathName() }, "Could not set ReadOnly attribute on the parent folder.");
            r.failed())
            return r;

    const auto desktopIni = folder.getChildFile ("desktop.ini");

    if (exists (desktopIni))
        if (auto r = run (runner, { "+h", "+s", desktopIni.getFullPathName() },
                          "Could not set Hidden/System attributes on desktop.ini.");
            r.failed())
            return r;

    return juce::Result::ok();
}

juce::Result fix_aax_icon (const juce::String& folderPath)
{
    return fix_aax_icon (folderPath, platform::run_attrib);
}

} // namespace vantor::installer
