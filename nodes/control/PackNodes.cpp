/*
 * Implements the non-template half of the slider-pack nodes: resizing a pack, writing one slider,
 * and keeping readers attached to the pack they are bound to. Parameter callbacks reach the pack
 * through withBoundPack, which gives up when the binding is being changed by another thread.
 * Readers take a second path: a new binding or a content event ends in resend or sliderChanged,
 * which the derived node implements. Packs are held weakly between calls, so a reader never keeps
 * one alive.
 */
#include "nodes/control/PackNodes.h"
#include "nodes/control/TriggerNodes.h"
#include "nodes/network/NetworkIds.h"
#include "nodes/network/NodeBase.h"
#include "core/compression/ValueTreeReader.h"

#include <cfenv>

namespace nodalis::control
{

namespace pack_detail
{
// Only NaN yields 0, the "leave the pack" answer. Everything else lands in 1 ... 128: 0.0 gives 1,
// 2.5 gives 2, 3.5 gives 4, infinity gives 128. Limiting before the cast keeps the conversion to
// int in range.
int resizeCount (double value) noexcept
{
    if (std::isnan (value))
        return 0;

    // Halves go to the even neighbour (the default rounding mode).
    const auto limited = juce::jlimit (0.0, (double) maxResizeSliders, value);
    return juce::jlimit (1, maxResizeSliders, (int) std::nearbyint (limited));
}

bool writeSlider (vantor::SliderPackData& pack, int index, double value) noexcept
{
    // NaN and infinities are stored as 0, so they never reach the readers' products.
    const auto v = std::isfinite (value) ? (float) value : 0.0f;

    // The thread that resizes the pack may write; any other waits for
    // nothing and leaves the pack alone while its storage is replaced.
    if (pack.getDataLock().isWriteLockedByCurrentThread())
    {
        pack.setValue (index, v, juce::sendNotificationAsync, false);
        return true;
    }

    return pack.trySetValue (index, v, juce::sendNotificationAsync);
}

ParameterData parameter (const juce::String& name, double min, double max, double step, double defaultValue, int index,
                         void* object, ParameterData::Callback::Function f)
{
    auto p = trigger_detail::continuous (name.toRawUTF8(), min, max, index, object, f, step);
    p.defaultValue = (float) defaultValue;
    return p;
}
} // namespace pack_detail

//==============================================================================
void pack_resizer::createParameters (ParameterDataList& list)
{
    list.add (pack_detail::parameter ("NumSliders", 0.0, 128.0, 1.0, 0.0, 0, this,
                                      parameter::forwardTo<pack_resizer, &pack_resizer::setNumSliders>));
}

void pack_resizer::setNumSliders (double value)
{
    const auto count = pack_detail::resizeCount (value);

    if (count <= 0)
        return;

    // The counted pointer carries the pack out of withBoundPack, so the view lock is already
    // released while this thread waits for the data lock, and the pack stays alive meanwhile.
    vantor::SliderPackData::Ptr pack;

    pack_detail::withBoundPack (*this, [&] (vantor::SliderPackData& p) { pack = &p; });

    if (pack == nullptr)
        return;

    const vantor::SpinReadWriteLock::ScopedWrite sl (pack->getDataLock());
    pack->setNumSliders (count);
}

//==============================================================================
sliderbank_pack::~sliderbank_pack() = default;

void sliderbank_pack::initialise (NodeBase* node)
{
    sliderpack::initialise (node);

    if (node == nullptr)
        return;

    switchTargets = node->getValueTree().getOrCreateChildWithName (PropertyIds::SwitchTargets, node->getUndoManager());
    switchTargetsListener.setCallback (switchTargets, vantor::valuetree::NotificationMode::Synchronous,
                                       [this] (juce::ValueTree, bool) { updateSliderCount(); });
    // Applies the children that already exist; the listener covers later changes.
    updateSliderCount();
}

void sliderbank_pack::updateSliderCount()
{
    // An invalid tree also counts 0 children, so a call before initialise changes nothing.
    const auto n = switchTargets.getNumChildren();

    if (n <= 0)
        return;

    if (auto* sp = dynamic_cast<vantor::SliderPackData*> (getCurrentData()))
        sp->setNumSliders (n);
}

//==============================================================================
pack_reader_base::~pack_reader_base()
{
    if (auto* p = listenedPack.get())
        p->getUpdater().removeEventListener (this);
}

void pack_reader_base::setExternalData (const ostrin::ExternalData& d, int index)
{
    auto* newPack = dynamic_cast<vantor::SliderPackData*> (d.obj);

    // The same pack handed over again keeps its one registration.
    if (listenedPack.get() != newPack)
    {
        if (auto* p = listenedPack.get())
            p->getUpdater().removeEventListener (this);

        listenedPack = newPack;

        if (newPack != nullptr)
            newPack->getUpdater().addEventListener (this);
    }

    bool changed;

    {
        // The comparison must come before the base call, which replaces the stored view.
        const vantor::SpinReadWriteLock::ScopedRead sl (viewLock);
        changed = d.obj != externalData.obj || d.data != externalData.data || d.numSamples != externalData.numSamples
               || d.dataType != externalData.dataType;
    }

    data::base::setExternalData (d, index);

    // Runs after the base call, because resend reads the newly stored view.
    if (changed)
        resend();
}

void pack_reader_base::onComplexDataEvent (vantor::ComplexDataUIUpdaterBase::EventType t, juce::var value)
{
    if (t != vantor::ComplexDataUIUpdaterBase::EventType::ContentChange)
        return;

    const auto index = vantor::ValueTreeReader::toInt (value, -1);

    if (index < 0)
        resend();
    else
        sliderChanged (index);
}

} // namespace nodalis::control
