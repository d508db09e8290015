#pragma once

// AboutPagePanel ("AboutPagePanel"): the product's name, version, the
// engine version and the build date, an optional notice and web address,
// and optionally the picture "about.png" of the project's image pool above
// a text band. The text is assembled each time the panel reads a layout
// object (from the compiled-in values of project/ProjectInfo.h and the
// panel's properties) and drawn in the panel's font: the name at height 18
// in itemColour1, the rest in textColour, over bgColour.
//
// Properties after the panel base's: "ShowProductName" (true),
// "UseCustomImage" (false), "CopyrightNotice" (""), "ShowVersion" (true),
// "BuildDate" (true), "WebsiteURL" (""); all six are always written.
//
// The build date is the compiler's date ("Mar  7 2025") written as
// "7 Mar 2025". A picture that cannot be loaded leaves the handle empty:
// the background and the text are drawn, the text still in the bottom band.
//
// Threads: the message thread.

#include "core/pools/SharedPool.h"
#include "ui/floating/tiles/FloatingTileContent.h"

namespace vantor
{

class AboutPagePanel : public FloatingTileContent,
                       public juce::Component
{
public:
    enum SpecialPanelIds
    {
        ShowProductName = FloatingTileContent::numPropertyIds,
        UseCustomImage,
        CopyrightNotice,
        ShowVersion,
        BuildDate,
        WebsiteURL,
        numSpecialPanelIds
    };

    explicit AboutPagePanel (FloatingTile* parent);
    ~AboutPagePanel() override;

    static juce::Identifier getPanelId() { return "AboutPagePanel"; }
    juce::Identifier getTypeId() const override { return getPanelId(); }

    juce::var toDynamicObject() const override;
    void fromDynamicObject (const juce::var& object) override;
    juce::var getDefaultProperty (int index) const override;
    int getNumDefaultableProperties() const override { return numSpecialPanelIds; }
    juce::Identifier getDefaultablePropertyId (int index) const override;

    // "Mar  7 2025" (the form of __DATE__) -> "7 Mar 2025"; a text of another
    // form is returned as it is.
    static juce::String formatBuildDate (const juce::String& compilerDate);

    // The plug-in's own compilation date, formatted.
    static juce::String getCompiledBuildDate();

    // The date the text shows (the compiled one unless set otherwise);
    // the text is rebuilt.
    void setBuildDate (const juce::String& formattedDate);

    void rebuildAboutText();

    const juce::AttributedString& getAboutText() const noexcept { return text; }
    bool hasCustomImage() const noexcept { return customImage.getData() != nullptr && customImage.getData()->isValid(); }

    // Where the text is drawn in a panel of that size.
    static juce::Rectangle<int> getTextArea (int width, int height, bool useCustomImage);

    void paint (juce::Graphics& g) override;

private:
    ImagePool::ManagedPtr customImage;
    juce::AttributedString text;
    juce::String noticeText;
    bool showProductName = true;
    bool useCustomImage = false;
    bool showVersion = true;
    bool showBuildDate = true;
    juce::String websiteUrl;
    juce::String buildDate;
};

} // namespace vantor
