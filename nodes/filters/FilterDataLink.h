#pragma once

// data::filter_base: the node side of the link between a filter and the
// curve displays. A node object that shows a filter curve binds to a
// FilterDataObject (ui/data/FilterDataObject.h) through its data slot,
// becomes one of the object's coefficient sources, answers its requests for
// the current coefficients and tells it when the curve changed. The link is
// pulled: a change only posts a display-index event with the source's list
// position; the object asks every source for its coefficients later, on the
// thread that delivers its events (the message thread), so the notifying
// thread never computes a curve.
//
// setExternalData (the base binding): leaves the filter object bound before
// (removeBroadcaster), stores the view and joins the new one when it is a
// filter object (addBroadcaster, which lists a source once). Views of other
// kinds are stored and register nothing. The bound filter object is held
// by a counted reference, so that the one the slot replaced stays valid
// until the node has left it.
//
// notifyCurveChanged: posts the event when the view and the object's list
// can be read without waiting; while another thread rebinds the node or
// edits the list it posts nothing (the rebinding posts its own event,
// which refreshes every source).
//
// The destructor does not leave the object's list: the entry's weak
// reference reads null from then on and the refresh skips it.
//
// Threads: setExternalData on the thread that binds the node's data slot
// (the editing thread; it takes the view lock's write side and the
// objects' data locks); notifyCurveChanged on any thread, the audio thread
// included (no wait, no allocation); getCurveCoefficients on the thread
// that delivers the object's events.

#include "nodes/core/DisplayBuffer.h"
#include "ui/data/FilterDataObject.h"

namespace nodalis
{
namespace data
{

struct filter_base : public base,
                     public vantor::FilterDataObject::Broadcaster
{
    filter_base() = default;
    ~filter_base() override;

    void setExternalData (const ostrin::ExternalData& d, int index) override;

    // The bound filter object (null when the view shows none). Read it on
    // the binding thread, or on others inside a ScopedViewRead.
    vantor::FilterDataObject* getBoundFilterData() const noexcept { return boundFilter.get(); }

    // Posts this source's position to the bound filter object; false when
    // nothing was posted (nothing bound, a rebinding or a list change in
    // progress, not listed).
    bool notifyCurveChanged() noexcept;

private:
    vantor::FilterDataObject::Ptr boundFilter;

    JUCE_DECLARE_NON_COPYABLE (filter_base)
};

} // namespace data
} // namespace nodalis
