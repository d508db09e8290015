#include "platform/inuse/FileInUse.h"

#if JUCE_LINUX || JUCE_BSD

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vantor::platform
{

namespace
{

struct Identity
{
    dev_t device;
    ino_t inode;
};

bool isProcessId (const char* name)
{
    if (*name == 0)
        return false;

    for (auto* p = name; *p != 0; ++p)
        if (*p < '0' || *p > '9')
            return false;

    return true;
}

// One of the process's open file descriptors names the file.
bool holdsOpen (const std::string& processFolder, const Identity& id)
{
    const auto fdFolder = processFolder + "/fd";
    auto* dir = ::opendir (fdFolder.c_str());

    if (dir == nullptr)
        return false;

    bool found = false;

    while (auto* e = ::readdir (dir))
    {
        if (e->d_name[0] == '.')
            continue;

        struct stat st {};

        // stat follows the descriptor's link to the object it has open.
        if (::stat ((fdFolder + "/" + e->d_name).c_str(), &st) == 0 && st.st_dev == id.device && st.st_ino == id.inode)
        {
            found = true;
            break;
        }
    }

    ::closedir (dir);
    return found;
}

// One of the process's memory maps is of the file ("start-end perms offset
// major:minor inode path", the device in hexadecimal).
bool holdsMapped (const std::string& processFolder, const Identity& id)
{
    auto* f = std::fopen ((processFolder + "/maps").c_str(), "re");

    if (f == nullptr)
        return false;

    const auto major = (unsigned) ::major (id.device);
    const auto minor = (unsigned) ::minor (id.device);
    char* line = nullptr;
    size_t capacity = 0;
    bool found = false;

    while (! found && ::getline (&line, &capacity, f) > 0)
    {
        unsigned mj = 0, mn = 0;
        unsigned long long inode = 0;

        if (std::sscanf (line, "%*s %*s %*s %x:%x %llu", &mj, &mn, &inode) == 3)
            found = inode != 0 && inode == (unsigned long long) id.inode && mj == major && mn == minor;
    }

    std::free (line);
    std::fclose (f);
    return found;
}

} // namespace

bool is_file_in_use (const juce::File& file)
{
    return is_file_in_use (file, juce::File ("/proc"));
}

bool is_file_in_use (const juce::File& file, const juce::File& procRoot)
{
    struct stat target {};

    if (file == juce::File() || ::stat (file.getFullPathName().toRawUTF8(), &target) != 0)
        return false;

    const Identity id { target.st_dev, target.st_ino };
    const std::string root = procRoot.getFullPathName().toStdString();
    const auto self = std::to_string ((long long) ::getpid());

    auto* dir = ::opendir (root.c_str());

    if (dir == nullptr)
        return false;

    bool inUse = false;

    while (! inUse)
    {
        auto* e = ::readdir (dir);

        if (e == nullptr)
            break;

        if (! isProcessId (e->d_name) || self == e->d_name)
            continue;

        const auto processFolder = root + "/" + e->d_name;
        inUse = holdsOpen (processFolder, id) || holdsMapped (processFolder, id);
    }

    ::closedir (dir);
    return inUse;
}

} // namespace vantor::platform

#else

// The Windows form asks the Restart Manager; it is not built here.

#endif
