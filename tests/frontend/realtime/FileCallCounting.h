#pragma once

// Counting the file calls a thread makes: this part of the real-time tests
// (FileCallCounting.cpp) replaces the C library's functions that look at or
// open a file (stat and its forms, access, open and its forms, fopen,
// opendir) with versions that count the calls of a thread while it counts
// its heap calls (tests/support/counting/HeapCounting.h), and forward to the C
// library. With a sanitizer nothing is counted (CORVANE_COUNTING_HOOKS 0).

namespace vantor::test
{

// The file calls counted so far, on every counting thread together.
int getFileCallCount() noexcept;

} // namespace vantor::test
