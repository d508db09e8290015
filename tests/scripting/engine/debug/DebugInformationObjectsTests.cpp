/*
 * Checks the entries that a debugger view lists, by building them over small local objects and
 * comparing each answer with a known text or number. Three sources of answers are covered: an
 * object that can be asked, a function that returns the current value, and fields that were filled
 * in by hand. Most tests go through two phases: they ask while the source lives, then change,
 * shrink or drop it and ask the same entries again. The order of statements inside a test
 * therefore matters, since reads refresh cached values and later checks build on the state that
 * earlier steps left.
 */
#include "scripting/engine/debug/DebugInformationObjects.h"

#include "ui/data/VariantBuffer.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

// Deriving from juce::DynamicObject lets a Knob sit inside a juce::var, while DebugableObject
// supplies the answers. The answers differ from those an entry gives without its object (type 7
// against 0, two children against none, hidden against shown), so a check can tell which side
// replied.
struct Knob : public juce::DynamicObject, public DebugableObject
{
    juce::Identifier getObjectClassName() const override { return "Knob"; }
    juce::String getInstanceName() const override { return "Knob1"; }
    juce::String getValueText() const override { return "0.5"; }
    int getTypeNumber() const override { return 7; }
    int getNumChildren() const override { return 2; }
    bool isShownInWatchTable() const override { return false; }

    // Does not check the index against getNumChildren(), so a number beyond 1 gets an entry too.
    // The returned Ptr takes over the new object by reference count.
    DebugInformationBase::Ptr getChild (int index) override
    {
        auto child = new SettableDebugInfo();
        child->nameText = "child" + juce::String (index);
        return child;
    }
};

TEST (ObjectDebugInformation, TypeOverrides)
{
    Knob knob;

    // A type of -1 means that the object is asked, which gives 7 here. Another number, such as 3,
    // replaces the object's own answer.
    ObjectDebugInformation asked (&knob, -1);
    ObjectDebugInformation overridden (&knob, 3);
    EXPECT_EQ (asked.getEntryType(), 7);
    EXPECT_EQ (overridden.getEntryType(), 3);
}

TEST (ObjectDebugInformation, PassesQuestionsToTheObjectWhileItLives)
{
    // The unique_ptr is the sole owner, so that resetting it below really destroys the Knob while
    // three entries still refer to it. No counted pointer or juce::var may hold this object, as
    // its last release would delete it a second time.
    auto knob = std::make_unique<Knob>();
    knob->location = { "Interface.js", 12 };

    ObjectDebugInformation entry (knob.get(), -1);
    ObjectDebugInformation prefixed (knob.get(), 0, "Ui", "Turns the volume.");
    ObjectDebugInformationWithCustomName custom (knob.get(), 5, "%PARENT%.onClick");

    EXPECT_EQ (entry.getNameText(), "Knob1");
    EXPECT_EQ (entry.getValueText(), "0.5");
    // The type text is the instance name, not the class name "Knob".
    EXPECT_EQ (entry.getTypeText(), "Knob1");
    EXPECT_EQ (entry.getDataTypeText(), "unknown");
    EXPECT_EQ (entry.getLookupName(), "Knob1");
    EXPECT_EQ (entry.getNumChildren(), 2);
    EXPECT_EQ (entry.getChild (1)->getNameText(), "child1");
    EXPECT_FALSE (entry.isShownInWatchTable());
    EXPECT_EQ (entry.getLocation(), (DebugableObjectBase::Location { "Interface.js", 12 }));
    EXPECT_EQ (entry.getTextObject(), knob.get());
    EXPECT_EQ (entry.getObject(), knob.get());

    // The prefix and the instance name are joined by a dot: "Ui" and "Knob1" give "Ui.Knob1".
    EXPECT_EQ (prefixed.getNameText(), "Ui.Knob1");
    EXPECT_EQ (prefixed.getDescription().getText(), "Turns the volume.");
    EXPECT_EQ (prefixed.getDescription().getAttribute (0).colour, juce::Colours::white);
    // A custom name comes back as it was given, with its placeholder unresolved, and the Knob's
    // own name plays no part.
    EXPECT_EQ (custom.getNameText(), "%PARENT%.onClick");
    EXPECT_EQ (custom.getEntryType(), 5);

    // Once the object is gone, the fixed answers.
    knob = nullptr;

    // The braced list needs one element type, so the pointer to the derived entry is cast to the
    // base; without the cast the loop would not compile.
    for (ObjectDebugInformation* e : { &entry, &prefixed, (ObjectDebugInformation*) &custom })
    {
        EXPECT_EQ (e->getValueText(), "empty");
        EXPECT_EQ (e->getTypeText(), "undefined");
        EXPECT_EQ (e->getNumChildren(), 0);
        EXPECT_EQ (e->getChild (0), nullptr);
        EXPECT_EQ (e->getLookupName(), "");
        EXPECT_EQ (e->getObject(), nullptr);
        EXPECT_TRUE (e->isShownInWatchTable());
    }

    EXPECT_EQ (entry.getNameText(), "undefined");
    EXPECT_EQ (prefixed.getNameText(), "undefined");
    // A type that was left to the object (-1) falls back to 0 with it, whereas the 5 given to the
    // constructor is the entry's own and stays.
    EXPECT_EQ (entry.getEntryType(), 0);
    EXPECT_EQ (custom.getEntryType(), 5);
}

TEST (SettableDebugInfo, ConstantsOfAnApiObject)
{
    auto info = SettableDebugInfo::createForConstant ("NumVoices", 64);

    // A constant does not carry the name of its API object. It leaves %PARENT% in place, and
    // resolveParentPlaceholder() puts the name in later, so "Engine" yields "Engine.NumVoices".
    EXPECT_EQ (info->getLookupName(), "%PARENT%.NumVoices");
    EXPECT_EQ (info->getValueText(), "64");
    EXPECT_EQ (info->getEntryType(), 0);
    EXPECT_FALSE (info->isShownInWatchTable());
    EXPECT_TRUE (info->offersChildTokens());
    EXPECT_EQ (resolveParentPlaceholder (info->getLookupName(), "Engine"), "Engine.NumVoices");

    // The fields are the answers.
    SettableDebugInfo plain;
    plain.nameText = "event.x";
    plain.typeText = "int";
    plain.codeText = "Event Callback property";
    EXPECT_EQ (plain.getNameText(), "event.x");
    EXPECT_EQ (plain.getTypeText(), "int");
    EXPECT_EQ (plain.getCodeText(), "Event Callback property");
    EXPECT_EQ (plain.getDataTypeText(), "");
    // Shown by default, unlike the entry that createForConstant() makes.
    EXPECT_TRUE (plain.isShownInWatchTable());
    EXPECT_EQ (plain.getNumChildren(), 0);
}

struct Described : public ManualDebugObject
{
    juce::Identifier getObjectClassName() const override { return "Graphics"; }
    juce::String getInstanceName() const override { return "g"; }
};

TEST (ManualDebugObject, HolderAnswersThroughTheObjectItOwns)
{
    // The holder takes ownership, so its object lives as long as the entry does. An
    // ObjectDebugInformation, in contrast, can outlast the object it describes.
    ManualDebugObject::Holder holder (std::make_unique<Described>());

    EXPECT_EQ (holder.getNameText(), "g");
    EXPECT_EQ (holder.getTypeText(), "g");
    EXPECT_EQ (holder.getLookupName(), "g");
    EXPECT_EQ (holder.getObject()->getObjectClassName(), juce::Identifier ("Graphics"));
}

TEST (LambdaValueInformation, ReadsTheValueThroughItsFunction)
{
    juce::var source (1);
    int reads = 0;

    // The function captures by reference: the test can change the source behind the entry's back
    // and count how often the entry looks.
    LambdaValueInformation::Ptr entry (new LambdaValueInformation ([&] { ++reads; return source; }, "volume", "Ui", 0, { "", 3 }, "The volume."));

    // The constructor itself reads once, which fills the cache that the type text is taken from.
    EXPECT_EQ (reads, 1);
    EXPECT_EQ (entry->getNameText(), "Ui.volume");
    EXPECT_EQ (entry->getLookupName(), "Ui.volume");
    EXPECT_EQ (entry->getTypeText(), "int");
    EXPECT_EQ (entry->getDescription().getText(), "The volume.");
    EXPECT_EQ (entry->getLocation().charNumber, 3);

    // The value text reads afresh; the other answers keep the cached value
    // while it is defined.
    source = "loud";
    EXPECT_EQ (entry->getValueText(), "loud");
    // Depends on the line before: asking for the value text stored "loud" in the cache. Asked
    // first, the type would still come from the cached 1.
    EXPECT_EQ (entry->getTypeText(), "String");
    const auto readsSoFar = reads;
    EXPECT_EQ (entry->getDataTypeText(), "String");
    EXPECT_EQ (reads, readsSoFar);

    source = juce::var::undefined();
    // Called for its effect only: it puts the undefined value into the cache. Without it the cache
    // would still hold "loud", and the type below would be "String".
    entry->getValueText();
    source = 2.5;
    EXPECT_EQ (entry->getTypeText(), "double"); // read again: the cache was undefined
}

TEST (LambdaValueInformation, ChildrenOfObjectsAndArrays)
{
    // Properties keep the order in which they were added, so child 0 is "size" and child 1 is
    // "name".
    juce::DynamicObject::Ptr config (new juce::DynamicObject());
    config->setProperty ("size", 4);
    config->setProperty ("name", "pad");

    juce::Array<juce::var> notes;

    for (int i = 0; i < 200; ++i)
        notes.add (i);

    // The var shares the object instead of copying it, so later changes to config show through the
    // entry and its children.
    juce::var value (config.get());
    LambdaValueInformation::Ptr entry (new LambdaValueInformation ([&] { return value; }, "config", {}, 1, {}));

    EXPECT_TRUE (entry->offersChildTokens());
    ASSERT_EQ (entry->getNumChildren(), 2);
    auto size = entry->getChild (0);
    EXPECT_EQ (size->getNameText(), "config.size");
    EXPECT_EQ (size->getValueText(), "4");
    EXPECT_EQ (size->getEntryType(), 1);

    config->setProperty ("size", 8);
    EXPECT_EQ (size->getValueText(), "8");

    // A property that moved (one before it removed) is still found by name;
    // one that is gone reads void.
    auto name = entry->getChild (1);
    // The order goes from size, name to name alone, and adding "size" again makes it name, size.
    // Both children have then changed places, so an index remembered from their creation would
    // read the wrong property.
    config->removeProperty ("size");
    EXPECT_EQ (name->getValueText(), "pad");
    config->setProperty ("size", 9);
    EXPECT_EQ (name->getValueText(), "pad");
    EXPECT_EQ (size->getValueText(), "9");
    config->removeProperty ("name");
    EXPECT_EQ (name->getValueText(), "");
    // Restores the order size, name, which the checks on child 1 of the prefixed entry below rely
    // on.
    config->setProperty ("name", "pad");

    LambdaValueInformation::Ptr list (new LambdaValueInformation ([&] { return juce::var (notes); }, "notes", {}, 0, {}));
    // The cap limits the count only, not the access: of the 200 elements, number 150 can be
    // fetched by its index, while 250 does not exist and reads as an empty text.
    EXPECT_EQ (list->getNumChildren(), LambdaValueInformation::maxArrayChildren);
    auto third = list->getChild (3);
    EXPECT_EQ (third->getNameText(), "notes[3]");
    EXPECT_EQ (third->getValueText(), "3");
    EXPECT_EQ (list->getChild (150)->getValueText(), "150") << "elements past the listed ones are still reached";
    EXPECT_EQ (list->getChild (250)->getValueText(), "");

    // With a parent prefix the child's name carries it in front.
    LambdaValueInformation::Ptr prefixed (new LambdaValueInformation ([&] { return value; }, "config", "Ui", 1, {}));
    EXPECT_EQ (prefixed->getChild (1)->getNameText(), "Ui.config.name");
    EXPECT_EQ (prefixed->getChild (1)->getValueText(), "pad");

    // A plain value has no children; a child whose parent is gone reads void.
    LambdaValueInformation::Ptr number (new LambdaValueInformation ([] { return juce::var (5); }, "n", {}, 0, {}));
    EXPECT_EQ (number->getNumChildren(), 0);
    EXPECT_FALSE (number->offersChildTokens());
    // Asking for a child that cannot exist gives an entry named "undefined" here, not null as an
    // ObjectDebugInformation does once its object is gone.
    EXPECT_EQ (number->getChild (0)->getNameText(), "undefined");

    // Drops the only reference to the parent, which its children do not keep alive. The config
    // object still holds size 9, so the empty text is due to the missing parent alone.
    entry = nullptr;
    EXPECT_EQ (size->getValueText(), "");
}

TEST (LambdaValueInformation, ChildrenOfBuffersAreTheirSamples)
{
    // Up to 512 samples a buffer lists each one; one more and it lists none
    // (its methods, the properties of the object it also is, never).
    for (const auto& [numSamples, numChildren] : { std::pair { 512, 512 }, { 513, 0 }, { 0, 0 } })
    {
        juce::var buffer (new VariantBuffer (numSamples));
        LambdaValueInformation::Ptr entry (new LambdaValueInformation ([buffer] { return buffer; }, "b", {}, 1, {}));
        EXPECT_EQ (entry->getTypeText(), "Buffer");
        EXPECT_EQ (entry->getNumChildren(), numChildren) << numSamples;
    }

    float samples[512] = {};

    for (int i = 0; i < 512; ++i)
        samples[i] = (float) i * 0.5f;

    // The buffer refers to the array and does not copy it, which is why a write to samples is
    // visible through the entries. The array is declared first and so outlives the buffer.
    juce::var value (new VariantBuffer (samples, 512));
    LambdaValueInformation::Ptr entry (new LambdaValueInformation ([&] { return value; }, "b", "Ui", 1, { "", 9 }));

    juce::ReferenceCountedArray<DebugInformationBase> children;

    for (int i = 0; i < entry->getNumChildren(); ++i)
        children.add (entry->getChild (i));

    ASSERT_EQ (children.size(), 512);
    // Only the prefix is written out; the entry's own name "b" is left as the placeholder, to be
    // resolved when the text is needed.
    EXPECT_EQ (children[0]->getNameText(), "Ui.%PARENT%[0]");
    EXPECT_EQ (children[511]->getNameText(), "Ui.%PARENT%[511]");
    EXPECT_EQ (resolveParentPlaceholder ("%PARENT%[7]", "b"), "b[7]");
    EXPECT_EQ (children[3]->getEntryType(), 1);
    EXPECT_EQ (children[3]->getLocation().charNumber, 9);

    // getValue() belongs to DebugInformation and not to the base class that the children are held
    // by, hence the cast.
    auto* seventh = dynamic_cast<DebugInformation*> (children[7].get());
    ASSERT_NE (seventh, nullptr);
    // Sample 7 was filled with 7 * 0.5 = 3.5.
    EXPECT_EQ (seventh->getValue(), juce::var (3.5));

    // Samples follow the buffer; past its end after it shrank they read 0.
    samples[7] = 2.0f;
    EXPECT_EQ (seventh->getValueText(), "2.0");
    // Shrinks the buffer to samples 0 to 3. Child 7 now lies past the end and reads 0.0, still as
    // a double, while child 3 stays inside and keeps 3 * 0.5 = 1.5.
    VariantBuffer::getBuffer (value)->referToData (samples, 4);
    EXPECT_EQ (seventh->getValueText(), "0.0");
    EXPECT_TRUE (seventh->getValue().isDouble());
    EXPECT_EQ (children[3]->getValueText(), "1.5");

    // Once the parent entry is gone, void.
    entry = nullptr;
    EXPECT_EQ (seventh->getValueText(), "");
    // Void tells a lost parent apart from a buffer that merely became too short, which gives a
    // double 0.
    EXPECT_TRUE (seventh->getValue().isVoid());
}

TEST (ManualDebugObjects, TheEventObjectDescribesItsProperties)
{
    ManualEventObject event;
    EXPECT_EQ (event.getInstanceName(), "event");
    ASSERT_EQ (event.getNumChildren(), 20);

    auto first = event.getChild (0);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getNameText(), "event.mouseDownX");
    EXPECT_EQ (first->getLookupName(), "event.mouseDownX");
    EXPECT_EQ (first->getTypeText(), "int");
    // An index outside 0 to 19 gives null on either side, so callers have to check the result.
    EXPECT_EQ (event.getChild (20), nullptr);
    EXPECT_EQ (event.getChild (-1), nullptr);

    // The lookup takes the bare property name, although the entry it returns is named
    // "event.hover".
    auto hover = event.getConstantInformation ("hover");
    ASSERT_NE (hover, nullptr);
    EXPECT_EQ (hover->getCodeText(), "Event Callback property");
    EXPECT_EQ (hover->getTypeText(), "bool");
    EXPECT_EQ (hover->getEntryType(), DebugInformation::Constant);
    EXPECT_EQ (hover->getDescription().getText(), "\ntrue if the mouse is hovering the component");
    EXPECT_EQ (hover->getDescription().getAttribute (0).font.getHeight(), 14.0f);
    EXPECT_TRUE (hover->isShownInWatchTable());
    EXPECT_TRUE (hover->offersChildTokens());
    EXPECT_EQ (hover->getDataTypeText(), "");
    EXPECT_EQ (hover->getValueText(), "");
    EXPECT_EQ (event.getConstantInformation ("itemText")->getTypeText(), "String");

    // Names compare exactly.
    for (const auto* wrong : { "hovr", "Hover", "event.hover", "" })
        EXPECT_EQ (event.getConstantInformation (wrong), nullptr) << wrong;

    // Every listed property (the children, and the names completion
    // offers) has its description.
    juce::Array<juce::Identifier> names;
    event.addConstantNames (names);
    ASSERT_EQ (names.size(), 20);

    for (int i = 0; i < names.size(); ++i)
    {
        auto child = event.getChild (i);
        ASSERT_NE (child, nullptr) << names[i].toString();
        // Names and children run in the same order, so one index serves both lists.
        EXPECT_EQ (child->getNameText(), "event." + names[i].toString());
        EXPECT_TRUE (child->getDescription().getText().startsWith ("\n"));
        EXPECT_GT (child->getDescription().getText().length(), 10);
    }

    ManualGraphicsObject graphics;
    EXPECT_EQ (graphics.getInstanceName(), "g");
    EXPECT_EQ (graphics.getObjectClassName(), juce::Identifier ("Graphics"));
    // The object answers -1 for its number of children, and the holder further down reports 0 for
    // the same kind of object.
    EXPECT_EQ (graphics.getNumChildren(), -1);

    juce::Array<juce::Identifier> none;
    graphics.addConstantNames (none);
    EXPECT_TRUE (none.isEmpty());

    // Held by their entries, they answer through them.
    ManualDebugObject::Holder eventEntry (std::make_unique<ManualEventObject>());
    ManualDebugObject::Holder graphicsEntry (std::make_unique<ManualGraphicsObject>());
    EXPECT_EQ (eventEntry.getNameText(), "event");
    EXPECT_EQ (eventEntry.getNumChildren(), 20);
    EXPECT_EQ (eventEntry.getChild (5)->getNameText(), "event.doubleClick");
    EXPECT_EQ (graphicsEntry.getNameText(), "g");
    EXPECT_EQ (graphicsEntry.getNumChildren(), 0);
}

TEST (LambdaValueInformation, TakesTheLocationAndChildrenOfAnInspectableValue)
{
    // A counted pointer is needed here, because the function wraps the Knob in a temporary
    // juce::var at each read. Without another reference, the end of that temporary would delete
    // the object.
    juce::ReferenceCountedObjectPtr<Knob> knob (new Knob());
    knob->location = { "Interface.js", 77 };

    LambdaValueInformation::Ptr entry (new LambdaValueInformation ([&] { return juce::var (knob.get()); }, "k", {}, 0, { "", 5 }));
    // The object's own location wins over the { "", 5 } handed to the constructor.
    EXPECT_EQ (entry->getLocation(), (DebugableObjectBase::Location { "Interface.js", 77 }));
    EXPECT_EQ (entry->getObject(), knob.get());
    EXPECT_EQ (entry->getValueText(), "0.5");
    EXPECT_EQ (entry->getTypeText(), "Knob1");
    EXPECT_EQ (entry->getNumChildren(), 2);
    EXPECT_EQ (entry->getChild (1)->getNameText(), "child1");

    // An object without a location of its own keeps the given one.
    knob->location = {};
    LambdaValueInformation::Ptr other (new LambdaValueInformation ([&] { return juce::var (knob.get()); }, "k", {}, 0, { "", 5 }));
    EXPECT_EQ (other->getLocation().charNumber, 5);
}

} // namespace
} // namespace vantor
