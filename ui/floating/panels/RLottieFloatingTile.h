#pragma once

// RLottieFloatingTile ("RLottieDevPanel"): the Lottie animation workbench
// (ui/editors/RLottieDevComponent.h) for the controller's animation
// manager, filling the panel. Only the panel base's properties.
//
// Threads: the message thread.

#include "ui/editors/RLottieDevComponent.h"
#include "ui/floating/tiles/FloatingTileContent.h"

#include <memory>

namespace vantor
{

class RLottieFloatingTile : public FloatingTileContent,
                            public juce::Component
{
public:
    explicit RLottieFloatingTile (FloatingTile* parent);
    ~RLottieFloatingTile() override;

    static juce::Identifier getPanelId() { return "RLottieDevPanel"; }
    juce::Identifier getTypeId() const override { return getPanelId(); }

    RLottieDevComponent* getDevComponent() const noexcept { return devComponent.get(); }

    void resized() override;

private:
    std::unique_ptr<RLottieDevComponent> devComponent;
};

} // namespace vantor
