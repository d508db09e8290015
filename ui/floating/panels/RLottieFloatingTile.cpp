/*
 * Shows the animation workbench over the whole panel, built on the controller's animation manager,
 * or on a null manager when the tile has no controller.
 */
#include "ui/floating/panels/RLottieFloatingTile.h"

#include "frontend/controller/MainController.h"

namespace vantor
{

RLottieFloatingTile::RLottieFloatingTile (FloatingTile* parent)
    : FloatingTileContent (parent)
{
    auto* mc = getMainController();
    devComponent = std::make_unique<RLottieDevComponent> (mc != nullptr ? mc->getRLottieManager().get() : nullptr);
    addAndMakeVisible (*devComponent);
}

RLottieFloatingTile::~RLottieFloatingTile()
{
    devComponent = nullptr;
}

void RLottieFloatingTile::resized()
{
    devComponent->setBounds (getLocalBounds());
}

} // namespace vantor
