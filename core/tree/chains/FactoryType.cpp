/*
 * Answers questions about types by scanning the list a subclass returns from getTypeList; no
 * answer is cached here. isTypeAllowed asks the constrainer first and the list second,
 * getAllowedTypes filters through it, and the menu and the count build on getAllowedTypes, so a
 * change of constrainer shows in the next call.
 */
#include "core/tree/chains/FactoryType.h"

#include "core/tree/Processor.h"

#include <algorithm>

namespace vantor
{

FactoryType::FactoryType (Processor* o)
    : owner (o)
{
}

FactoryType::~FactoryType()
{
    constrainer = nullptr;
    ownedConstrainer.reset();
}

Processor* FactoryType::getOwner() const
{
    return owner.get();
}

int FactoryType::fillTypeMenu (juce::PopupMenu& menu, int startIndex)
{
    auto entries = getAllowedTypes();

    // Positions are stored before the sort so that an id still points into the allowed list: with
    // startIndex 10 and the list "Sine", "Noise", the menu shows Noise with id 11 above Sine with
    // id 10.
    for (int i = 0; i < entries.size(); ++i)
        entries.getReference (i).index = i;

    std::stable_sort (entries.begin(), entries.end(), [] (const TypeEntry& a, const TypeEntry& b)
                      { return a.name.compareNatural (b.name, false) < 0; });

    for (const auto& e : entries)
        menu.addItem (startIndex + e.index, e.name, true, false);

    return startIndex + entries.size();
}

int FactoryType::getTypeIndex (const juce::Identifier& typeId) const
{
    const auto& list = getTypeList();

    for (int i = 0; i < list.size(); ++i)
        if (list.getReference (i).type == typeId)
            return i;

    return -1;
}

int FactoryType::findTypeIndex (const juce::String& typeText) const
{
    // An empty text makes no identifier.
    if (typeText.isEmpty())
        return -1;

    return getTypeIndex (juce::Identifier (typeText));
}

int FactoryType::getNumAllowedTypes() const
{
    return getAllowedTypes().size();
}

bool FactoryType::isTypeAllowed (const juce::Identifier& typeId) const
{
    if (constrainer != nullptr && ! constrainer->isAllowed (typeId))
        return false;

    for (const auto& e : getTypeList())
        if (e.type == typeId)
            return true;

    return false;
}

juce::Array<FactoryType::TypeEntry> FactoryType::getAllowedTypes() const
{
    juce::Array<TypeEntry> result;

    for (const auto& e : getTypeList())
        if (isTypeAllowed (e.type))
            result.add (e);

    return result;
}

void FactoryType::setConstrainer (Constrainer* newConstrainer, bool own)
{
    constrainer = newConstrainer;

    // reset deletes the constrainer held before, so passing the owned one again without this
    // comparison would leave both pointers dangling.
    if (own && newConstrainer != ownedConstrainer.get())
        ownedConstrainer.reset (newConstrainer);
}

} // namespace vantor
