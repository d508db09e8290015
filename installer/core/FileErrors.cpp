/*
 * Turns failed file operations into the texts the installer reports. describe_file_error first
 * decides whether the failure means that a process holds the file; if not, it joins the action,
 * the displayable path and the error's own text. Paths are handled as bytes, because a Linux file
 * name need not be valid UTF-8, and become text for display and for the in-use query.
 */
#include "installer/core/FileErrors.h"

#include "core/files/ZipDirectory.h"
#include "platform/inuse/FileInUse.h"

#include <cerrno>
#include <cstring>

namespace vantor::installer
{

juce::String FileError::getText() const
{
    switch (kind)
    {
        case Kind::library: return libraryText;
        case Kind::inUse:   return "The file is used by another process";
        case Kind::system:  break;
    }

    return io_error_text (code);
}

juce::String io_error_text (int errorNumber)
{
    return juce::String (std::strerror (errorNumber)).trimEnd() + " (os error " + juce::String (errorNumber) + ")";
}

juce::String display_path (const std::string& bytes)
{
    juce::String text;
    const auto* s = reinterpret_cast<const unsigned char*> (bytes.data());

    // One replacement per byte that starts no valid sequence.
    for (size_t i = 0; i < bytes.size();)
    {
        uint32_t cp = 0;
        const auto n = ZipDirectory::decodeUtf8 (s + i, bytes.size() - i, cp);
        // A zero code point is replaced too, since it would end the juce::String early. The bytes
        // 61 FF 62 give "a", U+FFFD and "b".
        text += (juce::juce_wchar) (n > 0 && cp != 0 ? cp : 0xfffd);
        i += n > 0 ? n : 1;
    }

    return text;
}

bool has_aaxplugin_extension (const std::string& path)
{
    auto end = path.size();

    // A trailing separator belongs to no component.
    while (end > 0 && (path[end - 1] == '/' || path[end - 1] == '\\'))
        --end;

    // For "/p/X.aaxplugin/" the loop leaves end at 14; the slash is found at 2, so start is 3 and
    // the component "X.aaxplugin". A path of separators only has end 0 and an empty component,
    // which gives false.
    const auto slash = path.find_last_of ("/\\", end == 0 ? 0 : end - 1);
    const auto start = slash == std::string::npos || end == 0 ? 0 : slash + 1;
    const auto component = path.substr (start, end - start);
    const auto dot = component.rfind ('.');

    if (component == ".." || dot == std::string::npos || dot == 0)
        return false;

    return juce::String (component.substr (dot + 1)).equalsIgnoreCase ("aaxplugin");
}

juce::String describe_file_error (const juce::String& action, const std::string& pathBytes, const FileError& error)
{
    if (error.kind == FileError::Kind::inUse
        || (error.kind == FileError::Kind::system && (error.code == EBUSY || error.code == ETXTBSY)))
        return closeWorkstationText;

    // Access denied has other causes too, so the holder is looked up, and last, because that query
    // reads the file system.
    if (error.kind == FileError::Kind::system && (error.code == EACCES || error.code == EPERM)
        && has_aaxplugin_extension (pathBytes)
        && platform::is_file_in_use (juce::File (display_path (pathBytes))))
        return closeWorkstationText;

    return "\nCould not " + action + " " + display_path (pathBytes) + ": " + error.getText();
}

juce::String describe_file_error (const juce::String& action, const juce::File& path, const FileError& error)
{
    return describe_file_error (action, path.getFullPathName().toStdString(), error);
}

} // namespace vantor::installer
