#pragma once

// ComponentWithBackendConnection: an editor window that hands out the root
// tile of its layout (the plug-in editor is one). A component below it finds
// the layout by walking up its parents to the first such window.
//
// Threads: the message thread.

namespace vantor
{

class FloatingTile;

class ComponentWithBackendConnection
{
public:
    virtual ~ComponentWithBackendConnection() = default;

    virtual FloatingTile* getRootFloatingTile() = 0;
};

} // namespace vantor
