#include "installer/core/FileErrors.h"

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
    const auto size = bytes.size();

    for (size_t i = 0; i < size;)
    {
        const auto b = s[i];

        if (b < 0x80)
        {
            text += (juce::juce_wchar) (b != 0 ? b : 0xfffd);
            ++i;
            continue;
        }

        int extra = 0;
        uint32_t cp = 0, lowest = 0;

        if (b >= 0xc2 && b < 0xe0)
            extra = 1, cp = b & 0x1fu, lowest = 0x80;
        else if (b >= 0xe0 && b < 0xf0)
            extra = 2, cp = b & 0x0fu, lowest = 0x800;
        else if (b >= 0xf0 && b < 0xf5)
            extra = 3, cp = b & 0x07u, lowest = 0x10000;

        bool valid = extra > 0 && size - i > (size_t) extra;

        for (int k = 1; valid && k <= extra; ++k)
        {
            const auto c = s[i + (size_t) k];
            valid = (c & 0xc0) == 0x80;
            cp = (cp << 6) | (c & 0x3fu);
        }

        valid = valid && cp >= lowest && cp <= 0x10ffff && ! (cp >= 0xd800 && cp <= 0xdfff);

        // One replacement per byte that starts no valid sequence.
        text += (juce::juce_wchar) (valid ? cp : 0xfffd);
        i += valid ? (size_t) extra + 1 : 1;
    }

    return text;
}

bool has_aaxplugin_extension (const std::string& path)
{
    auto end = path.size();

    // A trailing separator belongs to no component.
    while (end > 0 && (path[end - 1] == '/' || path[end - 1] == '\\'))
        --end;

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

    if (error.kind == FileError::Kind::system && (error.code == EACCES || error.code == EPERM)
        && has_aaxplugin_extension (pathBytes)
        && platform::is_file_in_use (juce::File (juce::String::fromUTF8 (pathBytes.data(), (int) pathBytes.size()))))
        return closeWorkstationText;

    return "\nCould not " + action + " " + display_path (pathBytes) + ": " + error.getText();
}

juce::String describe_file_error (const juce::String& action, const juce::File& path, const FileError& error)
{
    return describe_file_error (action, path.getFullPathName().toStdString(), error);
}

} // namespace vantor::installer
