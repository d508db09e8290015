/*
 * Turns a prototype object into a record layout and makes single records, arrays and stacks of it
 * from one allocator. The constructor builds the layout once, and its result decides whether
 * anything can be made afterwards. Each array or stack receives a copy of the current comparison
 * when it is made, and setCompareFunction hands a new one to those that exist. The default
 * comparison goes back through a weak reference to the factory, where a script function may take
 * part, and falls back to comparing bytes.
 */
#include "scripting/objects/fixobj/FixFactory.h"

#include "core/compression/ValueTreeReader.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/KillStateHandler.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <cstring>
#include <functional>
#include <limits>

namespace vantor
{
namespace fixobj
{

namespace
{

Factory& factory (ApiClass* o) { return *static_cast<Factory*> (o); }

int countOf (const juce::var& v) { return toStoredInt (v); }

// Making products and comparisons allocates: not on the audio thread.
void refuseOnAudioThread (ApiClass* o, const char* method)
{
    // If the processor, the controller or the handler is missing, the call goes through. The check
    // sits in the script entry points only, so C++ code that calls create directly is not stopped
    // here.
    auto* owner = factory (o).getScriptProcessor();
    auto* mc = owner != nullptr ? owner->getScriptMainController() : nullptr;
    auto* guard = mc != nullptr ? mc->getKillStateHandlerIfBuilt() : nullptr;

    if (guard != nullptr && guard->isAudioThread())
        throw juce::String (method) + " can't be called on the audio thread";
}

// A comparison of the member of that name, or none.
CompareFunction memberCompare (const LayoutBase::MemoryLayoutItem& item)
{
    using R = ObjectReference;
    const auto offset = (size_t) item.offset;
    const auto n = item.numElements;
    const bool isArray = n >= 2;

    switch (item.type)
    {
        case MemberType::Int: return isArray ? CompareFunction (R::NumberComparator<int, true> (offset, n)) : CompareFunction (R::NumberComparator<int, false> (offset, 1));
        case MemberType::Bool: return isArray ? CompareFunction (R::NumberComparator<bool, true> (offset, n)) : CompareFunction (R::NumberComparator<bool, false> (offset, 1));
        case MemberType::Float: return isArray ? CompareFunction (R::NumberComparator<float, true> (offset, n)) : CompareFunction (R::NumberComparator<float, false> (offset, 1));
        case MemberType::Invalid: break;
    }

    // An Invalid member gives an empty function, which setCompareFunction tests for before it
    // replaces the current comparison.
    return {};
}

// N has to equal the number of entries, which the switch in setCompareFunction sees to. The
// entries are copied into the comparator, so the array need not outlive the call.
template <int N>
CompareFunction multiCompare (const juce::Array<ObjectReference::MemberEntry>& entries)
{
    ObjectReference::MultiComparator<N> c;

    for (int i = 0; i < N; ++i)
        c.entries[i] = entries[i];

    return c;
}

} // namespace

Factory::Factory (ProcessorWithScriptingContent* owner, const juce::var& prototype)
    : ConstScriptingObject (owner, 1),
      customCompareFunction (owner, this, juce::var(), 2)
{
    addFunction0 ("create", [] (juce::var& r, ApiClass* o) { refuseOnAudioThread (o, "create"); r = factory (o).create(); });
    addFunction1 ("createArray", [] (juce::var& r, ApiClass* o, juce::var a) { refuseOnAudioThread (o, "createArray"); r = factory (o).createArray (countOf (a)); });
    addFunction1 ("createStack", [] (juce::var& r, ApiClass* o, juce::var a) { refuseOnAudioThread (o, "createStack"); r = factory (o).createStack (countOf (a)); });
    addFunction1 ("setCompareFunction", [] (juce::var& r, ApiClass* o, juce::var a) { refuseOnAudioThread (o, "setCompareFunction"); factory (o).setCompareFunction (a); r = juce::var::undefined(); });
    addConstant ("prototype", prototype);

    // The order matters: createLayout takes the allocator, and the hash is computed from the
    // finished layout.
    allocator = new Allocator();
    layout = createLayout (allocator, prototype, initResult);
    typeHash = computeTypeHash (layout);
    compareFunction = makeDefaultCompare (*this);
}

Factory::~Factory()
{
    // The products' default comparisons no longer reach this factory.
    LayoutBase::masterReference.clear();
    createdArrays.clear();
    createdObjects.clear();
    compareFunction = nullptr;
    customCompareFunction.clear();
    layout.clear();
}

CompareFunction Factory::makeDefaultCompare (Factory& f)
{
    juce::WeakReference<LayoutBase> weak (&f);

    return [weak] (ObjectReference* a, ObjectReference* b)
    {
        // Once the factory is gone its script function is too. While its
        // script function runs, the factory stays: the function may drop
        // the script's last reference to it.
        if (auto* owner = weak.get())
        {
            const Factory::Ptr keep (static_cast<Factory*> (owner));
            return keep->defaultCompare (a, b);
        }

        return compareBytes (a, b);
    };
}

int Factory::defaultCompare (ObjectReference* a, ObjectReference* b)
{
    if (customCompareFunction.hasFunction() && customCompareFunction.hasEngine())
    {
        const juce::var args[] = { juce::var (a), juce::var (b) };
        juce::var result;

        // A failed call counts as equal.
        if (customCompareFunction.callSync (args, 2, &result).failed())
            return 0;

        // indexOf tests for zero and sort for below zero, so the size of the number does not
        // matter. The zero of a failed call above makes insert on a non-empty stack treat the
        // record as already present.
        return toStoredInt (result);
    }

    return compareBytes (a, b);
}

// Bytes can make two records equal only if their first layout item is the same object. The test is
// bitwise, so the floats 0.0 and -0.0 differ.
int Factory::compareBytes (const ObjectReference* a, const ObjectReference* b) noexcept
{
    if (a == b)
        return 0;

    const auto* x = a != nullptr ? a->getData() : nullptr;
    const auto* y = b != nullptr ? b->getData() : nullptr;

    // Records without a block equal only each other; their bytes are never
    // read.
    if (x == nullptr || y == nullptr)
    {
        if (x == nullptr && y == nullptr)
            return 0;
    }
    else if (x == y)
    {
        return 0;
    }
    else if (! a->layout.isEmpty() && ! b->layout.isEmpty() && a->layout.getObjectPointerUnchecked (0) == b->layout.getObjectPointerUnchecked (0)
             && a->getElementSize() == b->getElementSize()
             && std::memcmp (x, y, (a->getElementSize() / 4) * 4) == 0)
    {
        return 0;
    }

    // Orders unequal records by address, which says nothing about their contents. std::greater
    // gives a consistent order even for pointers to unrelated objects, which a plain > does not
    // promise.
    return std::greater<const void*>() (a, b) ? 1 : -1;
}

template <typename ProductType>
juce::var Factory::createProduct (int numElements)
{
    if (initResult.failed() || numElements < 0)
        return {};

    // Multiplied in 64 bits so that the product cannot wrap; negative counts are already gone. At
    // 16 bytes an element, 268435455 elements pass (4294967280 bytes) and one more is refused.
    if ((juce::uint64) numElements * (juce::uint64) getElementSize() > (juce::uint64) std::numeric_limits<juce::uint32>::max())
        return {};

    typename ProductType::Ptr product (new ProductType (getScriptProcessor(), numElements));
    product->compareFunction = compareFunction;

    if (! product->init (*this))
        return {};

    // Keeps the product alive while the factory lives and lets setCompareFunction reach it later.
    createdArrays.add (product.get());
    return juce::var (product.get());
}

juce::var Factory::create()
{
    if (initResult.failed())
        return {};

    auto* block = allocator->allocate (getElementSize());

    if (block == nullptr)
        return {};

    ObjectReference::Ptr record (new ObjectReference());
    record->init (this, block);
    createdObjects.add (record);
    return juce::var (record.get());
}

juce::var Factory::createArray (int numElements)
{
    return createProduct<Array> (numElements);
}

juce::var Factory::createStack (int numElements)
{
    return createProduct<Stack> (numElements);
}

void Factory::setCompareFunction (const juce::var& f)
{
    if (f.isString())
    {
        const auto text = f.toString();

        if (! text.containsChar (','))
        {
            if (auto* item = findMember (text))
                if (auto c = memberCompare (*item))
                    compareFunction = c;
        }
        else
        {
            juce::Array<ObjectReference::MemberEntry> entries;

            // Only the members found are counted: with members x and y, "x,foo,y" compares two of
            // them, while "x,foo" leaves one and changes nothing.
            for (const auto& part : juce::StringArray::fromTokens (text, ",", ""))
                if (auto* item = findMember (part))
                    entries.add ({ (size_t) item->offset, item->type, item->numElements });

            switch (entries.size())
            {
                case 2: compareFunction = multiCompare<2> (entries); break;
                case 3: compareFunction = multiCompare<3> (entries); break;
                case 4: compareFunction = multiCompare<4> (entries); break;
                default: break;
            }
        }
    }
    else if (dynamic_cast<WeakCallbackHolder::CallableObject*> (f.getObject()) != nullptr)
    {
        // compareFunction stays as it is, so after a member comparison the script function waits
        // until the default is installed again. An installed default looks the function up at each
        // call and uses the new one at once.
        customCompareFunction = WeakCallbackHolder (getScriptProcessor(), this, f, 2);
        customCompareFunction.incRefCount();
    }
    else
    {
        // The stored script function is not dropped: passing a function, then a member name, then
        // a number brings the function back into use.
        compareFunction = makeDefaultCompare (*this);
    }

    // Products hold their own copies, so existing ones are updated one by one; later ones get
    // theirs in createProduct.
    for (auto* a : createdArrays)
        a->compareFunction = compareFunction;
}

} // namespace fixobj
} // namespace vantor
