#pragma once

// multipage::Factory: the registry of the dialog element types. It turns a
// description into a page info (PageBase.h) whose creator makes the element
// named by its "Type" (exact and case-sensitive). Every registry holds the
// same 41 types in the same fixed order (getIdList); a type whose element
// class is not built yet keeps its row and creates no element. A
// description that holds no object or no "Type" gives no page info; an
// unknown type gives one without a creator. Nothing is logged.
//
// As a path factory it draws no icons: every name gives an empty path.
//
// createPropertyIdObject: the 89 description property names, each mapped
// to itself, as the object scripts see under "ids".
//
// Threads: message thread (a plain object each user builds for itself).

#include "dialogs/multipage/PageBase.h"
#include "ui/lookandfeel/PathFactory.h"

#include <functional>

namespace vantor::multipage
{

class Factory : public PathFactory
{
public:
    using PageCreator = Dialog::PageInfo::PageCreator;

    struct Item
    {
        bool isContainer = false;
        juce::Identifier id;
        juce::Identifier category;
        PageCreator pageCreator; // empty until the element class exists
    };

    Factory();
    ~Factory() override;

    juce::Path createPath (const juce::String& name) const override;

    Dialog::PageInfo::Ptr createPageInfo (const juce::var& description) const;

    // The type ids in registration order.
    juce::StringArray getIdList() const;

    const juce::Array<Item>& getItems() const noexcept { return items; }

private:
    template <typename T>
    void registerType (const juce::String& category, bool isContainer)
    {
        items.add ({ isContainer, T::getStaticId(), juce::Identifier (category),
                     [] (Dialog& d, int width, const juce::var& description) -> Dialog::PageBase*
                     {
                         return new T (d, width, description);
                     } });
    }

    // A row whose element class comes later.
    void registerLater (const char* typeId, const char* category);

    juce::Array<Item> items;
};

juce::var createPropertyIdObject();

} // namespace vantor::multipage
