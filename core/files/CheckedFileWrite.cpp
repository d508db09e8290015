#include "core/files/CheckedFileWrite.h"

#include <cstring>

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/file.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace vantor::CheckedFileWrite
{

namespace
{

// The stream flushed, then whether every byte it was given reached the file.
// A write that the file system stops part way may still report some bytes
// written and leave the status alone: the file is then shorter than the
// stream's position.
bool flushedWhole (juce::FileOutputStream& out)
{
    out.flush();
    return out.getStatus().wasOk() && out.getFile().getSize() >= out.getPosition();
}

// The target replaced with what write puts into a hidden sibling, when all
// of it reached the disk.
template <typename WriteFunction>
bool replaceWith (const juce::File& target, WriteFunction&& write)
{
    if (target == juce::File() || target.isDirectory() || ! target.getParentDirectory().isDirectory())
        return false;

    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (out.failedToOpen() || ! write (out) || ! flushedWhole (out))
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

} // namespace

bool replaceWithText (const juce::File& target, const juce::String& text, const char* lineFeed)
{
    return replaceWith (target, [&] (juce::FileOutputStream& out) { return out.writeText (text, false, false, lineFeed); });
}

bool extendTo (const juce::File& target, const void* data, size_t numBytes, bool leaveEqual)
{
#if JUCE_WINDOWS
    // Not built here: the callers replace the file instead.
    juce::ignoreUnused (target, data, numBytes, leaveEqual);
    return false;
#else
    if (target == juce::File())
        return false;

    // Never through a link (it is replaced, as by any replacement), and
    // without waiting for the other end of a pipe that stands there. Read
    // only until bytes are to be appended: a file left as it is was never
    // opened for writing (whoever watches the folder sees no write).
    const auto path = target.getFullPathName();
    const auto fd = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);

    if (fd < 0)
        return false;

    struct Closer
    {
        int fd;
        ~Closer()
        {
            if (fd >= 0)
                ::close (fd);
        }
    } closer { fd };

    // Another extension of the same file waits for this one (the lock ends
    // with the close; one held elsewhere for longer than a tenth of a second
    // leaves the file to the replacement); the comparison and the append
    // below see one file however it is renamed or replaced meanwhile.
    for (int attempt = 0; ::flock (fd, LOCK_EX | LOCK_NB) != 0; ++attempt)
    {
        if ((errno != EWOULDBLOCK && errno != EINTR) || attempt >= 100)
            return false;

        juce::Thread::sleep (1);
    }

    struct stat st {};

    if (::fstat (fd, &st) != 0 || ! S_ISREG (st.st_mode) || st.st_size < 0 || (juce::uint64) st.st_size > (juce::uint64) numBytes)
        return false;

    const auto size = (size_t) st.st_size;

    if (size == numBytes && ! leaveEqual)
        return false;

    // The bytes it holds compared a block at a time: no copy of a large file.
    const auto* bytes = static_cast<const char*> (data);
    juce::HeapBlock<char> piece (juce::jmin (size, (size_t) 65536) + 1);

    for (size_t offset = 0; offset < size;)
    {
        const auto n = ::pread (fd, piece.get(), juce::jmin (size - offset, (size_t) 65536), (off_t) offset);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0 || std::memcmp (piece.get(), bytes + offset, (size_t) n) != 0)
            return false;

        offset += (size_t) n;
    }

    if (size == numBytes)
        return true;

    // The same file opened for the append (the lock above stays held).
    const Closer writer { ::open (path.toRawUTF8(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK) };
    struct stat written {};

    if (writer.fd < 0 || ::fstat (writer.fd, &written) != 0 || written.st_dev != st.st_dev || written.st_ino != st.st_ino)
        return false;

    for (auto offset = size; offset < numBytes;)
    {
        const auto n = ::pwrite (writer.fd, bytes + offset, numBytes - offset, (off_t) offset);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
        {
            while (::ftruncate (writer.fd, (off_t) size) != 0 && errno == EINTR) {}
            return false;
        }

        offset += (size_t) n;
    }

    return ::fstat (writer.fd, &written) == 0 && (juce::uint64) written.st_size == (juce::uint64) numBytes;
#endif
}

bool replaceWithData (const juce::File& target, const void* data, size_t numBytes)
{
    return replaceWith (target, [&] (juce::FileOutputStream& out) { return numBytes == 0 || out.write (data, numBytes); });
}

bool copyStream (juce::InputStream& source, juce::OutputStream& destination, juce::int64 numBytes)
{
    const auto remaining = source.getNumBytesRemaining();
    const auto expected = numBytes >= 0 ? numBytes : (source.getTotalLength() >= 0 ? remaining : -1);
    auto toCopy = numBytes >= 0 ? numBytes : std::numeric_limits<juce::int64>::max();
    juce::int64 copied = 0;
    juce::HeapBlock<char> buffer (8192);

    while (toCopy > 0)
    {
        const auto n = source.read (buffer.get(), (int) juce::jmin (toCopy, (juce::int64) 8192));

        if (n <= 0)
            break;

        if (! destination.write (buffer.get(), (size_t) n))
            return false;

        toCopy -= n;
        copied += n;
    }

    if (auto* file = dynamic_cast<juce::FileOutputStream*> (&destination))
    {
        if (! flushedWhole (*file))
            return false;
    }
    else
    {
        destination.flush();
    }

    return expected < 0 ? source.isExhausted() : copied == expected;
}

bool copyFile (const juce::File& source, const juce::File& target)
{
    if (target.exists())
        return false;

    juce::FileInputStream in (source);

    if (! in.openedOk())
        return false;

    bool done = false;

    {
        juce::FileOutputStream out (target);

        if (out.failedToOpen())
            return false;

        done = copyStream (in, out);
    }

    if (! done || target.getSize() != source.getSize())
    {
        target.deleteFile();
        return false;
    }

    return true;
}

//==============================================================================
// The staged replacement on POSIX systems (the Windows form, with
// MoveFileEx, is not built here).
#if ! JUCE_WINDOWS
StagedReplacement::StagedReplacement (const juce::File& t)
    : target (t)
{
    if (target == juce::File())
    {
        fail (Step::create, ENOENT);
        return;
    }

    const auto folder = target.getParentDirectory();
    juce::Random random;

    // A new name on every try: O_EXCL never opens what another process (or
    // a link) put there.
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        const auto name = "." + target.getFileName() + "." + juce::String::toHexString (random.nextInt64()) + ".part";
        const auto candidate = folder.getChildFile (name);
        fd = ::open (candidate.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);

        if (fd >= 0)
        {
            sibling = candidate;
            return;
        }

        if (errno != EEXIST)
            break;
    }

    fail (Step::create, errno);
}

StagedReplacement::~StagedReplacement()
{
    if (fd >= 0)
        ::close (fd);

    if (! committed && sibling != juce::File())
        ::unlink (sibling.getFullPathName().toRawUTF8());
}

bool StagedReplacement::fail (Step step, int errorNumber)
{
    if (failedStep == Step::none)
    {
        failedStep = step;
        error = errorNumber != 0 ? errorNumber : EIO;
    }

    return false;
}

bool StagedReplacement::write (const void* data, size_t numBytes)
{
    if (failedStep != Step::none || fd < 0)
        return false;

    auto* p = static_cast<const char*> (data);

    while (numBytes > 0)
    {
        const auto n = ::write (fd, p, numBytes);

        if (n < 0 && errno == EINTR)
            continue;

        // A write that takes no byte without an error is a full disk.
        if (n <= 0)
            return fail (Step::write, n < 0 ? errno : ENOSPC);

        p += n;
        numBytes -= (size_t) n;
        written += n;
    }

    return true;
}

bool StagedReplacement::makeRunnable()
{
    if (failedStep != Step::none || fd < 0)
        return false;

    struct stat st {};

    if (::fstat (fd, &st) != 0)
        return fail (Step::write, errno);

    const auto mode = st.st_mode & 0777;

    if (::fchmod (fd, mode | ((mode & 0444) >> 2)) != 0)
        return fail (Step::write, errno);

    return true;
}

bool StagedReplacement::commit()
{
    if (failedStep != Step::none || fd < 0)
        return false;

    if (::fsync (fd) != 0)
        return fail (Step::flush, errno);

    struct stat st {};

    if (::fstat (fd, &st) != 0)
        return fail (Step::flush, errno);

    if ((juce::int64) st.st_size != written)
        return fail (Step::flush, EIO);

    const auto closed = ::close (fd);
    fd = -1;

    if (closed != 0)
        return fail (Step::flush, errno);

    if (::rename (sibling.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return fail (Step::replace, errno);

    committed = true;
    return true;
}
#endif

} // namespace vantor::CheckedFileWrite
