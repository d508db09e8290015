// The file-call hooks of FileCallCounting.h. Kept apart from the system
// headers: the prototypes take the structures as void pointers, so that no
// header's own declaration (or its 64-bit redirection) meets them.

#include "tests/frontend/realtime/FileCallCounting.h"
#include "tests/support/counting/HeapCounting.h"

#include <atomic>

namespace
{

std::atomic<int> fileCalls { 0 };

void countFileCall() noexcept
{
    if (vantor::test::isCountingOnThisThread())
    {
        fileCalls.fetch_add (1, std::memory_order_relaxed);
        vantor::test::traceCountedCall ("file");
    }
}

} // namespace

int vantor::test::getFileCallCount() noexcept
{
    return fileCalls.load();
}

#if CORVANE_COUNTING_HOOKS

 #include <dlfcn.h>
 #include <cstdarg>

namespace
{

// The names of the C library's functions, as template arguments: each hook
// keeps its own pointer to the function it forwards to.
namespace names
{
constexpr char stat[] = "stat";
constexpr char stat64[] = "stat64";
constexpr char lstat[] = "lstat";
constexpr char lstat64[] = "lstat64";
constexpr char fstatat[] = "fstatat";
constexpr char fstatat64[] = "fstatat64";
constexpr char statx[] = "statx";
constexpr char access[] = "access";
constexpr char faccessat[] = "faccessat";
constexpr char open[] = "open";
constexpr char openat[] = "openat";
constexpr char fopen[] = "fopen";
constexpr char fopen64[] = "fopen64";
constexpr char opendir[] = "opendir";
} // namespace names

// Counts the call, then calls the C library's function of that name with the
// same arguments.
template <const char* name, typename Result, typename... Params>
Result countAndForward (Params... params)
{
    static const auto next = reinterpret_cast<Result (*) (Params...)> (dlsym (RTLD_NEXT, name));
    countFileCall();
    return next (params...);
}

// The same for open and openat, which take a mode only with O_CREAT or
// O_TMPFILE: it is read from the caller's extra arguments and passed on as
// it came (an unused one is harmless).
template <const char* name, typename... Params>
int countAndForwardOpen (va_list& extra, Params... params)
{
    static const auto next = reinterpret_cast<int (*) (Params..., ...)> (dlsym (RTLD_NEXT, name));
    countFileCall();
    const auto mode = va_arg (extra, unsigned int);
    return next (params..., mode);
}

} // namespace

extern "C"
{
int stat (const char* path, void* buffer) { return countAndForward<names::stat, int> (path, buffer); }
int stat64 (const char* path, void* buffer) { return countAndForward<names::stat64, int> (path, buffer); }
int lstat (const char* path, void* buffer) { return countAndForward<names::lstat, int> (path, buffer); }
int lstat64 (const char* path, void* buffer) { return countAndForward<names::lstat64, int> (path, buffer); }

int fstatat (int folder, const char* path, void* buffer, int flags)
{
    return countAndForward<names::fstatat, int> (folder, path, buffer, flags);
}

int fstatat64 (int folder, const char* path, void* buffer, int flags)
{
    return countAndForward<names::fstatat64, int> (folder, path, buffer, flags);
}

int statx (int folder, const char* path, int flags, unsigned int mask, void* buffer)
{
    return countAndForward<names::statx, int> (folder, path, flags, mask, buffer);
}

int access (const char* path, int mode) { return countAndForward<names::access, int> (path, mode); }

int faccessat (int folder, const char* path, int mode, int flags)
{
    return countAndForward<names::faccessat, int> (folder, path, mode, flags);
}

int open (const char* path, int flags, ...)
{
    va_list extra;
    va_start (extra, flags);
    const auto result = countAndForwardOpen<names::open> (extra, path, flags);
    va_end (extra);
    return result;
}

int openat (int folder, const char* path, int flags, ...)
{
    va_list extra;
    va_start (extra, flags);
    const auto result = countAndForwardOpen<names::openat> (extra, folder, path, flags);
    va_end (extra);
    return result;
}

// With 64-bit offsets everywhere (a 64-bit build) the C library's open64 and
// openat64 are open and openat under a second name: so are the hooks.
static_assert (sizeof (void*) == 8, "open64 and openat64 are the hooks of open and openat on 64-bit builds only");
int open64 (const char* path, int flags, ...) __attribute__ ((alias ("open")));
int openat64 (int folder, const char* path, int flags, ...) __attribute__ ((alias ("openat")));

void* fopen (const char* path, const char* mode) { return countAndForward<names::fopen, void*> (path, mode); }
void* fopen64 (const char* path, const char* mode) { return countAndForward<names::fopen64, void*> (path, mode); }
void* opendir (const char* path) { return countAndForward<names::opendir, void*> (path); }
} // extern "C"

#endif
