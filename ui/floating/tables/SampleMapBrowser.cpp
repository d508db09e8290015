/*
 * Carries a sampler id and a list of entries between the layout object and the panel's members,
 * and lays out child components as equal columns. Its properties continue the base class's index
 * range, so the property getters pass lower indices to the base and answer only for their own two.
 * The columns vector owns the components; addColumn is the one place that fills it, and it runs
 * the layout itself because adding a child does not resize the panel.
 */
#include "ui/floating/tables/SampleMapBrowser.h"

#include "core/compression/ValueTreeReader.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/interface/ScriptContentComponent.h"

namespace vantor
{

namespace
{
    // Same order as SpecialPanelIds from SamplerId on, because getDefaultablePropertyId subtracts
    // numPropertyIds to index this array.
    const char* const browserIds[] = { "SamplerId", "SampleList" };
}

SampleMapBrowser::SampleMapBrowser (FloatingTile* parent)
    : FloatingTileContent (parent)
{
    // The parents are searched once, here, so the tile must already sit inside the scripted
    // interface when the panel is made.
    if (parent != nullptr)
        if (auto* content = parent->findParentComponentOfClass<ScriptContentComponent>())
            scriptProcessor = content->getScriptProcessor();

    setDefaultPanelColour (ColourHolder::bgColour, juce::Colour (defaultBackgroundColour));
    setDefaultPanelColour (ColourHolder::itemColour1, juce::Colour (defaultItemColour));
}

SampleMapBrowser::~SampleMapBrowser() = default;

juce::Identifier SampleMapBrowser::getDefaultablePropertyId (int index) const
{
    if (index < (int) numPropertyIds)
        return FloatingTileContent::getDefaultablePropertyId (index);

    // With seven base properties, index 8 reads browserIds[1], "SampleList", while 9 is past the
    // end and gives a null identifier.
    return juce::isPositiveAndBelow (index, (int) numSpecialPanelIds) ? juce::Identifier (browserIds[index - numPropertyIds])
                                                                      : juce::Identifier();
}

juce::var SampleMapBrowser::getDefaultProperty (int index) const
{
    if (index < (int) numPropertyIds)
        return FloatingTileContent::getDefaultProperty (index);

    switch (index)
    {
        case SamplerId:  return juce::String();
        case SampleList: return juce::var (juce::Array<juce::var>());
        default:         return {};
    }
}

juce::var SampleMapBrowser::toDynamicObject() const
{
    auto object = FloatingTileContent::toDynamicObject();

    storePropertyInObject (object, SamplerId, samplerId, getDefaultProperty (SamplerId));
    storePropertyInObject (object, SampleList, juce::var (sampleList), getDefaultProperty (SampleList));
    return object;
}

void SampleMapBrowser::fromDynamicObject (const juce::var& object)
{
    FloatingTileContent::fromDynamicObject (object);

    // The layout object comes from outside: only the kinds the settings have
    // are taken.
    const auto storedId = getPropertyFromObject (object, SamplerId);
    samplerId = storedId.isString() ? ValueTreeReader::toText (storedId) : juce::String();

    const auto storedList = getPropertyFromObject (object, SampleList);

    // The pointer refers into storedList, which therefore has to outlive the copy.
    if (auto* list = storedList.getArray())
        sampleList = *list;
    else
        sampleList.clear();
}

JavascriptProcessor* SampleMapBrowser::getScriptProcessor() const
{
    return scriptProcessor.get();
}

void SampleMapBrowser::addColumn (std::unique_ptr<juce::Component> column)
{
    if (column == nullptr)
        return;

    addAndMakeVisible (*column);
    columns.push_back (std::move (column));
    resized();
}

juce::Component* SampleMapBrowser::getColumn (int index) const
{
    return juce::isPositiveAndBelow (index, getNumColumns()) ? columns[(size_t) index].get() : nullptr;
}

void SampleMapBrowser::paint (juce::Graphics& g)
{
    g.fillAll (getColour (ColourHolder::bgColour));
}

void SampleMapBrowser::resized()
{
    const auto n = getNumColumns();

    if (n == 0)
        return;

    // Whole pixels, with the remainder left at the right: three columns in 200 pixels get 66 each,
    // so they stand at 3, 69 and 135, each 60 wide.
    const auto columnWidth = getWidth() / n;
    const auto width = juce::jmax (0, columnWidth - 2 * columnMargin);
    const auto height = juce::jmax (0, getHeight() - 2 * columnMargin);

    for (int i = 0; i < n; ++i)
        columns[(size_t) i]->setBounds (columnMargin + i * columnWidth, columnMargin, width, height);
}

} // namespace vantor
