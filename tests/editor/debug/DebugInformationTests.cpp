#include "editor/debug/DebugInformation.h"
#include "ui/data/VariantBuffer.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <vector>

namespace vantor
{
namespace
{

juce::var array (std::initializer_list<juce::var> values)
{
    return juce::Array<juce::var> (values);
}

TEST (DebugInformationTexts, ArrayPreviews)
{
    struct Case
    {
        juce::var value;
        const char* preview;
    };

    const Case cases[] = {
        { array ({ 1, 2, 3, 4, 5 }), "[1, 2, 3, 4, (...)]" },
        { array ({ 1, 2, 3, 4 }), "[1, 2, 3, 4]" },
        { array ({ 1, 2, 3 }), "[1, 2, 3]" },
        { array ({}), "[]" },
        { array ({ array ({ 1, 2 }), 3 }), "[[1, 2], 3]" },
        { array ({ "a", 1.5, array ({}) }), "[a, 1.5, []]" },
        { juce::var ("text"), "text" },
        { juce::var (7), "7" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (getArrayPreviewText (c.value), c.preview) << c.preview;

    // Value texts of arrays are their previews.
    EXPECT_EQ (getVarValueText (array ({ 1, 2, 3, 4, 5 })), "[1, 2, 3, 4, (...)]");
    EXPECT_EQ (getVarValueText (2.5), "2.5");

    // A double that is not a number (JUCE's own text of it is undefined).
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ (getVarValueText (nan), "nan");
    EXPECT_EQ (getArrayPreviewText (array ({ nan, 1 })), "[nan, 1]");
}

TEST (DebugInformationTexts, SelfContainingAndDeepArraysPreviewWithinBounds)
{
    // a.push (a): the array reappears on its own path.
    juce::var loop (juce::Array<juce::var> { 1 });
    loop.append (loop);
    EXPECT_EQ (getArrayPreviewText (loop), "[1, [...]]");

    // The value text previews a copy of the array, which holds the original
    // once before the loop shows.
    EXPECT_EQ (getVarValueText (loop), "[1, [1, [...]]]");

    // The same array twice side by side is not a loop.
    juce::var inner (juce::Array<juce::var> { 1, 2 });
    EXPECT_EQ (getArrayPreviewText (array ({ inner, inner })), "[[1, 2], [1, 2]]");

    // Eight levels show, the ninth stops.
    juce::var nested (juce::Array<juce::var> { 0 });

    for (int i = 1; i < 9; ++i)
        nested = juce::Array<juce::var> { nested };

    const auto stoppedAtEight = juce::String::repeatedString ("[", 8) + "[...]" + juce::String::repeatedString ("]", 8);
    EXPECT_EQ (getArrayPreviewText (nested), stoppedAtEight);

    // Ten thousand levels neither overflow the stack nor take long.
    juce::var deep (juce::Array<juce::var> { 0 });

    for (int i = 0; i < 10000; ++i)
        deep = juce::Array<juce::var> { deep };

    EXPECT_EQ (getVarValueText (deep), stoppedAtEight);

    loop.getArray()->clear(); // breaks the reference loop

    // Released level by level: dropping the outermost array would free the
    // whole chain recursively.
    while (auto* levels = deep.getArray())
    {
        const juce::var next = levels->isEmpty() ? juce::var() : levels->getReference (0);
        deep = next;
    }
}

TEST (DebugInformationTexts, ViewerCopies)
{
    juce::DynamicObject::Ptr object (new juce::DynamicObject());
    object->setProperty ("n", 1);
    object->setProperty ("list", array ({ 1, "a" }));

    const auto copy = copyValueForViewer (juce::var (object.get()));
    auto* copied = copy.getDynamicObject();
    ASSERT_NE (copied, nullptr);
    EXPECT_NE (copied, object.get());
    EXPECT_EQ (juce::JSON::toString (copy, true), juce::JSON::toString (juce::var (object.get()), true));
    EXPECT_NE (copied->getProperty ("list").getArray(), object->getProperty ("list").getArray());

    VariantBuffer::Ptr buffer (new VariantBuffer (4));
    EXPECT_EQ (copyValueForViewer (juce::var (buffer.get())).toString(), buffer->getDescription());
    EXPECT_EQ (copyValueForViewer (2.5), juce::var (2.5));

    // o.self = o: the revisited object becomes its stop text; a sibling that
    // refers to a shared object is copied in full.
    juce::DynamicObject::Ptr self (new juce::DynamicObject());
    self->setProperty ("x", 1);
    self->setProperty ("shared", juce::var (object.get()));
    self->setProperty ("again", juce::var (object.get()));
    self->setProperty ("self", juce::var (self.get()));

    const auto selfCopy = copyValueForViewer (juce::var (self.get()));
    EXPECT_EQ (selfCopy["self"].toString(), "[...]");
    EXPECT_EQ ((int) selfCopy["again"]["n"], 1);
    self->removeProperty ("self"); // breaks the reference loop

    // a.push (a) inside an object's array.
    juce::var loop (juce::Array<juce::var> { 1 });
    loop.append (loop);
    EXPECT_EQ (juce::JSON::toString (copyValueForViewer (loop), true), "[1, \"[...]\"]");
    loop.getArray()->clear();

    // A deep chain stops after ten levels, as the watch table's tree does.
    juce::var deep (juce::Array<juce::var> { 0 });

    for (int i = 0; i < 10000; ++i)
        deep = juce::Array<juce::var> { deep };

    EXPECT_EQ (juce::JSON::toString (copyValueForViewer (deep), true),
               juce::String::repeatedString ("[", viewerCopyDepthLimit) + "\"[...]\"" + juce::String::repeatedString ("]", viewerCopyDepthLimit));

    while (auto* levels = deep.getArray())
    {
        const juce::var next = levels->isEmpty() ? juce::var() : levels->getReference (0);
        deep = next;
    }
}

// Counts the values of a copy: every element and property, nested ones too.
int countValues (const juce::var& value)
{
    int count = 1;

    if (auto* elements = value.getArray())
        for (const auto& element : *elements)
            count += countValues (element);

    if (auto* object = value.getDynamicObject())
        for (const auto& property : object->getProperties())
            count += countValues (property.value);

    return count;
}

TEST (DebugInformationTexts, ViewerCopiesOfSharedMembersStayWithinBounds)
{
    // Ten references to one array at each of six levels, and an object that
    // holds the top twice: about two million values if copied in full.
    juce::var shared (juce::Array<juce::var> { 1, 2 });

    for (int level = 0; level < 6; ++level)
    {
        juce::Array<juce::var> next;

        for (int i = 0; i < 10; ++i)
            next.add (shared);

        shared = next;
    }

    juce::DynamicObject::Ptr holder (new juce::DynamicObject());
    holder->setProperty ("a", shared);
    holder->setProperty ("b", shared);

    const auto copy = copyValueForViewer (juce::var (holder.get()));
    EXPECT_LE (countValues (copy), viewerCopyValueLimit + 16);

    // What comes first is copied in full; the rest stops at the bound.
    EXPECT_EQ ((int) copy["a"][0][0][0][0][0][0][1], 2);
    EXPECT_EQ (copy["b"].toString(), "[...]");

    // Small shared members are all copied.
    const auto small = copyValueForViewer (array ({ array ({ 1 }), shared[0][0][0][0][0], shared[0][0][0][0][0] }));
    EXPECT_EQ (countValues (small), 1 + 2 + 2 * 31);
}

TEST (DebugInformationTexts, ArraysSharingTheirElementsPreviewWithinBounds)
{
    // Four references at every level: a preview that opened every array
    // would hold 4^16 elements.
    juce::var shared (juce::Array<juce::var> { 1, 2, 3, 4 });

    for (int i = 0; i < 20; ++i)
        shared = juce::Array<juce::var> { shared, shared, shared, shared };

    juce::var loop (juce::Array<juce::var> { 0, 0, 0, 0 });

    for (int i = 0; i < 4; ++i)
        loop.getArray()->set (i, loop);

    const auto preview = getArrayPreviewText (shared);
    EXPECT_TRUE (preview.startsWith ("[[[["));
    EXPECT_TRUE (preview.contains ("[...]"));
    EXPECT_LT (preview.length(), 8192);
    EXPECT_EQ (getVarValueText (shared), preview);

    EXPECT_EQ (getArrayPreviewText (loop), "[[...], [...], [...], [...]]");

    loop.getArray()->clear(); // breaks the reference loop
}

TEST (DebugInformationTexts, TypeTexts)
{
    juce::DynamicObject::Ptr object (new juce::DynamicObject());

    struct Case
    {
        juce::var value;
        const char* type;
    };

    const Case cases[] = {
        { true, "bool" },
        { 3, "int" },
        { (juce::int64) 1 << 40, "int" },
        { 0.5, "double" },
        { "text", "String" },
        { juce::var (juce::var::NativeFunction ([] (const juce::var::NativeFunctionArgs&) { return juce::var(); })), "function" },
        { juce::var::undefined(), "undefined" },
        { juce::var(), "undefined" },
        { array ({ 1 }), "Array" },
        { object.get(), "Object" },
        { juce::var (new VariantBuffer (4)), "Buffer" }, // a buffer is a script object too
    };

    for (const auto& c : cases)
        EXPECT_EQ (getVarTypeText (c.value), c.type) << c.type;
}

TEST (DebugInformationTexts, ParentPlaceholders)
{
    struct Case
    {
        const char* name;
        const char* parent;
        const char* resolved;
    };

    for (const auto& c : { Case { "%PARENT%.value", "Knob1", "Knob1.value" }, Case { "a%PARENT%b", "p", "pb" },
                           Case { "plain", "p", "plain" }, Case { "%parent%.x", "p", "%parent%.x" },
                           Case { "%PARENT%[%PARENT%]", "p", "p[%PARENT%]" } })
    {
        EXPECT_EQ (resolveParentPlaceholder (c.name, c.parent), c.resolved) << c.name;
    }
}

TEST (DebugInformationTexts, FunctionDescriptions)
{
    const auto none = createDescriptionText ("Does nothing.", {});
    EXPECT_EQ (none.getText(), "Description: Does nothing.\nParameters: ");
    EXPECT_EQ (none.getNumAttributes(), 3);
    EXPECT_EQ (none.getJustification(), juce::Justification (juce::Justification::centredLeft));

    const auto two = createDescriptionText ("Adds.", { "a", "b" });
    EXPECT_EQ (two.getText(), "Description: Adds.\nParameters: a, b");
    EXPECT_EQ (two.getAttribute (1).colour, juce::Colour (0xff333333));
    EXPECT_EQ (two.getAttribute (3).colour, juce::Colour (0xff00008b)); // a
    EXPECT_EQ (two.getAttribute (3).font.getTypefaceName(), "Consolas");
    EXPECT_EQ (two.getAttribute (4).colour, juce::Colour (0xff000000)); // the separator
}

TEST (DebugInformationBase, FixedAnswersWithoutAnObject)
{
    DebugInformationBase bare;
    EXPECT_EQ (bare.getEntryType(), 0);
    EXPECT_EQ (bare.getNumChildren(), 0);
    EXPECT_EQ (bare.getChild (0), nullptr);
    EXPECT_EQ (bare.getNameText(), "undefined");
    EXPECT_EQ (bare.getCodeText(), "");
    EXPECT_EQ (bare.getLocation(), DebugableObjectBase::Location {});
    EXPECT_EQ (bare.getDataTypeText(), "unknown");
    EXPECT_EQ (bare.getTypeText(), "undefined");
    EXPECT_EQ (bare.getValueText(), "empty");
    EXPECT_TRUE (bare.isShownInWatchTable());
    EXPECT_TRUE (bare.offersChildTokens());
    EXPECT_EQ (bare.getLookupName(), "");
    EXPECT_TRUE (bare.getDescription().getText().isEmpty());
    EXPECT_EQ (bare.createPopupComponent (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, nullptr, nullptr, {}, {}, {}, 0, false), nullptr), nullptr);
}

TEST (DebugInformation, TypeTextsOfTheTypeCodes)
{
    const char* texts[] = { "Register", "Variables", "Constant", "InlineFunction", "Globals", "Callback", "", "ExternalFunction", "Namespace", "" };

    for (int type = 0; type < 10; ++type)
    {
        const DebugInformation entry (type);
        EXPECT_EQ (entry.getTypeText(), texts[type]) << type;
        EXPECT_EQ (entry.getEntryType(), type);
        EXPECT_EQ (entry.getDataTypeText(), "undefined"); // of its undefined value
    }
}

// An object with properties of every kind, as a script would hold it.
juce::DynamicObject::Ptr makeGlobals()
{
    juce::DynamicObject::Ptr globals (new juce::DynamicObject());
    juce::DynamicObject::Ptr inner (new juce::DynamicObject());
    inner->setProperty ("f", juce::var::NativeFunction ([] (const juce::var::NativeFunctionArgs&) { return juce::var(); }));
    inner->setProperty ("five", 5);

    globals->setProperty ("count", 3);
    globals->setProperty ("list", array ({ 1, 2 }));
    globals->setProperty ("settings", inner.get());
    return globals;
}

TEST (DynamicObjectDebugInformation, DescribesOneProperty)
{
    auto globals = makeGlobals();

    DynamicObjectDebugInformation count (globals, "count", DebugInformation::Globals);
    EXPECT_EQ (count.getNameText(), "count");
    EXPECT_EQ (count.getLookupName(), "count");
    EXPECT_EQ (count.getTypeText(), "int");
    EXPECT_EQ (count.getDataTypeText(), "int");
    EXPECT_EQ (count.getValueText(), "3");
    EXPECT_EQ ((int) count.getValue(), 3);
    EXPECT_EQ (count.getObject(), nullptr);
    EXPECT_EQ (count.getNumChildren(), 0);

    DynamicObjectDebugInformation list (globals, "list", DebugInformation::Globals);
    EXPECT_EQ (list.getTypeText(), "Array");
    EXPECT_EQ (list.getValueText(), "[1, 2]");

    // A property holding an object is reached through the entry's adapter,
    // named after the property.
    DynamicObjectDebugInformation settings (globals, "settings", DebugInformation::Globals);
    EXPECT_EQ (settings.getNumChildren(), 0);
    auto* adapter = settings.getObject();
    ASSERT_NE (adapter, nullptr);
    EXPECT_EQ (adapter->getObjectClassName(), juce::Identifier ("settings"));
    EXPECT_EQ (adapter->getInstanceName(), "settings");
    EXPECT_EQ (adapter->getValueText(), "settings");

    juce::Array<juce::Identifier> methods, constants;
    adapter->addMethodNames (methods);
    adapter->addConstantNames (constants);
    EXPECT_EQ (methods, juce::Array<juce::Identifier> { "f" });
    EXPECT_EQ (constants, juce::Array<juce::Identifier> { "five" });
    EXPECT_EQ ((int) adapter->getConstantValue (0), 5);
    EXPECT_TRUE (adapter->getConstantValue (1).isUndefined());

    // All of them in one walk: the same values, undefined past the end.
    const auto values = adapter->getConstantValues (2);
    ASSERT_EQ (values.size(), 2);
    EXPECT_EQ ((int) values[0], 5);
    EXPECT_TRUE (values[1].isUndefined());
    EXPECT_TRUE (adapter->getConstantValues (0).isEmpty());

    // The adapter lives while the property holds the same object; another
    // object gets a new adapter.
    EXPECT_EQ (settings.getObject(), adapter);
    EXPECT_EQ (adapter->getInstanceName(), "settings");

    juce::DynamicObject::Ptr other (new juce::DynamicObject());
    other->setProperty ("seven", 7);
    globals->setProperty ("settings", juce::var (other.get()));
    auto* replaced = settings.getObject();
    ASSERT_NE (replaced, nullptr);
    EXPECT_EQ ((int) replaced->getConstantValue (0), 7);
    EXPECT_EQ (settings.getObject(), replaced);

    // A missing object.
    DynamicObjectDebugInformation dangling (nullptr, "gone", DebugInformation::Variables);
    EXPECT_EQ (dangling.getTypeText(), "dangling");
    EXPECT_EQ (dangling.getValueText(), "");
    EXPECT_TRUE (dangling.getValue().isUndefined());
    EXPECT_EQ (dangling.getObject(), nullptr);
}

// Readers on several threads ask a fresh entry for its adapter at the same
// moment: all get the one adapter, and it stays alive while they use it.
TEST (DynamicObjectDebugInformationThreads, ReadersShareOneAdapter)
{
    constexpr int numReaders = 4;
    constexpr int rounds = 200;

    juce::DynamicObject::Ptr globals (new juce::DynamicObject());
    juce::DynamicObject::Ptr settings (new juce::DynamicObject());
    settings->setProperty ("gain", 1);
    globals->setProperty ("settings", juce::var (settings.get()));

    int differentAdapters = 0, wrongTexts = 0;

    for (int round = 0; round < rounds; ++round)
    {
        DynamicObjectDebugInformation entry (globals, "settings", DebugInformation::Variables);
        test::StartGate gate;
        std::vector<DebugableObjectBase*> adapters (numReaders, nullptr);
        std::vector<juce::String> texts (numReaders);
        std::vector<std::thread> readers;

        for (int r = 0; r < numReaders; ++r)
        {
            readers.emplace_back ([&, r]
            {
                gate.arriveAndWait();
                adapters[(size_t) r] = entry.getObject();
                texts[(size_t) r] = adapters[(size_t) r]->getInstanceName();
            });
        }

        EXPECT_TRUE (gate.openWhenArrived (numReaders));

        for (auto& t : readers)
            t.join();

        for (int r = 0; r < numReaders; ++r)
        {
            differentAdapters += adapters[(size_t) r] != entry.getObject() ? 1 : 0;
            wrongTexts += texts[(size_t) r] != "settings" ? 1 : 0;
        }
    }

    EXPECT_EQ (differentAdapters, 0);
    EXPECT_EQ (wrongTexts, 0);
}

TEST (DynamicObjectDebugInformation, BuiltInClassesAreHiddenFromTheWatchTable)
{
    auto globals = makeGlobals();

    struct Case
    {
        const char* name;
        bool shown;
    };

    for (const auto& c : { Case { "Array", false }, Case { "String", false }, Case { "Buffer", false },
                           Case { "Libraries", false }, Case { "libraries", true }, Case { "count", true } })
    {
        EXPECT_EQ (DynamicObjectDebugInformation (globals, c.name, 4).isShownInWatchTable(), c.shown) << c.name;
    }
}

struct Inspectable : public DebugableObjectBase
{
    juce::Identifier getObjectClassName() const override { return "Panel"; }
    juce::String getValueText() const override { return "visible"; }

    std::unique_ptr<juce::Component> createPopupComponent (const juce::MouseEvent&, juce::Component*) override
    {
        ++popups;
        return nullptr;
    }

    int popups = 0;
};

struct InspectableEntry : public DebugInformation
{
    explicit InspectableEntry (Inspectable& o) : DebugInformation (Variables), object (o) {}

    juce::String getNameText() const override { return "Ui.panel"; }
    DebugableObjectBase* getObject() const override { return &object; }

    Inspectable& object;
};

TEST (DebugInformation, APopupRequestStampsTheLookupNameOnTheObject)
{
    Inspectable object;
    InspectableEntry entry (object);

    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  nullptr, nullptr, {}, {}, {}, 0, false);

    EXPECT_EQ (entry.createPopupComponent (event, nullptr), nullptr);
    EXPECT_EQ (object.popups, 1);
    EXPECT_EQ (object.name, "Ui.panel");

    // An object's value text is what an array preview or value text shows.
    EXPECT_EQ (object.getDisplayName(), "Panel");
    EXPECT_EQ (object.getTypeText(), "Panel");
}

} // namespace
} // namespace vantor
