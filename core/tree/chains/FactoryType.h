#pragma once

// FactoryType: what a chain knows about the module types that may live in it.
// It lists them (type id and display name), fills a menu with them, answers
// whether a type is allowed and creates a new module from a type index (a
// position in its full list) and an id. The type ids are the "Type" values of
// the modules' value trees: a restored chain looks the stored type up here.
//
// A Constrainer forbids types in one chain; it is consulted by
// isTypeAllowed and getAllowedTypes, never by getTypeIndex or createProcessor
// (a forbidden type can still be created by index).
//
// Creation failures are returned as no module; getLastCreationResult says why
// (an index outside the list, or a type whose module this build does not have
// yet).
//
// Threads: the thread that builds or changes the module tree. The type lists
// never change after construction; only the constrainer does.

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vantor
{

class Processor;

// The base of every rule object that restricts what a list accepts.
class BaseConstrainer
{
public:
    virtual ~BaseConstrainer() = default;
};

class FactoryType
{
public:
    // One module type of a list.
    struct TypeEntry
    {
        TypeEntry() = default;
        TypeEntry (const juce::Identifier& t, const juce::String& n) : type (t), name (n) {}

        juce::Identifier type;
        juce::String name;

        // -1 when made; a menu build sets it to the position in the allowed list.
        int index = -1;
    };

    class Constrainer : public BaseConstrainer
    {
    public:
        ~Constrainer() override = default;

        virtual bool isAllowed (const juce::Identifier& typeId) const = 0;

        // The text that states the rule.
        virtual juce::String getDescription() const = 0;
    };

    explicit FactoryType (Processor* owner);
    virtual ~FactoryType();

    // Adds one item per allowed type, sorted by display name (natural order,
    // ignoring case), each with the id startIndex + its position in the
    // allowed list. Returns startIndex + the number of items added.
    virtual int fillTypeMenu (juce::PopupMenu& menu, int startIndex = 0);

    // A new module owned by the caller, or null (see getLastCreationResult).
    virtual Processor* createProcessor (int typeIndex, const juce::String& id) = 0;

    // The position of the first entry of the full list with that type id, or
    // -1. The constrainer is not consulted.
    virtual int getTypeIndex (const juce::Identifier& typeId) const;

    virtual int getNumAllowedTypes() const;

    // False when the active constrainer refuses the id; otherwise whether the
    // id is in the full list.
    virtual bool isTypeAllowed (const juce::Identifier& typeId) const;

    // The entries of the full list that isTypeAllowed accepts, in list order.
    virtual juce::Array<TypeEntry> getAllowedTypes() const;

    // Makes the constrainer the active one. With own the factory takes it
    // over (deleting the one it owned before, unless it is the same);
    // without, the one owned before stays owned but inactive.
    virtual void setConstrainer (Constrainer* newConstrainer, bool own = true);

    virtual const juce::Array<TypeEntry>& getTypeList() const = 0;

    Constrainer* getConstrainer() const noexcept { return constrainer; }
    Processor* getOwner() const;

    // Why the last createProcessor gave no module (ok after a success).
    const juce::Result& getLastCreationResult() const noexcept { return lastCreationResult; }

    // getTypeIndex for a stored type text; -1 for an empty text.
    int findTypeIndex (const juce::String& typeText) const;

protected:
    void setLastCreationResult (const juce::Result& r) { lastCreationResult = r; }

private:
    juce::WeakReference<Processor> owner;
    std::unique_ptr<Constrainer> ownedConstrainer;
    Constrainer* constrainer = nullptr;
    juce::Result lastCreationResult { juce::Result::ok() };

    JUCE_DECLARE_NON_COPYABLE (FactoryType)
};

} // namespace vantor
