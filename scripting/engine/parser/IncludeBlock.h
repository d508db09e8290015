#pragma once

// IncludeBlock: keeps the scripts that the calling thread parses from
// reading files. While a scope lives, an include (in the code, or in a text
// given to eval) is a located error. For owners whose scripts must be
// nothing but their own text.
//
// Threads: the scope and the question both on the thread that parses.

namespace vantor
{

class IncludeBlock
{
public:
    IncludeBlock() noexcept : previous (blocked()) { blocked() = true; }
    ~IncludeBlock() { blocked() = previous; }

    static bool isActiveOnThisThread() noexcept { return blocked(); }

    IncludeBlock (const IncludeBlock&) = delete;
    IncludeBlock& operator= (const IncludeBlock&) = delete;

private:
    static bool& blocked() noexcept
    {
        thread_local bool value = false;
        return value;
    }

    const bool previous;
};

} // namespace vantor
