#include "editor/mcl/panels/FoldMap.h"

namespace mcl
{

FoldMap::FoldMap (TextDocument& doc) : document (doc)
{
    setWantsKeyboardFocus (true);
}

int FoldMap::getBestWidth() const
{
    return 10;
}

void FoldMap::rebuild()
{
    repaint();
}

} // namespace mcl
