#include "editor/mcl/panels/CodeMap.h"

namespace mcl
{

CodeMap::CodeMap (TextDocument& doc) : document (doc)
{
}

void CodeMap::clearHoverPreview()
{
}

} // namespace mcl
