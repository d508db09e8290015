#include "editor/mcl/editor/Autocomplete.h"

namespace mcl
{

Autocomplete::ParameterSelection::ParameterSelection (TextDocument& doc, int startCharacter, int endCharacter)
    : start (doc.getCodeDocument(), startCharacter), end (doc.getCodeDocument(), endCharacter)
{
    start.setPositionMaintained (true);
    end.setPositionMaintained (true);
    initialText = doc.getCodeDocument().getTextBetween (start, end);
}

Selection Autocomplete::ParameterSelection::getSelection() const
{
    return { start.getLineNumber(), start.getIndexInLine(), end.getLineNumber(), end.getIndexInLine() };
}

} // namespace mcl
