/*
 * Parsing feeds each kept piece through push, so the last becomes the id and earlier ones
 * namespaces.
 */
#include "nodes/instances/QualifiedId.h"

namespace nodalis
{

QualifiedId::QualifiedId (const juce::String& text)
{
    // core::oscillator splits into core, an empty piece and oscillator.
    auto pieces = juce::StringArray::fromTokens (text, ":", "");

    for (const auto& piece : pieces)
        if (piece.trim().isNotEmpty())
            push (juce::Identifier (piece));
}

void QualifiedId::push (const juce::Identifier& newId)
{
    // Without this test the first push would store a null namespace, written as a leading "::".
    if (id.isValid())
        namespaces.add (id);

    id = newId;
}

bool QualifiedId::operator== (const QualifiedId& other) const
{
    return id == other.id && namespaces == other.namespaces;
}

juce::String QualifiedId::toString() const
{
    juce::String s;

    for (const auto& n : namespaces)
        s << n.toString() << "::";

    return s + id.toString();
}

} // namespace nodalis
