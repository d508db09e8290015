/*
 * Builds the debug entries for script objects, constants, event properties and values read through
 * a function. An ObjectDebugInformation asks its object for names on each call, while a
 * SettableDebugInfo carries texts fixed when it was made. A LambdaValueInformation caches what its
 * function returns and makes child entries on request for samples, properties and array elements.
 * Each child reads through its parent's cached value, so a value put in place of the old one
 * reaches the children only after the parent has read it.
 */
#include "scripting/engine/debug/DebugInformationObjects.h"

#include "scripting/engine/nodes/ScriptValues.h"
#include "ui/data/VariantBuffer.h"

namespace vantor
{

// An empty description gives a text without attributes, which
// ObjectDebugInformation::getDescription takes as the sign to fall back to the base class.
juce::AttributedString createEntryHelpText (const juce::String& description)
{
    juce::AttributedString text;

    if (description.isNotEmpty())
        text.append (description, juce::Font (13.0f), juce::Colours::white);

    return text;
}

//==============================================================================
SettableDebugInfo::Ptr SettableDebugInfo::createForConstant (const juce::String& constantName, const juce::var& value)
{
    // The value is turned into text once, so the entry does not follow a later change.
    auto info = new SettableDebugInfo();
    info->lookupName = "%PARENT%." + constantName;
    info->valueText = value.toString();
    info->entryType = 0;
    info->watchable = false;
    info->completable = true;
    return info;
}

//==============================================================================
ObjectDebugInformation::ObjectDebugInformation (DebugableObjectBase* o, int type, const juce::String& namePrefix, const juce::String& descriptionText)
    : typeOverride (type), object (o), prefix (namePrefix), description (createEntryHelpText (descriptionText))
{
}

ObjectDebugInformation::~ObjectDebugInformation() = default;

// A negative override, such as the -1 that ManualDebugObject::Holder passes, leaves the type to
// the base class; 0 already counts as an override.
int ObjectDebugInformation::getEntryType() const
{
    if (typeOverride >= 0)
        return typeOverride;

    return DebugInformationBase::getEntryType();
}

// With the prefix Synth and the display name gain the text is Synth.gain. Without a prefix or an
// object the base class answers.
juce::String ObjectDebugInformation::getNameText() const
{
    auto* o = getTextObject();

    if (o == nullptr || prefix.isEmpty())
        return DebugInformationBase::getNameText();

    return prefix + "." + o->getDisplayName();
}

// Uses the instance name and leaves the prefix out, so an entry shown as Synth.gain is looked up
// by the object's own name alone. Without an object the name is empty.
juce::String ObjectDebugInformation::getLookupName() const
{
    if (auto* o = getTextObject())
        return o->getInstanceName();

    return {};
}

juce::AttributedString ObjectDebugInformation::getDescription() const
{
    if (description.getNumAttributes() > 0)
        return description;

    return DebugInformationBase::getDescription();
}

DebugableObjectBase* ObjectDebugInformation::getTextObject() const
{
    return object.get();
}

DebugableObjectBase* ObjectDebugInformation::getObject() const
{
    return object.get();
}

ObjectDebugInformationWithCustomName::ObjectDebugInformationWithCustomName (DebugableObjectBase* o, int type, const juce::String& name)
    : ObjectDebugInformation (o, type), customName (name)
{
}

//==============================================================================
ManualDebugObject::Holder::Holder (std::unique_ptr<ManualDebugObject> ownedObject)
    : ObjectDebugInformation (nullptr, -1), manualObject (std::move (ownedObject))
{
}

// The holder owns its object, so a pointer to it must not be used after the entry is destroyed.
ManualDebugObject::Holder::~Holder() = default;

//==============================================================================
juce::Identifier ManualGraphicsObject::getObjectClassName() const
{
    static const juce::Identifier className ("Graphics");
    return className;
}

namespace
{

// A name listed in getEventPropertyNames needs a row in the table of these, or getChild returns
// null for it.
struct EventProperty
{
    const char* name;
    const char* type;
    const char* description;
};

// Looked up in this order; the first match builds the entry.
const EventProperty eventProperties[] = {
    { "mouseDownX", "int", "The x - position of the mouse click" },
    { "mouseDownY", "int", "the y - position of the mouse click" },
    { "mouseUp", "bool", "true if the mouse was released" },
    { "x", "int", "the current mouse x - position" },
    { "y", "int", "the current mouse y - position" },
    { "clicked", "bool", "true if the mouse is currently clicked" },
    { "doubleClick", "bool", "true if the mouse is currently double clicked" },
    { "rightClick", "bool", "true if the mouse is currently right clicked" },
    { "drag", "bool", "true if the mouse is currently dragged or clicked" },
    { "isDragOnly", "bool", "true if the mouse is currently dragged only (false on clicked)" },
    { "dragX", "int", "the drag x - delta from the start" },
    { "dragY", "int", "the drag y - delta from the start" },
    { "insideDrag", "bool", "true if the mouse is being dragged inside the component" },
    { "hover", "bool", "true if the mouse is hovering the component" },
    { "result", "int", "the result of the popup menue" },
    { "itemText", "String", "the text of the popup menu" },
    { "shiftDown", "bool", "true if the shift modifier is pressed" },
    { "cmdDown", "bool", "true if the cmd modifier is pressed" },
    { "altDown", "bool", "true if the alt modifier is pressed" },
    { "ctrlDown", "bool", "true if the ctrl modifier is pressed" },
};

} // namespace

// This order, not that of the table, decides which child an index names: index 2 is x, although
// the third row of the table is mouseUp.
const juce::StringArray& ManualEventObject::getEventPropertyNames()
{
    static const juce::StringArray names { "mouseDownX", "mouseDownY", "x", "y", "clicked", "doubleClick", "rightClick",
                                           "mouseUp", "drag", "isDragOnly", "dragX", "dragY", "insideDrag", "hover",
                                           "result", "itemText", "shiftDown", "cmdDown", "altDown", "ctrlDown" };
    return names;
}

juce::Identifier ManualEventObject::getObjectClassName() const
{
    static const juce::Identifier className ("event");
    return className;
}

int ManualEventObject::getNumChildren() const
{
    return getEventPropertyNames().size();
}

DebugInformationBase::Ptr ManualEventObject::getChild (int index)
{
    // An index outside the list names nothing, and nothing has an entry.
    return getConstantInformation (getEventPropertyNames()[index]);
}

// Makes a new entry on each call; for x, both its name and its lookup name are event.x. A name
// without a row gives null.
DebugInformationBase::Ptr ManualEventObject::getConstantInformation (const juce::String& propertyName) const
{
    for (const auto& p : eventProperties)
    {
        if (propertyName != p.name)
            continue;

        SettableDebugInfo::Ptr info (new SettableDebugInfo());
        info->entryType = DebugInformation::Constant;
        info->nameText = "event." + propertyName;
        info->lookupName = info->nameText;
        info->typeText = p.type;
        info->codeText = "Event Callback property";
        info->description.append ("\n" + juce::String (p.description), juce::Font (14.0f));
        info->watchable = true;
        info->completable = true;
        // The returned pointer takes its own reference before info releases the one held here.
        return info.get();
    }

    return nullptr;
}

// Appends the bare names, x and not event.x, and keeps what the array already holds.
void ManualEventObject::addConstantNames (juce::Array<juce::Identifier>& names) const
{
    for (const auto& name : getEventPropertyNames())
        names.add (juce::Identifier (name));
}

//==============================================================================
LambdaValueInformation::LambdaValueInformation (ValueFunction f, const juce::Identifier& identifier, const juce::String& namePrefix,
                                                int type, const Location& l, const juce::String& descriptionText)
    : DebugInformation (type), id (identifier), prefix (namePrefix), location (l),
      description (createEntryHelpText (descriptionText)), valueFunction (std::move (f))
{
    // The member has to be called, since f was moved from in the initialiser list. This first read
    // happens during construction, so whatever the function reads must be ready by then.
    cachedValue = valueFunction();

    if (auto* o = dynamic_cast<DebugableObjectBase*> (cachedValue.getObject()))
    {
        const auto ownLocation = o->getLocation();

        // Character 0 counts as having no location, so the one passed in stays.
        if (ownLocation.charNumber != 0)
            location = ownLocation;
    }
}

// The entry may be the last to hold the value it shows (the script let go of
// its own): it goes without recursing through the value's levels.
LambdaValueInformation::~LambdaValueInformation()
{
    ScriptValues::release (cachedValue);
}

// Only an undefined value is read again; a void one counts as a value and stays. The reference is
// to the cache itself, so a later getValueText changes what it refers to.
const juce::var& LambdaValueInformation::getCurrentValue() const
{
    if (cachedValue.isUndefined())
        cachedValue = valueFunction();

    return cachedValue;
}

// A debug object that answers -1 leaves the count to the kind of value it is. The limits work
// differently: a buffer above maxBufferChildren shows no children at all, while a long array shows
// its first maxArrayChildren elements.
int LambdaValueInformation::getNumChildren() const
{
    const auto& value = getCurrentValue();

    if (auto* o = dynamic_cast<DebugableObjectBase*> (value.getObject()))
        if (o->getNumChildren() != -1)
            return o->getNumChildren();

    // A buffer is a script object too: its samples, not its methods.
    if (auto* buffer = VariantBuffer::getBuffer (value))
        return buffer->getNumSamples() <= maxBufferChildren ? buffer->getNumSamples() : 0;

    if (auto* d = value.getDynamicObject())
        return d->getProperties().size();

    if (auto* a = value.getArray())
        return juce::jmin (a->size(), maxArrayChildren);

    return 0;
}

DebugInformationBase::Ptr LambdaValueInformation::getChild (int index)
{
    const auto& value = getCurrentValue();

    if (auto* o = dynamic_cast<DebugableObjectBase*> (value.getObject()))
        if ((unsigned int) index < (unsigned int) o->getNumChildren())
            return o->getChild (index);

    if (VariantBuffer::isBuffer (value))
    {
        return makeChild ("%PARENT%[" + juce::String (index) + "]", [index] (const juce::var& parentValue)
        {
            // The buffer may have shrunk (or been replaced) since the child
            // was made: past its end the sample reads 0.
            if (auto* buffer = VariantBuffer::getBuffer (parentValue))
                if (juce::isPositiveAndBelow (index, buffer->getNumSamples()))
                    return juce::var ((double) buffer->getReadPointer()[index]);

            return juce::var (0.0);
        });
    }

    if (auto* d = value.getDynamicObject())
    {
        if (juce::isPositiveAndBelow (index, d->getProperties().size()))
        {
            const auto propertyName = d->getProperties().getName (index);

            // Read first at the position the property had: a search by name
            // for each of an object's children would make reading them all
            // (a watch table's tree of a large object) quadratic.
            return makeChild (id.toString() + "." + propertyName.toString(), [propertyName, index] (const juce::var& parentValue)
            {
                if (auto* parentObject = parentValue.getDynamicObject())
                {
                    const auto& properties = parentObject->getProperties();

                    // Example: the child for z in { x, y, z } has index 2. After x is removed,
                    // position 2 is past the end and the search by name below finds z at 1; once z
                    // itself is removed, the child reads void.
                    if (index < properties.size() && properties.begin()[index].name == propertyName)
                        return properties.begin()[index].value;

                    if (auto* property = properties.getVarPointer (propertyName))
                        return *property;
                }

                return juce::var();
            });
        }
    }

    if (value.isArray())
    {
        // The index needs no check when the child is made: past the end, the array's index
        // operator gives a void value, also when the array shrinks later.
        return makeChild (id.toString() + "[" + juce::String (index) + "]", [index] (const juce::var& parentValue)
        {
            if (auto* array = parentValue.getArray())
                return (*array)[index];

            return juce::var();
        });
    }

    // An index past the last property, or a value without children, gets a blank entry and not
    // null.
    return new DebugInformationBase();
}

// The child refers to its parent weakly and does not keep it alive: once the parent is gone, the
// child's next getValueText reads void. It takes over prefix, type and location, so with the
// prefix Synth the property gain of obj is named Synth.obj.gain.
DebugInformationBase::Ptr LambdaValueInformation::makeChild (const juce::String& childId, std::function<juce::var (const juce::var&)> read)
{
    juce::WeakReference<LambdaValueInformation> parent (this);

    auto readThroughParent = [parent, read]() -> juce::var
    {
        if (auto* p = parent.get())
            return read (p->getCurrentValue());

        return {};
    };

    return new LambdaValueInformation (readThroughParent, juce::Identifier (childId), prefix, getEntryType(), location);
}

juce::String LambdaValueInformation::getNameText() const
{
    if (prefix.isEmpty())
        return id.toString();

    return prefix + "." + id.toString();
}

juce::String LambdaValueInformation::getDataTypeText() const
{
    return getVarTypeText (getCurrentValue());
}

juce::String LambdaValueInformation::getTypeText() const
{
    return getVarTypeText (getCurrentValue());
}

// Reads afresh on each call, even when a value is cached. Children read the parent's cache, so
// after a variable was given another object, the parent has to be asked before its children show
// the new one.
juce::String LambdaValueInformation::getValueText() const
{
    cachedValue = valueFunction();
    return getVarValueText (cachedValue);
}

bool LambdaValueInformation::offersChildTokens() const
{
    return getCurrentValue().isObject();
}

// The cached value keeps the object alive, so the pointer should not be kept past the next
// getValueText, which may put another value in its place.
DebugableObjectBase* LambdaValueInformation::getObject() const
{
    return dynamic_cast<DebugableObjectBase*> (getCurrentValue().getObject());
}

juce::var LambdaValueInformation::getValue() const
{
    return getCurrentValue();
}

} // namespace vantor
