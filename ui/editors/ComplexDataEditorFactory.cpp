/*
 * Picks the editor by the runtime type of the data; a null pointer fails the cast too and ends in
 * null.
 */
#include "ui/editors/ComplexDataEditorFactory.h"

#include "ui/editors/TableEditor.h"

namespace vantor
{

std::unique_ptr<juce::Component> ComplexDataEditorFactory::createEditor (ComplexDataUIBase* data)
{
    if (auto* table = dynamic_cast<Table*> (data))
    {
        auto editor = std::make_unique<TableEditor> (nullptr, nullptr);
        editor->setComplexDataUIBase (table);
        return editor;
    }

    return nullptr;
}

} // namespace vantor
