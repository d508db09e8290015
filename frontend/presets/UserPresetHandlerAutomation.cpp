// The user-preset handler's custom automation slots: the list, its readers
// and writers, and the slots released from audio threads
// (UserPresetHandler.h, CustomAutomationData.h).

#include "frontend/presets/CustomAutomationData.h"
#include "frontend/presets/UserPresetHandler.h"
#include "frontend/threads/KillStateHandler.h"

#include <thread>

namespace vantor
{

using Handler = MainController::UserPresetHandler;

struct Handler::CustomAutomationSnapshot
{
    CustomAutomationList slots;
};

//==============================================================================
Handler::SlotReleaser::SlotReleaser (UserPresetHandler& h)
{
    setHandler (h.getMainController()->getControlChangeUpdater());
    addPooledChangeListener (this);
}

Handler::SlotReleaser::~SlotReleaser()
{
    setHandler (nullptr);
    releaseAll();
}

void Handler::SlotReleaser::push (CustomAutomationData* slot) noexcept
{
    auto* first = head.load();

    do
    {
        slot->nextToRelease = first;
    } while (! head.compare_exchange_weak (first, slot));

    sendPooledChangeMessage();
}

void Handler::SlotReleaser::releaseAll()
{
    auto* slot = head.exchange (nullptr);

    while (slot != nullptr)
    {
        auto* next = slot->nextToRelease;
        delete slot;
        slot = next;
    }
}

//==============================================================================
template <typename F>
void Handler::readCustomAutomation (F&& f) const
{
    const auto e = customAutomationEpoch.load() & 1u;
    customAutomationReaders[e].fetch_add (1);

    const auto* s = customAutomation.load();
    f (s != nullptr ? &s->slots : nullptr);

    customAutomationReaders[e].fetch_sub (1);
}

bool Handler::setCustomAutomationList (const CustomAutomationList& newList)
{
    if (! isUsingCustomDataModel())
        return false;

    auto fresh = std::make_unique<CustomAutomationSnapshot>();
    fresh->slots = newList;

    std::unique_ptr<CustomAutomationSnapshot> old (swapCustomAutomation (fresh.release()));
    releaseSnapshot (std::move (old));

    customAutomationBroadcaster.sendMessage (juce::sendNotificationSync, true);

    // Every connection asked for before the list existed tries once.
    pendingAutomationConnections.sendMessage (juce::sendNotificationSync, true);
    pendingAutomationConnections.removeAllListeners();
    return true;
}

int Handler::getNumCustomAutomationData() const noexcept
{
    int n = 0;
    readCustomAutomation ([&n] (const CustomAutomationList* l) { n = l != nullptr ? l->size() : 0; });
    return n;
}

Handler::CustomAutomationPtr Handler::findCustomAutomation (const juce::String& id) const
{
    CustomAutomationPtr found;

    readCustomAutomation ([&] (const CustomAutomationList* l)
    {
        if (l == nullptr)
            return;

        for (auto* s : *l)
        {
            if (s->getId() == id)
            {
                found = s;
                return;
            }
        }
    });

    return found;
}

Handler::CustomAutomationPtr Handler::findCustomAutomation (int index) const
{
    CustomAutomationPtr found;
    readCustomAutomation ([&] (const CustomAutomationList* l) { found = l != nullptr ? l->getObjectPointer (index) : nullptr; });
    return found;
}

int Handler::getCustomAutomationIndex (const juce::String& id) const noexcept
{
    int index = -1;

    readCustomAutomation ([&] (const CustomAutomationList* l)
    {
        if (l == nullptr)
            return;

        for (int i = 0; i < l->size(); ++i)
        {
            if (l->getObjectPointerUnchecked (i)->getId() == id)
            {
                index = i;
                return;
            }
        }
    });

    return index;
}

juce::StringArray Handler::getCustomAutomationIds() const
{
    juce::StringArray ids;

    readCustomAutomation ([&ids] (const CustomAutomationList* l)
    {
        if (l != nullptr)
            for (auto* s : *l)
                ids.add (s->getId());
    });

    return ids;
}

Handler::CustomAutomationList Handler::getCustomAutomationList() const
{
    CustomAutomationList copy;
    readCustomAutomation ([&copy] (const CustomAutomationList* l)
    {
        if (l != nullptr)
            copy = *l;
    });
    return copy;
}

bool Handler::callCustomAutomation (int index, float value, dispatch::DispatchType n, const juce::String* expectedId)
{
    CustomAutomationData* slot = nullptr;

    // Only the reference is taken while the list cannot go: the call may
    // run anything a slot's connections and listeners do.
    readCustomAutomation ([&] (const CustomAutomationList* l)
    {
        if (l == nullptr || (slot = l->getObjectPointer (index)) == nullptr)
            return;

        if (expectedId != nullptr && slot->getId() != *expectedId)
            slot = nullptr;
        else
            slot->incReferenceCount();
    });

    if (slot == nullptr)
        return false;

    slot->call (value, n);
    releaseCustomAutomation (slot);
    return true;
}

void Handler::releaseCustomAutomation (CustomAutomationData* slot) noexcept
{
    if (slot == nullptr || ! slot->decReferenceCountWithoutDeleting())
        return;

    // A slot that goes leaves its cables, which waits for their deliveries:
    // not on an audio thread, nor inside a delivery of a cable.
    const auto deferred = KillStateHandler::isAudioThread (mainController)
                          || CustomAutomationData::CableConnection::isDeliveringOnThisThread();

    if (slotReleaser != nullptr && deferred)
        slotReleaser->push (slot);
    else
        delete slot;
}

void Handler::releaseSnapshot (std::unique_ptr<CustomAutomationSnapshot> old)
{
    if (old == nullptr)
        return;

    // Each old slot goes here (those the host parameters and components hold
    // stay theirs) or, inside a cable's delivery, on the message thread.
    juce::Array<CustomAutomationData*> slots;

    for (auto* s : old->slots)
    {
        s->incReferenceCount();
        slots.add (s);
    }

    old.reset();

    for (auto* s : slots)
        releaseCustomAutomation (s);

    // The ones audio threads let go of meanwhile go too.
    if (slotReleaser != nullptr && ! CustomAutomationData::CableConnection::isDeliveringOnThisThread())
        slotReleaser->releaseAll();
}

Handler::CustomAutomationSnapshot* Handler::swapCustomAutomation (CustomAutomationSnapshot* fresh)
{
    const juce::ScopedLock sl (customAutomationWriteLock);
    auto* old = customAutomation.exchange (fresh);

    // Readers that may still look at the old list: those counted under
    // either epoch. Each flip sends new readers to the other counter, so
    // the one waited for only empties (a reader holds it for a few
    // instructions).
    for (int i = 0; i < 2; ++i)
    {
        const auto e = customAutomationEpoch.fetch_add (1) & 1u;

        while (customAutomationReaders[e].load() != 0)
            std::this_thread::yield();
    }

    return old;
}

void Handler::releaseCustomAutomationList()
{
    std::unique_ptr<CustomAutomationSnapshot> old (swapCustomAutomation (nullptr));
    releaseSnapshot (std::move (old));

    if (slotReleaser != nullptr)
        slotReleaser->releaseAll();
}

} // namespace vantor
