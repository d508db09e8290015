/*
 * Tells whether a process other than this one has a file open or mapped, on Linux and BSD by
 * walking the process folders below /proc. The file is reduced to its device and inode, so a hard
 * link or a symbolic link to it gives the same answer. In each process the open descriptors are
 * looked at first and the memory maps after them, since a mapping outlives the descriptor it was
 * made from. What cannot be read counts as no use, so false means that none was seen.
 */
#include "platform/inuse/FileInUse.h"

#if JUCE_LINUX || JUCE_BSD

#include <cctype>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace vantor::platform
{

namespace
{

// Inode numbers are unique within one device only, so both fields have to match.
struct Identity
{
    dev_t device;
    ino_t inode;
};

// The folder also holds entries that are no processes, such as self or meminfo; a name made of
// digits alone marks a process.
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
bool holdsOpen (int processFolder, const Identity& id)
{
    const auto fdFolder = ::openat (processFolder, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    // This is the usual result for another user's process when the permission is lacking, or for
    // one that has just ended.
    if (fdFolder < 0)
        return false;

    // From here on dir owns fdFolder and closedir closes it too; it is closed by hand only when
    // fdopendir fails.
    auto* dir = ::fdopendir (fdFolder);

    if (dir == nullptr)
    {
        ::close (fdFolder);
        return false;
    }

    bool found = false;

    while (auto* e = ::readdir (dir))
    {
        if (e->d_name[0] == '.')
            continue;

        struct stat st {};

        // stat follows the descriptor's link to the object it has open.
        if (::fstatat (fdFolder, e->d_name, &st, 0) == 0 && st.st_dev == id.device && st.st_ino == id.inode)
        {
            found = true;
            break;
        }
    }

    ::closedir (dir);
    return found;
}

// The device ("major:minor" in hexadecimal) and inode fields of one maps
// line ("start-end perms offset major:minor inode path").
bool mapsLineNames (const char* line, const char* end, unsigned major, unsigned minor, unsigned long long inode)
{
    const auto skipField = [&] (const char* p)
    {
        while (p < end && *p != ' ')
            ++p;

        while (p < end && *p == ' ')
            ++p;

        return p;
    };

    const auto hex = [&] (const char*& p, unsigned long long& value)
    {
        const auto start = p;

        // Setting bit 0x20 folds upper case to lower, so both B and b give 11.
        for (; p < end && std::isxdigit ((unsigned char) *p); ++p)
            value = value * 16 + (unsigned long long) (*p <= '9' ? *p - '0' : (*p | 0x20) - 'a' + 10);

        return p > start && p - start <= 8;
    };

    // Steps over the addresses, permissions and offset. In "7f00-7f10 r--p 0 08:02 131 /a" p lands
    // on 08:02, which gives major 8 and minor 2, and the number after it is inode 131.
    auto p = skipField (skipField (skipField (line)));
    unsigned long long mj = 0, mn = 0, ino = 0;

    if (! hex (p, mj) || p >= end || *p++ != ':' || ! hex (p, mn) || p >= end || *p++ != ' ')
        return false;

    while (p < end && *p == ' ')
        ++p;

    const auto digits = p;

    for (; p < end && *p >= '0' && *p <= '9' && p - digits < 20; ++p)
        ino = ino * 10 + (unsigned long long) (*p - '0');

    // Anonymous memory is listed with inode 0, which must not match a file.
    return p > digits && ino != 0 && ino == inode && mj == major && mn == minor;
}

// One of the process's memory maps is of the file. The file is read in
// pieces; a line longer than the buffer is judged by its start.
bool holdsMapped (int processFolder, const Identity& id)
{
    const auto fd = ::openat (processFolder, "maps", O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return false;

    const auto major = (unsigned) ::major (id.device);
    const auto minor = (unsigned) ::minor (id.device);
    char buffer[16384];
    size_t filled = 0;
    // skippingRest is set while the remainder of an overlong line passes through, so that text
    // from its path is not parsed as a line of its own.
    bool found = false, skippingRest = false;

    for (;;)
    {
        const auto n = ::read (fd, buffer + filled, sizeof (buffer) - filled);

        if (n < 0 && errno == EINTR)
            continue;

        // A read error other than an interruption ends the loop just as the end of the file does.
        const auto atEnd = n <= 0;
        filled += atEnd ? 0 : (size_t) n;
        size_t start = 0;

        for (size_t i = 0; i < filled && ! found; ++i)
        {
            if (buffer[i] != '\n')
                continue;

            if (! skippingRest)
                found = mapsLineNames (buffer + start, buffer + i, major, minor, (unsigned long long) id.inode);

            skippingRest = false;
            start = i + 1;
        }

        if (found || atEnd)
        {
            // The last line may lack its newline and is judged here.
            if (! found && ! skippingRest && start < filled)
                found = mapsLineNames (buffer + start, buffer + filled, major, minor, (unsigned long long) id.inode);

            break;
        }

        // A line that fills the whole buffer: its start decides.
        if (start == 0 && filled == sizeof (buffer))
        {
            found = ! skippingRest && mapsLineNames (buffer, buffer + filled, major, minor, (unsigned long long) id.inode);
            skippingRest = true;
            // Emptying the buffer makes room: a read of zero bytes would return 0 and pass for the
            // end of the file.
            filled = 0;
            continue;
        }

        // Moves the unfinished line to the front, where the next read continues it: with 16384
        // bytes filled and start at 16300, 84 bytes are kept. The two ranges can overlap, hence
        // memmove.
        std::memmove (buffer, buffer + start, filled - start);
        filled -= start;
    }

    ::close (fd);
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

    // stat follows symbolic links, so the target is what gets compared; a file that does not exist
    // is not in use.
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

        // This process is left out, so its own open handles on the file do not count.
        if (! isProcessId (e->d_name) || self == e->d_name)
            continue;

        // Later lookups go through this descriptor and not through the path, so if the process
        // ends and its number is used again, they fail and do not reach the new process.
        const auto processFolder = ::openat (::dirfd (dir), e->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        if (processFolder < 0)
            continue;

        inUse = holdsOpen (processFolder, id) || holdsMapped (processFolder, id);
        ::close (processFolder);
    }

    ::closedir (dir);
    return inUse;
}

} // namespace vantor::platform

#else

// The Windows form asks the Restart Manager; it is not built here.

#endif
