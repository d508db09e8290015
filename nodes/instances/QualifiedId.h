#pragma once

// QualifiedId: a name qualified by namespaces written with "::" (a node's
// path such as core::oscillator): the namespaces, outermost first, and the
// last part. Parsed from text (every ':' separates; empty pieces and pieces
// of white space only are dropped, kept pieces are not trimmed), compared
// part by part and written back with "::".
//
// Threads: a plain value; any thread (parsing and writing allocate).

#include <juce_core/juce_core.h>

namespace nodalis
{

struct QualifiedId
{
    QualifiedId() = default;
    explicit QualifiedId (const juce::String& text);

    // The current id (when not empty) becomes the innermost namespace; the
    // given one becomes the id.
    void push (const juce::Identifier& id);

    bool operator== (const QualifiedId& other) const;
    bool operator!= (const QualifiedId& other) const { return ! (*this == other); }

    // Each namespace followed by "::", then the id.
    juce::String toString() const;

    bool isEmpty() const noexcept { return id.isNull(); }

    juce::Array<juce::Identifier> namespaces;
    juce::Identifier id;
};

} // namespace nodalis
