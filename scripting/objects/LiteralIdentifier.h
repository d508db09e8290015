#pragma once

// literalIdentifier: the juce::Identifier of a name written in the code (a
// string literal such as a method or property name that an object registers
// in its constructor). Each Identifier made from text searches JUCE's string
// pool under its lock; a plug-in instance's interface registers some ten
// thousand such names as its objects are made. Here each calling thread
// keeps the Identifiers of the literals it used, found again by the
// literal's address and checked against its text (so a pointer to other
// text of the same address still gets its own Identifier); the table is
// bounded and begins anew when full. Once a thread's table went (at the
// thread's or the process's end), the Identifier comes from the text.
//
// Threads: any (the table is per thread).

#include <juce_core/juce_core.h>

namespace vantor
{

juce::Identifier literalIdentifier (const char* name);

} // namespace vantor
