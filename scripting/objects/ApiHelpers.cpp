/*
 * Translates between script values and the C++ types of the interface, such as numbers,
 * rectangles, colours, paths, shadows, key presses and notification types. The argument readers
 * for double, int, float and bool form the base: the readers of rectangles, points, shadows and
 * key presses first check the value's shape and then pass its parts through them. Bad input yields
 * a default value, and functions that take a juce::Result report the failure there. Apart from
 * constant tables, the shared state is a process-wide table of decoded paths, which threads enter
 * by a try-lock.
 */
#include "scripting/objects/ApiHelpers.h"

#include "core/compression/ValueTreeReader.h"
#include "core/pools/ProcessWide.h"
#include "core/tree/Processor.h"
#include "scripting/content/ScriptComponent.h"
#include "scripting/content/ScriptingContent.h"
#include "scripting/graphics/PathObject.h"
#include "scripting/objects/files/ScriptFile.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/infrastructure/audio/FloatSanitizers.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace vantor::ApiHelpers
{

namespace
{
constexpr int syncNotification = 911;
constexpr int asyncNotification = 912;
constexpr int asyncHiPriorityNotification = 913;

// The whole number a value stands for, when it is one of the notification
// constants; doubles are compared as they are (juce::var's own conversion
// of a double to int is undefined beyond the range of int).
bool isConstant (const juce::var& value, int constant) noexcept
{
    if (value.isInt() || value.isInt64())
        return (juce::int64) value == constant;

    if (value.isDouble())
    {
        const auto d = (double) value;
        return std::isfinite (d) && std::trunc (d) == (double) constant;
    }

    return false;
}

// Follows the truth rules of JavaScript: NaN and the empty text are false, while other texts, "0"
// and "false" included, and objects or arrays, even empty ones, are true.
bool readsAsTrue (const juce::var& value) noexcept
{
    if (value.isVoid() || value.isUndefined())
        return false;

    if (value.isBool() || value.isInt() || value.isInt64())
        return (juce::int64) value != 0;

    if (value.isDouble())
    {
        const auto d = (double) value;
        return d != 0.0 && ! std::isnan (d);
    }

    if (value.isString())
        return value.toString().isNotEmpty();

    return true;
}
} // namespace

dispatch::DispatchType getDispatchType (const juce::var& value, bool allowNoNotification) noexcept
{
    // The constants are tested before the truth value because each of them is non-zero and would
    // otherwise end as synchronous. So 912 gives async, true or 1 gives sync, and 0 gives no
    // notification or, where that is not allowed, async.
    if (isConstant (value, syncNotification))
        return dispatch::sendNotificationSync;

    if (isConstant (value, asyncNotification))
        return dispatch::sendNotificationAsync;

    if (isConstant (value, asyncHiPriorityNotification))
        return dispatch::sendNotificationAsyncHiPriority;

    if (! readsAsTrue (value))
        return allowNoNotification ? dispatch::dontSendNotification : dispatch::sendNotificationAsync;

    return dispatch::sendNotificationSync;
}

bool isSyncNotification (const juce::var& value) noexcept
{
    return getDispatchType (value, false) == dispatch::sendNotificationSync;
}

double toDoubleArgument (const juce::var& v) noexcept
{
    if (v.isDouble())
    {
        const auto d = (double) v;

        if (std::isnan (d))
            return 0.0;

        return juce::jlimit (-std::numeric_limits<double>::max(), std::numeric_limits<double>::max(), d);
    }

    return ValueTreeReader::toDouble (v, 0.0);
}

int toIntArgument (const juce::var& v) noexcept
{
    if (v.isDouble())
        return ValueTreeReader::clampToInt (toDoubleArgument (v), std::numeric_limits<int>::min(),
                                            std::numeric_limits<int>::max(), 0);

    if (v.isInt64())
    {
        const auto i = (juce::int64) v;
        // Limits before the cast, which would wrap: 3000000000 gives 2147483647 here, while a bare
        // cast would make it -1294967296.
        return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(), (juce::int64) std::numeric_limits<int>::max(), i);
    }

    return ValueTreeReader::toInt (v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0);
}

bool toBoolArgument (const juce::var& v) noexcept
{
    if (v.isDouble())
        return toDoubleArgument (v) != 0.0;

    return (bool) v;
}

//==============================================================================
namespace
{

// The Result is optional for callers, hence the null test. Functions that do not call succeed
// (getJustification, getShadowParameters, getKeyPress, cursorTypeFromName) write to it only on
// failure, so their callers must pass one that starts out ok.
void fail (juce::Result* error, const char* text)
{
    if (error != nullptr)
        *error = juce::Result::fail (text);
}

void succeed (juce::Result* error)
{
    if (error != nullptr)
        *error = juce::Result::ok();
}

// The array of exactly that many elements, or null with the error set.
const juce::Array<juce::var>* arrayOfSize (const juce::var& value, int size, juce::Result* error,
                                           const char* notAnArray, const char* wrongSize)
{
    // The returned pointer refers to the array inside value and is valid only while that value
    // lives and keeps its array.
    const auto* a = value.getArray();

    if (a == nullptr)
    {
        fail (error, notAnArray);
        return nullptr;
    }

    if (a->size() != size)
    {
        fail (error, wrongSize);
        return nullptr;
    }

    return a;
}

const juce::Identifier colourId ("Colour"), offsetId ("Offset"), innerId ("Inner"), radiusId ("Radius"),
    spreadId ("Spread");
const juce::Identifier keyCodeId ("keyCode"), shiftId ("shift"), cmdId ("cmd"), ctrlId ("ctrl"), altId ("alt"),
    characterId ("character");

} // namespace

float toFloatArgument (const juce::var& v) noexcept
{
    return ValueTreeReader::clampToFloat (toDoubleArgument (v), 0.0f);
}

float toSanitizedFloat (const juce::var& v) noexcept
{
    const auto d = v.isDouble() ? (double) v : toDoubleArgument (v);

    // The range test stands before the cast because converting a double beyond float's range is
    // undefined. Such a number becomes 0 rather than the nearest limit: 1e39 gives 0.
    if (! std::isfinite (d) || std::abs (d) > (double) std::numeric_limits<float>::max())
        return 0.0f;

    auto f = (float) d;
    return FloatSanitizers::sanitizeFloatNumber (f);
}

float getFloatElement (const juce::var& v, int index) noexcept
{
    if (auto* a = v.getArray(); a != nullptr && index >= 0 && index < a->size())
        return toFloatArgument (a->getReference (index));

    return 0.0f;
}

bool getBoolElement (const juce::var& v, int index) noexcept
{
    if (auto* a = v.getArray(); a != nullptr && index >= 0 && index < a->size())
        return toBoolArgument (a->getReference (index));

    return false;
}

juce::Rectangle<int> getIntRectangleFromVar (const juce::var& value, juce::Result* error)
{
    const auto* a = arrayOfSize (value, 4, error, "Rectangle data is not an array", "Rectangle array needs 4 elements");

    if (a == nullptr)
        return {};

    // Only the shape can fail, not a single element, so success is settled here. Writing it resets
    // a Result that still holds an earlier failure.
    succeed (error);
    return { toIntArgument (a->getReference (0)), toIntArgument (a->getReference (1)),
             toIntArgument (a->getReference (2)), toIntArgument (a->getReference (3)) };
}

juce::Rectangle<float> getRectangleFromVar (const juce::var& value, juce::Result* error)
{
    const auto* a = arrayOfSize (value, 4, error, "Rectangle data is not an array", "Rectangle array needs 4 elements");

    if (a == nullptr)
        return {};

    succeed (error);
    return { toFloatArgument (a->getReference (0)), toFloatArgument (a->getReference (1)),
             toFloatArgument (a->getReference (2)), toFloatArgument (a->getReference (3)) };
}

juce::var getVarRectangle (juce::Rectangle<float> r)
{
    juce::Array<juce::var> a { (double) r.getX(), (double) r.getY(), (double) r.getWidth(), (double) r.getHeight() };
    return a;
}

juce::Point<float> getPointFromVar (const juce::var& value, juce::Result* error)
{
    const auto* a = arrayOfSize (value, 2, error, "Point is not an array", "Point array needs 2 elements");

    if (a == nullptr)
        return {};

    succeed (error);
    return { toFloatArgument (a->getReference (0)), toFloatArgument (a->getReference (1)) };
}

juce::var pointToArray (juce::Point<float> p)
{
    juce::Array<juce::var> a { (double) p.x, (double) p.y };
    return a;
}

//==============================================================================
namespace
{

const juce::Identifier thicknessId ("Thickness"), jointStyleId ("JointStyle"), endCapStyleId ("EndCapStyle");

// The position of the property's text in names, or 0 when it is missing or
// none of them.
int styleIndex (juce::DynamicObject& object, const juce::Identifier& id, std::initializer_list<const char*> names)
{
    // A missing key gives JUCE's shared void value, not a new entry, and is sorted out by the text
    // test. Names compare case-sensitively: "Curved" is none of them and gives 0.
    const auto& v = object.getProperties()[id];

    if (! v.isString())
        return 0;

    const auto text = v.toString();
    int i = 0;

    for (auto* name : names)
    {
        if (text == name)
            return i;

        ++i;
    }

    return 0;
}

// A thickness that is no normal float (0, denormal, infinite, NaN, beyond
// the range of float) is 0.
float strokeThickness (const juce::var& v)
{
    const auto d = (double) v;

    if (! std::isfinite (d) || std::abs (d) > (double) std::numeric_limits<float>::max())
        return 0.0f;

    const auto f = (float) d;
    return std::isnormal (f) ? f : 0.0f;
}

} // namespace

juce::PathStrokeType parseStrokeStyle (const juce::var& value)
{
    auto thickness = 1.0f;
    auto joint = juce::PathStrokeType::mitered;
    auto cap = juce::PathStrokeType::butt;

    if (auto* object = value.getDynamicObject())
    {
        // The index is cast straight to JUCE's enum, so each list has to keep the enum's order:
        // "rounded" is 2, which is PathStrokeType::rounded. An unknown or missing name is 0, butt
        // for the cap and mitered for the joint.
        cap = (juce::PathStrokeType::EndCapStyle) styleIndex (*object, endCapStyleId, { "butt", "square", "rounded" });
        joint = (juce::PathStrokeType::JointStyle) styleIndex (*object, jointStyleId, { "mitered", "curved", "beveled" });
        thickness = strokeThickness (object->getProperties()[thicknessId]);
    }
    else
    {
        thickness = strokeThickness (value);
    }

    return { thickness, joint, cap };
}

namespace
{
// The paths read from texts, by their text, for the whole process: every
// instance of an interface loads the same icons from the same texts, and the
// decoding was a good part of its start-up. Bounded by the texts' bytes (the
// table begins anew when full). A thread that finds the table in use by
// another decodes on its own (no wait).
struct DecodedPaths
{
    static constexpr size_t maxTextBytes = (size_t) 4 << 20;

    std::mutex lock;
    // Keyed by the hash of the text, with the text kept beside the path. It is a multimap because
    // two different texts may share a hash and both must be able to stay.
    std::unordered_multimap<size_t, std::pair<juce::String, juce::Path>> entries;
    size_t textBytes = 0;
};

std::string_view bytesOf (const juce::String& text)
{
    // The view points into the string's own buffer, so it must not outlive the string.
    const auto* raw = text.toRawUTF8();
    return { raw, std::strlen (raw) };
}

// False when the reader refuses the text.
bool decodePath (const juce::String& text, juce::Path& result)
{
    juce::MemoryBlock bytes;

    // An empty text skips the decoder and ends as an empty path, which counts as success; an empty
    // script text therefore clears the target.
    if (text.isNotEmpty() && ! ValueTreeReader::fromBase64 (text, bytes, maxPathDataBytes))
        return false;

    // loadPathFromData appends to what the path already holds, so it has to be emptied first.
    result.clear();
    result.loadPathFromData (bytes.getData(), bytes.getSize());
    return true;
}

// readPathData of a text: false, target unchanged, when the reader refuses
// the text.
bool readPathText (juce::Path& target, const juce::String& text)
{
    const auto key = bytesOf (text);

    // Texts above a quarter of the budget, 1048576 bytes, stay out of the table, so no single text
    // takes up more room than that. They are decoded into a local path, which leaves target as it
    // was on a refusal.
    if (key.empty() || key.size() > DecodedPaths::maxTextBytes / 4)
    {
        juce::Path decoded;

        if (! decodePath (text, decoded))
            return false;

        target.swapWithPath (decoded);
        return true;
    }

    auto& cache = ProcessWide<DecodedPaths>::get();
    const auto hash = std::hash<std::string_view>() (key);

    {
        // Held only for the lookup and released before decoding, so a long decode does not keep
        // other threads from the table. Without ownership the entries must not be touched, and the
        // text is treated as not found.
        const std::unique_lock<std::mutex> sl (cache.lock, std::try_to_lock);

        if (sl.owns_lock())
        {
            const auto range = cache.entries.equal_range (hash);

            for (auto it = range.first; it != range.second; ++it)
            {
                // An equal hash does not prove an equal text, so the bytes decide.
                if (bytesOf (it->second.first) == key)
                {
                    target = it->second.second;
                    return true;
                }
            }
        }
    }

    juce::Path decoded;

    if (! decodePath (text, decoded))
        return false;

    // The copy has to come before the move into the table below, which takes the content out of
    // decoded. It also means the caller has its path whether or not the table can be locked.
    target = decoded;

    const std::unique_lock<std::mutex> sl (cache.lock, std::try_to_lock);

    if (sl.owns_lock())
    {
        // With 4000000 bytes kept, a text of 300000 would exceed the limit of 4194304, so all
        // entries go and the count restarts at 300000. The new text is at most a quarter of the
        // limit and so fits the empty table. Entries and count must change together under the
        // lock.
        if (cache.textBytes + key.size() > DecodedPaths::maxTextBytes)
        {
            cache.entries.clear();
            cache.textBytes = 0;
        }

        cache.entries.emplace (hash, std::make_pair (text, std::move (decoded)));
        cache.textBytes += key.size();

        // The kept paths go at the end of the process, before JUCE's
        // counters of them.
        ProcessWide<DecodedPaths>::keepUntilExit();
    }

    return true;
}
} // namespace

void readPathData (juce::Path& target, const juce::var& data)
{
    if (data.isString())
    {
        // A refused text leaves target as it was, and so does a value of a type not handled below;
        // the caller gets no sign of either.
        readPathText (target, data.toString());
        return;
    }

    if (auto* a = data.getArray())
    {
        target.clear();
        juce::MemoryBlock bytes ((size_t) a->size());
        auto* b = static_cast<juce::uint8*> (bytes.getData());

        // Keeps the low eight bits of each element: 255 and -1 both give 255, and 256 gives 0.
        for (int i = 0; i < a->size(); ++i)
            b[i] = (juce::uint8) (toIntArgument (a->getReference (i)) & 0xff);

        target.loadPathFromData (bytes.getData(), bytes.getSize());
        return;
    }

    if (auto* other = dynamic_cast<ScriptingObjects::PathObject*> (data.getObject()))
        if (&other->getPath() != &target)
            target = other->getPath();
}

//==============================================================================
namespace
{

struct NamedFlags
{
    const char* name;
    int flags;
};

// The numbers are juce::Justification flags, added up for corners and centred forms: topLeft is
// left 1 plus top 8, so 9. getJustification and getJustificationNames both read this table, so a
// new row shows up in both.
constexpr NamedFlags justifications[] = {
    { "left", 1 },          { "right", 2 },     { "top", 8 },         { "bottom", 16 },
    { "centred", 36 },      { "centredTop", 12 }, { "centredBottom", 20 }, { "topLeft", 9 },
    { "topRight", 10 },     { "bottomLeft", 17 }, { "bottomRight", 18 },
};

} // namespace

int getJustification (const juce::String& name, juce::Result* error)
{
    for (const auto& j : justifications)
        if (name == j.name)
            return j.flags;

    if (error != nullptr)
        *error = juce::Result::fail ("Justification not found: " + name);

    return juce::Justification::centred;
}

const juce::StringArray& getJustificationNames()
{
    static const juce::StringArray names = []
    {
        juce::StringArray n;

        for (const auto& j : justifications)
            n.add (j.name);

        return n;
    }();

    return names;
}

//==============================================================================
juce::uint32 getColourFromVar (const juce::var& value)
{
    // Going through int64 keeps the bits of a negative number: -65536 becomes 0xFFFF0000, the same
    // as 4294901760. Bits above the lower 32 are dropped.
    if (value.isInt() || value.isInt64())
        return (juce::uint32) ((juce::uint64) (juce::int64) value & 0xFFFFFFFFu);

    if (value.isString())
    {
        const auto text = value.toString();

        if (text.startsWith ("0x"))
            return (juce::uint32) ((juce::uint64) text.getHexValue64() & 0xFFFFFFFFu);

        // C's decimal reading with the 32-bit long of the product's
        // platform: a number beyond it is clamped to it.
        const auto n = std::strtoll (text.toRawUTF8(), nullptr, 10);
        // The decimal text "-65536" gives 0xFFFF0000, while "4294901760" is limited to 2147483647
        // and gives 0x7FFFFFFF, unlike the same number passed as an int64. A text that does not
        // start with a number is 0.
        const auto clamped = juce::jlimit ((long long) std::numeric_limits<juce::int32>::min(),
                                           (long long) std::numeric_limits<juce::int32>::max(), n);
        return (juce::uint32) (juce::int32) clamped;
    }

    return 0;
}

//==============================================================================
const juce::StringArray& getMouseCursorNames()
{
    // The order is that of JUCE's standard cursor enum, as cursorTypeFromName returns the position
    // as the cursor's type: "NormalCursor" stands at 2, its enum value. Reordering the names would
    // select other cursors.
    static const juce::StringArray names {
        "ParentCursor", "NoCursor", "NormalCursor", "WaitCursor", "IBeamCursor", "CrosshairCursor", "CopyingCursor",
        "PointingHandCursor", "DraggingHandCursor", "LeftRightResizeCursor", "UpDownResizeCursor",
        "UpDownLeftRightResizeCursor", "TopEdgeResizeCursor", "BottomEdgeResizeCursor", "LeftEdgeResizeCursor",
        "RightEdgeResizeCursor", "TopLeftCornerResizeCursor", "TopRightCornerResizeCursor",
        "BottomLeftCornerResizeCursor", "BottomRightCornerResizeCursor"
    };

    return names;
}

//==============================================================================
ShadowParameters getShadowParameters (const juce::var& value, juce::Result* error)
{
    ShadowParameters s;
    auto* o = value.getDynamicObject();

    if (o == nullptr || value.isArray())
    {
        fail (error, "shadowData needs to be a JSON object with the shadow parameters");
        return s;
    }

    const auto& p = o->getProperties();

    // A missing colour is opaque black, but a present one of a type getColourFromVar does not read
    // is 0, fully transparent.
    s.colour = p.contains (colourId) ? getColourFromVar (p[colourId]) : 0xFF000000u;

    const auto offset = p.contains (offsetId) ? getPointFromVar (p[offsetId]) : juce::Point<float>();
    constexpr auto intMin = std::numeric_limits<int>::min();
    constexpr auto intMax = std::numeric_limits<int>::max();
    s.offset = { ValueTreeReader::clampToInt (offset.x, intMin, intMax, 0), ValueTreeReader::clampToInt (offset.y, intMin, intMax, 0) };

    s.inner = p.contains (innerId) && toBoolArgument (p[innerId]);
    s.radius = p.contains (radiusId) ? toIntArgument (p[radiusId]) : 0;
    s.spread = p.contains (spreadId) ? toIntArgument (p[spreadId]) : 0;
    return s;
}

//==============================================================================
juce::KeyPress getKeyPress (const juce::var& value, juce::Result* error)
{
    if (value.isString())
    {
        const auto k = juce::KeyPress::createFromDescription (value.toString());

        // createFromDescription reports no error of its own, so a result equal to a default
        // KeyPress is taken as the failure.
        if (k == juce::KeyPress())
        {
            fail (error, "not a valid key press");
            return {};
        }

        return k;
    }

    if (auto* o = value.getDynamicObject(); o != nullptr && ! value.isArray())
    {
        const auto& p = o->getProperties();
        int flags = 0;

        if (toBoolArgument (p[shiftId]))
            flags |= juce::ModifierKeys::shiftModifier;

        // cmd and ctrl set the same flag, so either of them gives the same key press.
        if (toBoolArgument (p[cmdId]) || toBoolArgument (p[ctrlId]))
            flags |= juce::ModifierKeys::ctrlModifier;

        if (toBoolArgument (p[altId]))
            flags |= juce::ModifierKeys::altModifier;

        const auto code = toIntArgument (p[keyCodeId]);

        // Code 0 sets the error yet does not return: a key press with the modifiers still comes
        // back, so callers have to look at the Result.
        if (code == 0)
            fail (error, "not a valid key code");

        const auto character = p.contains (characterId) ? ValueTreeReader::toText (p[characterId]) : juce::String();
        return { code, juce::ModifierKeys (flags), character.isNotEmpty() ? character[0] : (juce::juce_wchar) 0 };
    }

    fail (error, "invalid keypress information, use a JSON or a string");
    return {};
}

//==============================================================================
juce::var convertStyleSheetPropertyValue (const juce::var& value, const juce::String& propertyName)
{
    // Eight digits with alpha first. The padding restores the leading zeros that toHexString
    // omits: 0x00FF8000 is "ff8000" and ends as "#00FF8000".
    if (propertyName == "color")
        return "#" + juce::String::toHexString ((int) getColourFromVar (value)).paddedLeft ('0', 8).toUpperCase();

    return value;
}

juce::String getNameFromLocation (const juce::String& location)
{
    if (location.startsWith ("Line"))
        return {};

    return location.upToFirstOccurrenceOf ("-", false, false).trimEnd();
}

//==============================================================================
juce::var notificationValueFromDispatchType (int dispatchType)
{
    switch (dispatchType)
    {
        case dispatch::sendNotification: return true;
        case dispatch::sendNotificationSync: return syncNotification;
        case dispatch::sendNotificationAsync: return asyncNotification;
        case dispatch::sendNotificationAsyncHiPriority: return asyncHiPriorityNotification;
        default: return false;
    }
}

int cursorTypeFromName (const juce::String& name, juce::Result* error)
{
    const auto index = getMouseCursorNames().indexOf (name);

    if (index >= 0)
        return index;

    fail (error, "Unknown Cursor name. Use the JUCE enum as string");
    return juce::MouseCursor::NormalCursor;
}

juce::StringArray listGlobalApiObjects()
{
    static const juce::StringArray names { "Engine", "Console", "Content", "Colours", "Sampler", "Synth",
                                           "Math", "Settings", "Server", "FileSystem", "Message", "Date" };
    return names;
}

juce::String getTextOrFilePath (const juce::var& value)
{
    if (value.isString())
        return value.toString();

    if (auto* f = dynamic_cast<ScriptingObjects::ScriptFile*> (value.getObject()))
        return f->getFile().getFullPathName();

    return {};
}

void addScriptParametersConstant (ApiClass& object, Processor* module)
{
    // Maps each component's name to its index. The constant is added as an empty object when the
    // module is null or has no scripting content. The Ptr keeps the object alive until the var
    // shares it.
    juce::DynamicObject::Ptr parameters (new juce::DynamicObject());

    if (auto* p = dynamic_cast<ProcessorWithScriptingContent*> (module))
    {
        if (auto* content = p->getScriptingContent())
        {
            for (int i = 0; i < content->getNumComponents(); ++i)
                if (auto* c = content->getComponent (i))
                    parameters->setProperty (c->getName(), i);
        }
    }

    object.addConstant ("ScriptParameters", juce::var (parameters.get()));
}

//==============================================================================
juce::Array<juce::Identifier> getIdListFromVar (const juce::var& value)
{
    juce::Array<juce::Identifier> ids;

    const auto add = [&ids] (const juce::var& v)
    {
        const auto text = v.toString();
        // An empty text becomes a null Identifier, as JUCE's text constructor does not accept an
        // empty one. The slot is still added, so positions in the list match those in the array.
        ids.add (text.isEmpty() ? juce::Identifier() : juce::Identifier (text));
    };

    if (auto* array = value.getArray())
    {
        ids.ensureStorageAllocated (array->size());

        for (const auto& v : *array)
            add (v);
    }
    else
    {
        add (value);
    }

    return ids;
}

juce::var idListToVar (const juce::Array<juce::Identifier>& ids)
{
    juce::Array<juce::var> texts;
    texts.ensureStorageAllocated (ids.size());

    for (const auto& id : ids)
        texts.add (id.toString());

    return juce::var (texts);
}

void callForEachInVar (const juce::var& value, const std::function<bool (const juce::var&)>& f)
{
    // Calling an empty std::function would throw, so it is turned away first. For an array the
    // calls stop at the first false; a single value is passed once and its result ignored.
    if (! f)
        return;

    if (auto* array = value.getArray())
    {
        for (const auto& v : *array)
            if (! f (v))
                return;

        return;
    }

    f (value);
}

bool isPrimitiveArray (const juce::var& value)
{
    auto* array = value.getArray();

    if (array == nullptr)
        return false;

    // An empty array passes, as no element speaks against it, while a value that is no array does
    // not. Texts count as primitive here.
    for (const auto& v : *array)
        if (v.isObject() || v.isArray() || v.isBinaryData())
            return false;

    return true;
}

juce::Identifier getChildNameForIndex (int index)
{
    return juce::Identifier ("%PARENT%[" + juce::String (index) + "]");
}

bool isControlDataTree (const juce::ValueTree& tree)
{
    return tree.hasType ("ControlData");
}

} // namespace vantor::ApiHelpers
