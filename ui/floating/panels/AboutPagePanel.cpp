#include "ui/floating/panels/AboutPagePanel.h"

#include "core/compression/ValueTreeReader.h"
#include "core/files/ExpansionHandler.h"
#include "core/pools/PoolReference.h"
#include "frontend/controller/MainController.h"
#include "project/ProjectInfo.h"

namespace vantor
{

namespace
{
    const char* const aboutIds[] = { "ShowProductName", "UseCustomImage", "CopyrightNotice", "ShowVersion", "BuildDate", "WebsiteURL" };
}

AboutPagePanel::AboutPagePanel (FloatingTile* parent)
    : FloatingTileContent (parent),
      buildDate (getCompiledBuildDate())
{
    setDefaultPanelColour (ColourHolder::bgColour, juce::Colour (0xff000000));
    setDefaultPanelColour (ColourHolder::textColour, juce::Colour (0xffffffff));
    setDefaultPanelColour (ColourHolder::itemColour1, juce::Colour (0xffffffff));

    text.setJustification (juce::Justification::topLeft);
    text.setWordWrap (juce::AttributedString::byWord);
    text.setLineSpacing (0.0f);
}

AboutPagePanel::~AboutPagePanel() = default;

juce::Identifier AboutPagePanel::getDefaultablePropertyId (int index) const
{
    if (index < (int) numPropertyIds)
        return FloatingTileContent::getDefaultablePropertyId (index);

    return juce::isPositiveAndBelow (index, (int) numSpecialPanelIds) ? juce::Identifier (aboutIds[index - numPropertyIds])
                                                                      : juce::Identifier();
}

juce::var AboutPagePanel::getDefaultProperty (int index) const
{
    switch (index)
    {
        case ShowProductName: return true;
        case UseCustomImage:  return false;
        case CopyrightNotice: return juce::String();
        case ShowVersion:     return true;
        case BuildDate:       return true;
        case WebsiteURL:      return juce::String();
        default:              return FloatingTileContent::getDefaultProperty (index);
    }
}

juce::var AboutPagePanel::toDynamicObject() const
{
    auto object = FloatingTileContent::toDynamicObject();

    // Written also at their defaults.
    storePropertyInObject (object, CopyrightNotice, noticeText);
    storePropertyInObject (object, ShowVersion, showVersion);
    storePropertyInObject (object, BuildDate, showBuildDate);
    storePropertyInObject (object, WebsiteURL, websiteUrl);
    storePropertyInObject (object, ShowProductName, showProductName);
    storePropertyInObject (object, UseCustomImage, useCustomImage);
    return object;
}

void AboutPagePanel::fromDynamicObject (const juce::var& object)
{
    FloatingTileContent::fromDynamicObject (object);

    const auto get = [&] (int index) { return getPropertyFromObject (object, index); };
    const auto flag = [&] (int index) { return ValueTreeReader::toInt (get (index), (bool) getDefaultProperty (index) ? 1 : 0) != 0; };

    noticeText = ValueTreeReader::toText (get (CopyrightNotice));
    showVersion = flag (ShowVersion);
    showBuildDate = flag (BuildDate);
    websiteUrl = ValueTreeReader::toText (get (WebsiteURL));
    showProductName = flag (ShowProductName);
    useCustomImage = flag (UseCustomImage);

    rebuildAboutText();
}

juce::String AboutPagePanel::formatBuildDate (const juce::String& compilerDate)
{
    static const char* const months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };

    const auto parts = juce::StringArray::fromTokens (compilerDate, " ", {});
    juce::StringArray words;

    for (const auto& p : parts)
        if (p.isNotEmpty())
            words.add (p);

    if (words.size() != 3 || ! words[1].containsOnly ("0123456789") || ! words[2].containsOnly ("0123456789")
        || words[1].length() > 2 || words[2].length() != 4)
        return compilerDate;

    bool knownMonth = false;

    for (const auto* m : months)
        knownMonth = knownMonth || words[0] == m;

    if (! knownMonth)
        return compilerDate;

    return juce::String (words[1].getIntValue()) + " " + words[0] + " " + words[2];
}

juce::String AboutPagePanel::getCompiledBuildDate()
{
    return formatBuildDate (__DATE__);
}

void AboutPagePanel::setBuildDate (const juce::String& formattedDate)
{
    buildDate = formattedDate;
    rebuildAboutText();
}

void AboutPagePanel::rebuildAboutText()
{
    const auto f = getFont();
    const auto c1 = getColour (ColourHolder::textColour);
    const auto c2 = getColour (ColourHolder::itemColour1);

    text.clear();

    if (useCustomImage)
    {
        if (auto* mc = getMainController())
            customImage = mc->getExpansionHandler().loadImageReference (
                PoolReference (mc, "{PROJECT_FOLDER}about.png", FileHandlerBase::Images), PoolBase::FindOrLoad);
        else
            customImage = {};
    }

    if (showProductName)
        text.append (ProjectInfo::getProductName() + "\n", f.withHeight (18.0f), c2);

    if (showVersion)
    {
        text.append ("Version: ", f, c1);
        text.append (ProjectInfo::getProductVersion() + "\n\n", f, c1);
    }

    text.append ("\nBuilt with Vantor Version ", f, c1);
    text.append (ProjectInfo::getEngineVersion() + "\n", f, c1);

    if (showBuildDate)
    {
        text.append ("Build Time: ", f, c1);
        text.append (buildDate + "\n", f, c1);
    }

    if (noticeText.isNotEmpty())
        text.append (noticeText + "\n", f, c1);

    if (websiteUrl.isNotEmpty())
        text.append (websiteUrl + "\n", f, c1);

    repaint();
}

juce::Rectangle<int> AboutPagePanel::getTextArea (int width, int height, bool withCustomImage)
{
    if (! withCustomImage)
        return { 0, 0, width, height };

    const auto b = juce::jmin (height, 150);
    return { 10, height - b + 10, juce::jmax (width - 20, 0), juce::jmax (b - 20, 0) };
}

void AboutPagePanel::paint (juce::Graphics& g)
{
    g.fillAll (getColour (ColourHolder::bgColour));

    if (useCustomImage && hasCustomImage())
        g.drawImageWithin (*customImage.getData(), 0, 0, getWidth(), getHeight(), juce::RectanglePlacement::centred);

    text.draw (g, getTextArea (getWidth(), getHeight(), useCustomImage).toFloat());
}

} // namespace vantor
