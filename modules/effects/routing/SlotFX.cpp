/*
 * Hosts one replaceable master effect and forwards rendering, events and voice calls to it. A new
 * module passes through adopt, which prepares and names it without locks, and then through
 * install, which exchanges it under the locks and hands the old one over for deletion. The hosted
 * pointer, the clear flag and the type index describe the same module, so install and swap change
 * them together under the audio lock. The constructor ends by installing an empty effect, and
 * later code such as swap relies on a module being there.
 */
#include "modules/effects/routing/SlotFX.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/chains/ModuleFactoryTypes.h"
#include "core/tree/chains/ModuleTypeLists.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/controller/MainController.h"
#include "modules/effects/routing/EmptyFX.h"
#include "scripting/processors/JavascriptProcessor.h"

namespace vantor
{

namespace
{

// The effect factory the slot chooses from: the effect chain's types under
// the slot's constrainer.
struct SlotFactory : public EffectProcessorChainFactoryType
{
    explicit SlotFactory (Processor* owner) : EffectProcessorChainFactoryType (128, owner)
    {
        setConstrainer (new SlotFX::Constrainer());
    }
};

// The iterator lock, then the audio lock, both only while the slot is live.
struct ScopedSwapLocks
{
    explicit ScopedSwapLocks (Processor& slot)
        : iteratorLock (slot.getMainController(), LockHelpers::Type::IteratorLock, slot.isOnAir()),
          audioLock (slot.getMainController(), LockHelpers::Type::AudioLock, slot.isOnAir())
    {
    }

    // Members are built in declaration order and destroyed in reverse, so this order takes the
    // iterator lock first and releases it last. Reordering them would change the locking order.
    LockHelpers::ScopedCheckedLock iteratorLock, audioLock;
};

} // namespace

//==============================================================================
bool SlotFX::Constrainer::isAllowed (const juce::Identifier& typeId) const
{
    for (const auto* refused : { "PolyphonicFilter", "PolyshapeFX", "HarmonicFilter", "HarmonicFilterMono", "StereoFX", "RouteFX", "SlotFX" })
        if (typeId.toString() == refused)
            return false;

    return true;
}

//==============================================================================
SlotFX::SlotFX (MainController* mc, const juce::String& id)
    : MasterEffectProcessor (mc, id)
{
    finaliseModulationChains();

    SlotFactory factory (this);

    // currentIndex refers to positions in this list, which is filled here once and not changed
    // afterwards.
    for (const auto& t : factory.getAllowedTypes())
        effectList.add (t.type.toString());

    clearEffect();
}

SlotFX::~SlotFX()
{
    // Destroys the hosted effect while the slot, which is its parent, still has all its members.
    wrapped.reset();
}

juce::String SlotFX::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String SlotFX::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

juce::String SlotFX::getCurrentEffectId() const
{
    // Read once, so the range check and the lookup use the same value even if the effect changes
    // in between. The -1 of a cleared slot fails the check.
    const auto index = currentIndex.load();
    return juce::isPositiveAndBelow (index, effectList.size()) ? effectList[index] : juce::String ("No Effect");
}

//==============================================================================
void SlotFX::adopt (MasterEffectProcessor& effect, const juce::String& typeName)
{
    // Without a sample rate there is nothing to prepare with yet; the slot's own prepareToPlay
    // prepares the hosted effect later.
    if (getSampleRate() > 0.0)
        effect.prepareToPlay (getSampleRate(), getLargestBlockSize());

    effect.setParentProcessor (this);
    // A slot with the id "Slot1" names its empty effect "Slot1_Empty".
    effect.setId (getId() + "_" + typeName);
}

// Expects a module that adopt has already handled, and not null, since it is dereferenced
// unchecked.
void SlotFX::install (std::unique_ptr<MasterEffectProcessor> newEffect, int newIndex)
{
    // Declared outside the locked scope, so the old module outlives the exchange and is handed on
    // after both locks are released.
    std::unique_ptr<MasterEffectProcessor> old;

    {
        const ScopedSwapLocks sl (*this);

        if (wrapped != nullptr)
            wrapped->setLiveRecursive (false);

        old = std::move (wrapped);

        newEffect->setLiveRecursive (isOnAir());
        newEffect->setDryBuffer (getDryBuffer());
        newEffect->setEventBuffer (getEventBuffer());

        // Has to come before the move below, which leaves newEffect empty.
        clear.store (dynamic_cast<EmptyFX*> (newEffect.get()) != nullptr);
        wrapped = std::move (newEffect);
        currentIndex.store (newIndex);
    }

    // Deleted later on the message thread, once no block can use it.
    if (old != nullptr)
        getMainController()->notifyModuleTreeChange (old.release(), false);
}

void SlotFX::clearEffect()
{
    auto empty = std::make_unique<EmptyFX> (getMainController(), "Empty");
    adopt (*empty, "Empty");
    install (std::move (empty), -1);
}

bool SlotFX::setEffect (const juce::String& typeId, bool)
{
    const auto index = effectList.indexOf (typeId);

    // The test for -1 matters: a cleared slot also has index -1, so an unknown type would
    // otherwise count as already loaded and return true.
    if (index != -1 && index == currentIndex.load())
        return true;

    if (index == -1)
    {
        clearEffect();
        return false;
    }

    SlotFactory factory (this);
    std::unique_ptr<Processor> created (factory.createProcessor (factory.getTypeIndex (juce::Identifier (typeId)), typeId));
    std::unique_ptr<MasterEffectProcessor> effect (dynamic_cast<MasterEffectProcessor*> (created.get()));

    // The created module may exist without being a master effect. In that case created still owns
    // it and deletes it on return.
    if (effect == nullptr)
    {
        clearEffect();
        return true;
    }

    // Both pointers hold the same object up to this point. Ownership now lies with effect alone;
    // without the release the module would be deleted twice.
    created.release();
    adopt (*effect, typeId);

    // Fetched before the move into install, after which effect is empty.
    auto* script = dynamic_cast<JavascriptProcessor*> (effect.get());
    install (std::move (effect), index);

    if (script != nullptr)
    {
        scriptEffect = true;
        // Compiled only once the module is parented and installed, with the swap locks already
        // released.
        script->compileScript();
    }

    return true;
}

bool SlotFX::swap (HotswappableProcessor* other)
{
    auto* otherSlot = dynamic_cast<SlotFX*> (other);

    // Covers a null argument too, since the cast of a null pointer gives null.
    if (otherSlot == nullptr)
        return false;

    if (otherSlot == this)
        return true;

    {
        const LockHelpers::ScopedCheckedLock sl (getMainController(), LockHelpers::Type::AudioLock);

        std::swap (wrapped, otherSlot->wrapped);

        // exchange returns this slot's former index. With 3 here and 5 in the other slot, this one
        // takes 5 and the 3 goes across.
        const auto index = currentIndex.exchange (otherSlot->currentIndex.load());
        otherSlot->currentIndex.store (index);

        const auto wasClear = clear.exchange (otherSlot->clear.load());
        otherSlot->clear.store (wasClear);

        // Each module still points at its former slot, so parent, live state and both buffers are
        // set again before the audio lock is released.
        for (auto* s : { this, otherSlot })
        {
            s->wrapped->setParentProcessor (s);
            s->wrapped->setLiveRecursive (s->isOnAir());
            s->wrapped->setDryBuffer (s->getDryBuffer());
            s->wrapped->setEventBuffer (s->getEventBuffer());
        }
    }

    // Listeners are told after the lock is released, so their work does not hold up the audio
    // thread.
    for (auto* s : { this, otherSlot })
    {
        s->wrapped->sendChildListChangeMessage();
        s->sendOtherChangeMessage (0, dispatch::sendNotificationAsync);
    }

    return true;
}

//==============================================================================
void SlotFX::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // Covers the slot and its hosted effect together, so no block is rendered between the two
    // prepares.
    const LockHelpers::ScopedCheckedLock sl (getMainController(), LockHelpers::Type::AudioLock);

    MasterEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);

    if (wrapped != nullptr)
    {
        wrapped->prepareToPlay (sampleRate, samplesPerBlock);
        wrapped->setDryBuffer (getDryBuffer());
        wrapped->setEventBuffer (getEventBuffer());
    }
}

MasterEffectProcessor* SlotFX::getActiveEffect() const noexcept
{
    auto* fx = wrapped.get();

    // An effect that is still fading into bypass is returned, so it keeps rendering until the fade
    // has ended.
    if (clear.load() || fx == nullptr || fx->getSoftBypassState() == SoftBypassed)
        return nullptr;

    return fx;
}

void SlotFX::renderWholeBuffer (juce::AudioSampleBuffer& buffer)
{
    auto* fx = getActiveEffect();

    if (fx == nullptr)
        return;

    // The effect chain points its master effects at its dry buffer after
    // they were prepared: the hosted one follows the slot's.
    fx->setDryBuffer (getDryBuffer());
    fx->setEventBuffer (getEventBuffer());

    const auto numSamples = buffer.getNumSamples();
    // The hosted effect's modulation is rendered first, so that its values for this block are
    // ready when its audio render needs them.
    fx->renderAllChains (buffer, 0, numSamples);

    const auto left = getLeftSourceChannel();
    const auto right = getRightSourceChannel();

    if (buffer.getNumChannels() > 2 && left + right != 1)
    {
        const auto numChannels = buffer.getNumChannels();

        // A missing source channel leaves the audio untouched, although the hosted effect's chains
        // have already run for this block.
        if (left == -1 || right == -1 || left >= numChannels || right >= numChannels)
            return;

        // The view points into the slot's own buffer, so the effect works in place and nothing is
        // copied back. With sources 2 and 3 it sees them as its channels 0 and 1.
        float* channels[2] = { buffer.getWritePointer (left), buffer.getWritePointer (right) };
        juce::AudioSampleBuffer view (channels, 2, numSamples);
        fx->renderWholeBuffer (view);
        return;
    }

    fx->renderWholeBuffer (buffer);
}

void SlotFX::handleVantorEvent (const VantorEvent& e)
{
    // Events are dropped, not queued, while the slot is cleared or the effect is fully bypassed.
    if (auto* fx = getActiveEffect())
        fx->handleVantorEvent (e);
}

void SlotFX::startMonophonicVoice()
{
    if (auto* fx = getActiveEffect())
        fx->startMonophonicVoice();
}

void SlotFX::stopMonophonicVoice()
{
    if (auto* fx = getActiveEffect())
        fx->stopMonophonicVoice();
}

void SlotFX::resetMonophonicVoice()
{
    if (auto* fx = getActiveEffect())
        fx->resetMonophonicVoice();
}

void SlotFX::clearTail()
{
    // Unlike the voice calls, this also reaches a bypassed effect, so no old tail remains when it
    // returns.
    if (wrapped != nullptr)
        wrapped->clearTail();
}

bool SlotFX::hasTail() const
{
    return wrapped != nullptr && wrapped->hasTail();
}

bool SlotFX::isFadingOut() const
{
    return wrapped != nullptr && wrapped->isFadingOut();
}

void SlotFX::setSoftBypass (bool shouldBeBypassed, bool useRamp)
{
    // The hosted effect does the fading, and getActiveEffect later reads the resulting state from
    // it.
    if (wrapped != nullptr && dynamic_cast<EmptyFX*> (wrapped.get()) == nullptr)
        wrapped->setSoftBypass (shouldBeBypassed, useRamp);
}

//==============================================================================
void SlotFX::restoreFromValueTree (const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreFromValueTree (v);

    const auto child = v.getChildWithName ("ChildProcessors").getChild (0);
    // The type is chosen first so that the stored state reaches a module of that type. If it is
    // already loaded, the module stays and only its state is restored.
    setEffect (ValueTreeReader::toText (child.getProperty ("Type")), true);

    if (child.isValid() && wrapped != nullptr)
        wrapped->restoreFromValueTree (child);
}

} // namespace vantor
