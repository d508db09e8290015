/*
 * Supplies completions for Faust editors: registering adds the library provider and then runs the
 * join step, the one place that adds document words and that skips them while no editor is set.
 */
#include "editor/mcl/tokens/FaustLanguage.h"

#include "editor/mcl/editor/TextEditor.h"
#include "editor/mcl/tokens/FaustLibraryTokenProvider.h"
#include "editor/mcl/tokens/TokenProviders.h"

namespace mcl
{

void FaustLanguage::registerTokenProviders (TokenCollection* collection)
{
    if (collection == nullptr)
        return;

    collection->addProvider (new FaustLibraryTokenProvider());
    joinTokenCollection (collection);
}

void FaustLanguage::joinTokenCollection (TokenCollection* collection)
{
    if (collection != nullptr && editor != nullptr)
        collection->addProvider (new SimpleDocumentTokenProvider (editor->getTextDocument().getCodeDocument()));
}

} // namespace mcl
