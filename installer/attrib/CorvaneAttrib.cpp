// corvane-attrib: the Linux stand-in for the Windows "attrib.exe" that the
// installer runs on the AAX bundle (see platform/attrib/AttribSeam.h).
//
//   corvane-attrib [+r|-r|+h|-h|+s|-s]... PATH
//
// Exit codes: 0 done, 1 the path is missing or its attributes could not be
// recorded, 2 unknown or missing arguments.

#include "platform/attrib/AttribSeam.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <string>

namespace
{

int usage (const char* text)
{
    std::fprintf (stderr, "corvane-attrib: %s\nusage: corvane-attrib [+r|-r|+h|-h|+s|-s]... PATH\n", text);
    return 2;
}

} // namespace

int main (int argc, char** argv)
{
    std::string changes;  // pairs of (letter, '+' or '-')
    const char* path = nullptr;

    for (int i = 1; i < argc; ++i)
    {
        const std::string a (argv[i]);

        if (a.size() == 2 && (a[0] == '+' || a[0] == '-') && std::strchr ("rhsRHS", a[1]) != nullptr)
        {
            changes += (char) std::toupper ((unsigned char) a[1]);
            changes += a[0];
        }
        else if (a.empty() || a[0] == '+' || a[0] == '-')
        {
            return usage (("unknown option " + a).c_str());
        }
        else if (path == nullptr)
        {
            path = argv[i];
        }
        else
        {
            return usage ("more than one path");
        }
    }

    if (path == nullptr)
        return usage ("no path");

    struct stat st {};

    if (::stat (path, &st) != 0)
    {
        std::fprintf (stderr, "corvane-attrib: %s: %s\n", path, std::strerror (errno));
        return 1;
    }

    // The attributes recorded so far; a regular file's read-only attribute
    // is its missing write bit, whatever was recorded.
    const auto isFile = S_ISREG (st.st_mode);
    std::string attributes = isFile && (st.st_mode & S_IWUSR) == 0 ? "R" : "";
    char stored[16] = {};
    const auto n = ::getxattr (path, vantor::platform::attributesXattrName, stored, sizeof (stored) - 1);

    if (n > 0)
        for (ssize_t i = 0; i < n; ++i)
            if (std::strchr (isFile ? "HS" : "RHS", stored[i]) != nullptr && attributes.find (stored[i]) == std::string::npos)
                attributes += stored[i];

    for (size_t i = 0; i < changes.size(); i += 2)
    {
        const auto letter = changes[i];
        const auto pos = attributes.find (letter);

        if (changes[i + 1] == '+' && pos == std::string::npos)
            attributes += letter;
        else if (changes[i + 1] == '-' && pos != std::string::npos)
            attributes.erase (pos, 1);
    }

    std::string ordered;

    for (const char c : std::string ("RHS"))
        if (attributes.find (c) != std::string::npos)
            ordered += c;

    // A regular file's read-only attribute is its missing write bits. The
    // extended attribute can only be written while the file is writable.
    const auto mode = st.st_mode & 07777;
    const auto readOnly = ordered.find ('R') != std::string::npos;
    const auto finalMode = ! isFile ? mode : (readOnly ? (mode & ~(mode_t) (S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR));

    if (isFile && (mode & S_IWUSR) == 0 && ::chmod (path, mode | S_IWUSR) != 0)
    {
        std::fprintf (stderr, "corvane-attrib: %s: %s\n", path, std::strerror (errno));
        return 1;
    }

    if (::setxattr (path, vantor::platform::attributesXattrName, ordered.data(), ordered.size(), 0) != 0)
    {
        const auto error = errno;
        (void) ::chmod (path, mode);
        std::fprintf (stderr, "corvane-attrib: %s: cannot record the attributes: %s\n", path, std::strerror (error));
        return 1;
    }

    if (isFile && ::chmod (path, finalMode) != 0)
    {
        std::fprintf (stderr, "corvane-attrib: %s: %s\n", path, std::strerror (errno));
        return 1;
    }

    return 0;
}
