/*
 * Answers the debugger's questions about script entries and turns script values into text or
 * display copies. The base entry forwards through two hooks, getTextObject for texts, flags and
 * the child count, getObject for children and interactions, and gives fixed answers when a hook
 * returns null. Property entries read their value afresh through getValue and reach a nested
 * script object through an adapter that sorts its properties into methods and constants. Previews
 * and viewer copies recurse alike: a path of open containers stops cycles, and a budget shared by
 * the branches bounds the work.
 */
#include "editor/debug/DebugInformation.h"

#include "core/compression/ValueTreeReader.h"
#include "ui/data/VariantBuffer.h"

namespace vantor
{

//==============================================================================
DebugInformationBase::~DebugInformationBase() = default;

void DebugInformationBase::doubleClicked (const juce::MouseEvent& event, juce::Component* clickedComponent)
{
    if (auto* object = getObject())
        object->doubleClicked (event, clickedComponent);
}

std::unique_ptr<juce::Component> DebugInformationBase::createPopupComponent (const juce::MouseEvent& event, juce::Component* requestingComponent)
{
    if (auto* object = getObject())
    {
        // The name is stamped before the call, so a component that binds itself to the object can
        // already read it. getLookupName is empty in this class, so an entry that does not
        // override it stamps an empty name.
        object->name = getLookupName();
        return object->createPopupComponent (event, requestingComponent);
    }

    return nullptr;
}

int DebugInformationBase::getEntryType() const
{
    if (auto* object = getTextObject())
        return object->getTypeNumber();

    return 0;
}

int DebugInformationBase::getNumChildren() const
{
    // An object reports -1 when it has no list of children; the clamp turns that into 0, so the
    // count can serve as a loop bound.
    if (auto* object = getTextObject())
        return juce::jmax (0, object->getNumChildren());

    return 0;
}

DebugInformationBase::Ptr DebugInformationBase::getChild (int index)
{
    if (auto* object = getObject())
        return object->getChild (index);

    return nullptr;
}

juce::String DebugInformationBase::getNameText() const
{
    if (auto* object = getTextObject())
        return object->getDisplayName();

    return "undefined";
}

juce::String DebugInformationBase::getCodeText() const
{
    if (auto* object = getTextObject())
        return object->getCodeText();

    return {};
}

DebugInformationBase::Location DebugInformationBase::getLocation() const
{
    if (auto* object = getTextObject())
        return object->getLocation();

    return {};
}

juce::String DebugInformationBase::getDataTypeText() const
{
    return "unknown";
}

juce::String DebugInformationBase::getTypeText() const
{
    if (auto* object = getTextObject())
        return object->getTypeText();

    return "undefined";
}

juce::String DebugInformationBase::getValueText() const
{
    if (auto* object = getTextObject())
        return object->getValueText();

    return "empty";
}

bool DebugInformationBase::isShownInWatchTable() const
{
    if (auto* object = getTextObject())
        return object->isShownInWatchTable();

    return true;
}

bool DebugInformationBase::offersChildTokens() const
{
    if (auto* object = getTextObject())
        return object->offersChildTokens();

    return true;
}

juce::String DebugInformationBase::getLookupName() const
{
    return {};
}

juce::AttributedString DebugInformationBase::getDescription() const
{
    if (auto* object = getTextObject())
        return object->getDescription();

    return {};
}

DebugableObjectBase* DebugInformationBase::getTextObject() const
{
    return nullptr;
}

DebugableObjectBase* DebugInformationBase::getObject() const
{
    return nullptr;
}

//==============================================================================
DebugInformation::DebugInformation (int type) : entryType (type) {}

juce::String DebugInformation::getTextForType (int type)
{
    switch (type)
    {
        case RegisterVariable: return "Register";
        case Variables:        return "Variables";
        case Constant:         return "Constant";
        case InlineFunction:   return "InlineFunction";
        case Globals:          return "Globals";
        case Callback:         return "Callback";
        case ExternalFunction: return "ExternalFunction";
        case Namespace:        return "Namespace";
        default:               return {};
    }
}

void DebugInformation::doubleClicked (const juce::MouseEvent&, juce::Component*)
{
    // A double click selects nothing here: the entries of this engine have no
    // interface component to select.
}

std::unique_ptr<juce::Component> DebugInformation::createPopupComponent (const juce::MouseEvent& event, juce::Component* requestingComponent)
{
    if (auto* object = getObject())
    {
        object->name = getLookupName();

        if (auto popup = object->createPopupComponent (event, requestingComponent))
            return popup;
    }

    return nullptr;
}

int DebugInformation::getEntryType() const
{
    return entryType;
}

juce::String DebugInformation::getDataTypeText() const
{
    return getVarTypeText (getValue());
}

juce::String DebugInformation::getTypeText() const
{
    return getTextForType (entryType);
}

juce::String DebugInformation::getLookupName() const
{
    return getNameText();
}

juce::AttributedString DebugInformation::getDescription() const
{
    return {};
}

juce::var DebugInformation::getValue() const
{
    return juce::var::undefined();
}

//==============================================================================
DynamicDebugableObjectWrapper::DynamicDebugableObjectWrapper (juce::DynamicObject::Ptr o, const juce::String& c, const juce::String& i)
    : object (std::move (o)), className (c), instanceName (i)
{
}

juce::Identifier DynamicDebugableObjectWrapper::getObjectClassName() const
{
    // An identifier cannot be empty.
    return className.isEmpty() ? juce::Identifier ("Object") : juce::Identifier (className);
}

// Uses the isMethod test that addConstantNames negates, so a property lands in exactly one of the
// two lists. Names are appended; what the array already holds stays.
void DynamicDebugableObjectWrapper::addMethodNames (juce::Array<juce::Identifier>& names) const
{
    if (object != nullptr)
        for (const auto& p : object->getProperties())
            if (p.value.isMethod())
                names.add (p.name);
}

void DynamicDebugableObjectWrapper::addConstantNames (juce::Array<juce::Identifier>& names) const
{
    if (object != nullptr)
        for (const auto& p : object->getProperties())
            if (! p.value.isMethod())
                names.add (p.name);
}

// Keeps the order and filter of addConstantNames, which pairs each index with its name; changing
// one filter alone would shift values against names. A negative index, one past the end or a null
// object gives undefined.
juce::var DynamicDebugableObjectWrapper::getConstantValue (int index) const
{
    if (object != nullptr && index >= 0)
    {
        for (const auto& p : object->getProperties())
        {
            if (p.value.isMethod())
                continue;

            // The index counts down on constants only. With a = 1, a method f and b = 2, index 1
            // drops to 0 at a, skips f and returns 2 at b.
            if (index-- == 0)
                return p.value;
        }
    }

    return juce::var::undefined();
}

juce::Array<juce::var> DynamicDebugableObjectWrapper::getConstantValues (int count) const
{
    juce::Array<juce::var> values;

    // With two constants and a count of 3, this walk adds two values and the padding below one
    // undefined, so the result has exactly count entries.
    if (object != nullptr)
        for (const auto& p : object->getProperties())
            if (values.size() < count && ! p.value.isMethod())
                values.add (p.value);

    // Past the properties: what getConstantValue answers there.
    while (values.size() < count)
        values.add (juce::var::undefined());

    return values;
}

//==============================================================================
DynamicObjectDebugInformation::DynamicObjectDebugInformation (juce::DynamicObject::Ptr o, const juce::Identifier& propertyName, int type)
    : DebugInformation (type), object (std::move (o)), id (propertyName)
{
}

DynamicObjectDebugInformation::~DynamicObjectDebugInformation() = default;

juce::String DynamicObjectDebugInformation::getNameText() const
{
    return id.toString();
}

juce::String DynamicObjectDebugInformation::getTypeText() const
{
    if (object == nullptr)
        return "dangling";

    return getVarTypeText (getValue());
}

juce::String DynamicObjectDebugInformation::getValueText() const
{
    if (object == nullptr)
        return {};

    return getVarValueText (getValue());
}

bool DynamicObjectDebugInformation::isShownInWatchTable() const
{
    // Static, so the identifiers are built once; entries with these names stay out of the watch
    // table whatever value they hold.
    static const juce::Identifier hidden[] = { "Array", "String", "Buffer", "Libraries" };

    for (const auto& h : hidden)
        if (id == h)
            return false;

    return true;
}

juce::AttributedString DynamicObjectDebugInformation::getDescription() const
{
    return {};
}

DebugableObjectBase* DynamicObjectDebugInformation::getObject() const
{
    // The local copy holds a counted reference, so inner stays alive until the adapter has taken
    // its own.
    auto value = getValue();
    auto* inner = value.getDynamicObject();

    if (inner == nullptr)
        return nullptr;

    // An adapter handed out earlier may still be in use: it is replaced only
    // when the property has come to hold another object. The adapter holds
    // its object, so the address compared here cannot belong to a new object.
    // Readers on several threads may ask at once (under the provider's read
    // lock): without the lock both could make an adapter, and one would be
    // destroyed while its caller uses it.
    const std::lock_guard<std::mutex> lock (adapterMutex);

    if (adapter == nullptr || adapterTarget != inner)
    {
        adapter = std::make_unique<DynamicDebugableObjectWrapper> (inner, id.toString(), id.toString());
        adapterTarget = inner;
    }

    return adapter.get();
}

juce::var DynamicObjectDebugInformation::getValue() const
{
    if (object == nullptr)
        return juce::var::undefined();

    return object->getProperty (id);
}

//==============================================================================
juce::String getVarTypeText (const juce::var& value)
{
    if (value.isUndefined())
        return "undefined";

    // Narrower kinds are tested first: an array or a buffer has to be named before the general
    // object test below could claim it as "Object".
    if (value.isArray())
        return "Array";

    if (value.isBool())
        return "bool";

    if (value.isInt() || value.isInt64())
        return "int";

    if (VariantBuffer::isBuffer (value))
        return "Buffer";

    if (value.isObject())
    {
        if (auto* object = dynamic_cast<DebugableObjectBase*> (value.getObject()))
            return object->getTypeText();

        return "Object";
    }

    if (value.isDouble())
        return "double";

    if (value.isString())
        return "String";

    if (value.isMethod())
        return "function";

    // A void value, such as that of a property the object lacks, matches none of the tests and
    // ends here.
    return "undefined";
}

juce::String getVarValueText (const juce::var& value)
{
    if (auto* object = dynamic_cast<DebugableObjectBase*> (value.getObject()))
        return object->getValueText();

    if (auto* array = value.getArray())
        return getArrayPreviewText (juce::var (*array));

    return ValueTreeReader::toText (value);
}

namespace
{

const juce::String stopText ("[...]");

// path: the arrays (or objects) that hold the value, outermost first.
// arraysLeft: how many more arrays this preview may still open.
juce::String getPreviewText (const juce::var& value, juce::Array<const void*>& path, int& arraysLeft)
{
    auto* array = value.getArray();

    if (array == nullptr)
    {
        if (auto* object = dynamic_cast<DebugableObject*> (value.getObject()))
            return object->getDisplayName();

        return ValueTreeReader::toText (value);
    }

    // The address is compared with open ancestors only: in [a, a] the second a is shown again,
    // because the first has left the path, while an a inside a stops. The outermost array meets an
    // empty path, so eight nested levels open and the ninth becomes the stop text.
    if (path.size() >= arrayPreviewDepthLimit || path.contains (array) || arraysLeft <= 0)
        return stopText;

    // Counted across the whole preview: sibling branches share the reference, and unlike the path
    // entry it is not given back.
    --arraysLeft;
    path.add (array);

    const auto size = array->size();
    const auto shown = juce::jmin (size, 4);

    juce::String text ("[");

    // The last shown element is left to the line after the loop, so no comma trails it. For the
    // numbers 1 to 6 the result is "[1, 2, 3, 4, (...)]"; exactly four end in a plain bracket. An
    // empty array asks for index -1 there, which operator[] answers with a default value;
    // getReference has no such fallback.
    for (int i = 0; i < shown - 1; ++i)
        text << getPreviewText (array->getReference (i), path, arraysLeft) << ", ";

    // For an empty array this is the empty text of a missing element.
    text << getPreviewText ((*array)[shown - 1], path, arraysLeft);
    text << (shown == size ? "]" : ", (...)]");

    path.removeLast();
    return text;
}

// State of one copy run, passed by reference through the recursion: path shrinks again when a
// container is done, valuesLeft only falls.
struct ViewerCopy
{
    juce::Array<const void*> path; // the objects and arrays that hold the value, outermost first
    int valuesLeft = viewerCopyValueLimit;
};

juce::var copyForViewer (const juce::var& value, ViewerCopy& state)
{
    if (auto* buffer = VariantBuffer::getBuffer (value))
        return buffer->getDescription();

    auto* array = value.getArray();
    auto* dynamicObject = value.getDynamicObject();
    // Arrays and script objects share one path, so a cycle that alternates between them, such as
    // an object whose array holds that object, is found too. Null means the value is neither, and
    // the limits do not apply.
    const void* container = array != nullptr ? static_cast<const void*> (array) : static_cast<const void*> (dynamicObject);

    if (container != nullptr
        && (state.path.size() >= viewerCopyDepthLimit || state.path.contains (container) || state.valuesLeft <= 0))
        return stopText;

    if (array != nullptr)
    {
        // The whole size is charged before the elements are copied, and the budget is tested only
        // when a container opens, so the last one may overdraw it. An outer array of three arrays
        // of 60000 numbers leaves 99996, then 39995, then -20006; the third becomes the stop text.
        state.valuesLeft -= 1 + array->size();
        state.path.add (container);
        juce::Array<juce::var> copy;
        copy.ensureStorageAllocated (array->size());

        for (const auto& element : *array)
            copy.add (copyForViewer (element, state));

        state.path.removeLast();
        return copy;
    }

    if (dynamicObject != nullptr)
    {
        state.valuesLeft -= 1 + dynamicObject->getProperties().size();
        state.path.add (container);
        juce::DynamicObject::Ptr copy (new juce::DynamicObject());

        for (const auto& property : dynamicObject->getProperties())
            copy->setProperty (property.name, copyForViewer (property.value, state));

        state.path.removeLast();
        return juce::var (copy.get());
    }

    // Reached only by objects that are not a DynamicObject; an inspectable one of that class was
    // already copied member by member above.
    if (auto* object = dynamic_cast<DebugableObjectBase*> (value.getObject()))
        return object->getDisplayName() + ": " + object->getValueText();

    // Numbers, strings and methods end up here, as do objects of other kinds, which the copy then
    // shares with the original.
    return value;
}

} // namespace

juce::String getArrayPreviewText (const juce::var& value)
{
    juce::Array<const void*> path;
    int arraysLeft = arrayPreviewArrayLimit;
    return getPreviewText (value, path, arraysLeft);
}

juce::var copyValueForViewer (const juce::var& value)
{
    ViewerCopy state;
    return copyForViewer (value, state);
}

juce::String resolveParentPlaceholder (const juce::String& name, const juce::String& parentName)
{
    static const juce::String placeholder ("%PARENT%");

    // Without this test a plain name would be lost: fromFirstOccurrenceOf gives an empty text when
    // nothing is found, leaving the parent name alone. With parent "Synth", "%PARENT%.gain"
    // becomes "Synth.gain"; a second placeholder stays as it is.
    if (! name.contains (placeholder))
        return name;

    return parentName + name.fromFirstOccurrenceOf (placeholder, false, false);
}

juce::AttributedString createDescriptionText (const juce::String& description, const juce::StringArray& parameterNames)
{
    const juce::Font bold ("Lato", 14.0f, juce::Font::bold);
    const juce::Font regular ("Lato", 13.0f, juce::Font::plain);
    const juce::Font code ("Consolas", 14.0f, juce::Font::plain);
    const juce::Colour black (0xff000000);

    juce::AttributedString text;
    text.setJustification (juce::Justification::centredLeft);

    text.append ("Description: ", bold, black);
    text.append (description, regular, black.withBrightness (0.2f));
    text.append ("\nParameters: ", bold, black);

    // The separator goes in front of each name but the first; an empty list leaves the heading
    // with nothing after it.
    for (int i = 0; i < parameterNames.size(); ++i)
    {
        if (i > 0)
            text.append (", ", bold, black);

        text.append (parameterNames[i], code, juce::Colour (0xff00008b));
    }

    return text;
}

} // namespace vantor
