// The file-call hooks of FileCallCounting.h. Kept apart from the system
// headers: the prototypes take the structures as void pointers, so that no
// header's own declaration (or its 64-bit redirection) meets them.

#include "tests/frontend/realtime/FileCallCounting.h"
#include "tests/support/HeapCounting.h"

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

template <typename Function>
Function real (const char* name)
{
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}

} // namespace

extern "C"
{
int stat (const char* path, void* buffer)
{
    static auto next = real<int (*) (const char*, void*)> ("stat");
    countFileCall();
    return next (path, buffer);
}

int stat64 (const char* path, void* buffer)
{
    static auto next = real<int (*) (const char*, void*)> ("stat64");
    countFileCall();
    return next (path, buffer);
}

int lstat (const char* path, void* buffer)
{
    static auto next = real<int (*) (const char*, void*)> ("lstat");
    countFileCall();
    return next (path, buffer);
}

int lstat64 (const char* path, void* buffer)
{
    static auto next = real<int (*) (const char*, void*)> ("lstat64");
    countFileCall();
    return next (path, buffer);
}

int fstatat (int folder, const char* path, void* buffer, int flags)
{
    static auto next = real<int (*) (int, const char*, void*, int)> ("fstatat");
    countFileCall();
    return next (folder, path, buffer, flags);
}

int fstatat64 (int folder, const char* path, void* buffer, int flags)
{
    static auto next = real<int (*) (int, const char*, void*, int)> ("fstatat64");
    countFileCall();
    return next (folder, path, buffer, flags);
}

int statx (int folder, const char* path, int flags, unsigned int mask, void* buffer)
{
    static auto next = real<int (*) (int, const char*, int, unsigned int, void*)> ("statx");
    countFileCall();
    return next (folder, path, flags, mask, buffer);
}

int access (const char* path, int mode)
{
    static auto next = real<int (*) (const char*, int)> ("access");
    countFileCall();
    return next (path, mode);
}

int faccessat (int folder, const char* path, int mode, int flags)
{
    static auto next = real<int (*) (int, const char*, int, int)> ("faccessat");
    countFileCall();
    return next (folder, path, mode, flags);
}


// open and openat take a mode only with O_CREAT or O_TMPFILE; it is passed
// on as it came (an unused one is harmless).
int open (const char* path, int flags, ...)
{
    static auto next = real<int (*) (const char*, int, ...)> ("open");
    countFileCall();
    va_list a;
    va_start (a, flags);
    const auto mode = va_arg (a, unsigned int);
    va_end (a);
    return next (path, flags, mode);
}

int open64 (const char* path, int flags, ...)
{
    static auto next = real<int (*) (const char*, int, ...)> ("open64");
    countFileCall();
    va_list a;
    va_start (a, flags);
    const auto mode = va_arg (a, unsigned int);
    va_end (a);
    return next (path, flags, mode);
}

int openat (int folder, const char* path, int flags, ...)
{
    static auto next = real<int (*) (int, const char*, int, ...)> ("openat");
    countFileCall();
    va_list a;
    va_start (a, flags);
    const auto mode = va_arg (a, unsigned int);
    va_end (a);
    return next (folder, path, flags, mode);
}

int openat64 (int folder, const char* path, int flags, ...)
{
    static auto next = real<int (*) (int, const char*, int, ...)> ("openat64");
    countFileCall();
    va_list a;
    va_start (a, flags);
    const auto mode = va_arg (a, unsigned int);
    va_end (a);
    return next (folder, path, flags, mode);
}

void* fopen (const char* path, const char* mode)
{
    static auto next = real<void* (*) (const char*, const char*)> ("fopen");
    countFileCall();
    return next (path, mode);
}

void* fopen64 (const char* path, const char* mode)
{
    static auto next = real<void* (*) (const char*, const char*)> ("fopen64");
    countFileCall();
    return next (path, mode);
}

void* opendir (const char* path)
{
    static auto next = real<void* (*) (const char*)> ("opendir");
    countFileCall();
    return next (path);
}
} // extern "C"

#endif
