#include "ui/data/Table.h"
#include "core/compression/ValueTreeReader.h"
#include "ui/data/RelaxedFloat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace vantor
{

namespace
{

static_assert (sizeof (Table::CurvePoint) == 12, "a point is three floats");

const juce::Array<Table::CurvePoint>& defaultPoints()
{
    static const juce::Array<Table::CurvePoint> p = []
    {
        juce::Array<Table::CurvePoint> list;
        list.add ({ 0.0f, 0.0f, 0.5f });
        list.add ({ 1.0f, 1.0f, 0.5f });
        return list;
    }();

    return p;
}

bool hasDefaultPoints (const juce::Array<Table::CurvePoint>& list) noexcept
{
    const auto& d = defaultPoints();

    if (list.size() != d.size())
        return false;

    for (int i = 0; i < list.size(); ++i)
    {
        const auto& a = list.getReference (i);
        const auto& b = d.getReference (i);

        if (a.x != b.x || a.y != b.y || a.curve != b.curve)
            return false;
    }

    return true;
}

// The default curve's values, computed once per process for each lookup
// size (every new table and every reset one shows the default curve, and
// flattening its curve costs more than copying them). At most a few sizes
// are kept; others are computed each time (null). The look-up takes no
// lock (a refresh on the audio thread makes it); sizes are added where
// tables are made.
struct DefaultCurveValues
{
    static constexpr int maxSizes = 8;

    const float* find (int n) const noexcept
    {
        for (int i = 0; i < maxSizes; ++i)
            if (sizes[i].load (std::memory_order_acquire) == n)
                return values[i];

        return nullptr;
    }

    // The first values computed for a size are kept (the same for all).
    void add (int n, const float* v)
    {
        const std::lock_guard<std::mutex> sl (lock);

        if (find (n) != nullptr || used >= maxSizes)
            return;

        auto* copy = new float[(size_t) n];
        std::copy (v, v + n, copy);
        values[used] = copy;
        sizes[used].store (n, std::memory_order_release);
        ++used;
    }

    std::mutex lock;
    std::atomic<int> sizes[maxSizes] = {};
    const float* values[maxSizes] = {};
    int used = 0;
};

DefaultCurveValues& defaultCurveValues()
{
    // Never destroyed: a table may still be refreshed during the static
    // destruction (the values stay reachable, not a leak).
    static auto* values = new DefaultCurveValues();
    return *values;
}

juce::String encodePoints (const juce::Array<Table::CurvePoint>& list)
{
    juce::MemoryOutputStream out;

    for (const auto& p : list)
    {
        out.writeFloat (p.x);
        out.writeFloat (p.y);
        out.writeFloat (p.curve);
    }

    return out.getMemoryBlock().toBase64Encoding();
}

// Stored texts come from presets and scripts: a value that is not finite
// is read as 0 (the values are not clamped otherwise).
float finiteOrZero (float v)
{
    return std::isfinite (v) ? v : 0.0f;
}

juce::Array<Table::CurvePoint> decodePoints (const juce::MemoryBlock& mb)
{
    juce::Array<Table::CurvePoint> list;
    juce::MemoryInputStream in (mb, false);
    const int numPoints = (int) (mb.getSize() / 12);

    list.ensureStorageAllocated (numPoints);

    for (int i = 0; i < numPoints; ++i)
    {
        Table::CurvePoint p;
        p.x = finiteOrZero (in.readFloat());
        p.y = finiteOrZero (in.readFloat());
        p.curve = finiteOrZero (in.readFloat());
        list.add (p);
    }

    return list;
}

// The sort key of a point: x, with a position that is not a number (which
// scripts and editors may store) sorted after all others, so that the
// comparison stays a strict weak order and the other points still sort.
float sortKey (const Table::CurvePoint& p)
{
    return std::isnan (p.x) ? std::numeric_limits<float>::infinity() : p.x;
}

float clamp01 (float v)
{
    // A value that is not a number stays NaN through jlimit; it becomes 0.
    return std::isnan (v) ? 0.0f : juce::jlimit (0.0f, 1.0f, v);
}

// The straight segments of a table's curve (y downwards, as in its path),
// left to right, with a fixed stack: the segments JUCE's
// PathFlatteningIterator hands out for the curve path (identity transform,
// tolerance 0.001), the quadratic ones split the same way, without the
// path's storage or the iterator's heap stack. x1, y1 to x2, y2 is the
// segment after a true next(); after the last, x1, y1 is its end.
class CurveSegments
{
public:
    CurveSegments (const Table::CurvePoint* p, int n) noexcept : points (p), numPoints (n)
    {
        x2 = 0.0f;
        y2 = 1.0f - points[0].y;
    }

    bool next() noexcept
    {
        x1 = x2;
        y1 = y2;

        for (;;)
        {
            Span span;

            if (depth == 0)
            {
                if (nextPoint >= numPoints)
                    return false;

                const auto& prev = points[nextPoint - 1];
                const auto& p = points[nextPoint++];
                const float c = p.curve;

                if (c == 0.5f)
                {
                    x2 = p.x;
                    y2 = 1.0f - p.y;
                    return true;
                }

                span = { true, p.x * (1.0f - c) + prev.x * c, (1.0f - prev.y) * (1.0f - c) + (1.0f - p.y) * c, p.x, 1.0f - p.y };
            }
            else
            {
                span = stack[--depth];
            }

            if (! span.quad)
            {
                x2 = span.x;
                y2 = span.y;
                return true;
            }

            // The quadratic from (x1, y1) over the control point to the end:
            // halves while its middle lies too far from the control point.
            const float cx = span.cx, cy = span.cy, ex = span.x, ey = span.y;
            const float m1x = (x1 + cx) * 0.5f, m1y = (y1 + cy) * 0.5f;
            const float m2x = (cx + ex) * 0.5f, m2y = (cy + ey) * 0.5f;
            const float m3x = (m1x + m2x) * 0.5f, m3y = (m1y + m2y) * 0.5f;
            const float errorX = m3x - cx, errorY = m3y - cy;
            const bool outsideTolerance = errorX * errorX + errorY * errorY > toleranceSquared;
            const bool canBeSubdivided = (m3x != m1x && m3x != m2x) || (m3y != m1y && m3y != m2y);

            // Floats stop the halving long before the stack is full (each
            // level quarters the error); a full one takes the two lines.
            if (outsideTolerance && canBeSubdivided && depth + 2 <= maxDepth)
            {
                stack[depth++] = { true, m2x, m2y, ex, ey };
                stack[depth++] = { true, m1x, m1y, m3x, m3y };
            }
            else
            {
                stack[depth++] = { false, 0.0f, 0.0f, ex, ey };
                stack[depth++] = { false, 0.0f, 0.0f, m3x, m3y };
            }
        }
    }

    float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;

private:
    struct Span
    {
        bool quad = false;
        float cx = 0.0f, cy = 0.0f; // the control point of a quadratic
        float x = 0.0f, y = 0.0f;   // the end
    };

    static constexpr float toleranceSquared = 0.001f * 0.001f;
    static constexpr int maxDepth = 64;

    const Table::CurvePoint* points;
    const int numPoints;
    int nextPoint = 1;
    Span stack[maxDepth + 2]; // room for the two lines of a full stack
    int depth = 0;
};

} // namespace

//==============================================================================
void Table::Listener::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var value)
{
    if (type == ComplexDataUIUpdaterBase::EventType::DisplayIndex)
        displayedIndexChanged (ValueTreeReader::toFloat (value, 0.0f));
    else if (type == ComplexDataUIUpdaterBase::EventType::ContentChange)
        pointsChanged ((int) value);
}

Table::ScopedRefreshDelay::ScopedRefreshDelay (Table& t)
    : table (t), previousState (t.refreshDelayed.exchange (true))
{
}

Table::ScopedRefreshDelay::~ScopedRefreshDelay()
{
    table.postContentChange (-1, juce::sendNotificationAsync);
    table.refreshLookupTable();
    table.refreshDelayed.store (previousState);
}

//==============================================================================
Table::Table()
    : points (defaultPoints())
{
    // Reserved once: the point edits never allocate.
    points.ensureStorageAllocated (MaxPoints);

    for (uint32_t i = 0; i < (uint32_t) MaxDeferredEdits; ++i)
        deferredCells[i].sequence.store (i, std::memory_order_relaxed);

    xConverter = toPercentText;
    yConverter = toPercentText;

    // Waiting edits apply as soon as any scope lets the lock go.
    dataLock.setReleaseListener (this);
}

Table::~Table()
{
    dataLock.setReleaseListener (nullptr);
    masterReference.clear();
}

bool Table::fromBase64String (const juce::String& b64)
{
    restorePointData (b64);
    return true;
}

juce::String Table::toBase64String() const
{
    return exportPointData();
}

void Table::postContentChange (int index, juce::NotificationType n)
{
    getUpdater().sendMessage (EventType::ContentChange, index, n, true);
}

juce::String Table::exportPointData() const
{
    const auto copy = getPointsCopy();

    if (copy.size() == 2 && copy[0].x == 0.0f && copy[0].y == 0.0f
        && copy[1].x == 1.0f && copy[1].y == 1.0f && copy[1].curve == 0.5f)
        return {};

    return encodePoints (copy);
}

void Table::restorePointData (const juce::String& text)
{
    if (text.isEmpty())
    {
        reset();
        return;
    }

    juce::MemoryBlock mb;

    if (! ValueTreeReader::fromBase64 (text, mb, MaxTextBytes) || mb.getSize() < sizeof (CurvePoint))
        return;

    const auto decoded = decodePoints (mb);

    {
        // Copied into the reserved storage (at most MaxPoints points).
        const SpinReadWriteLock::ScopedWrite sl (dataLock);
        points.clearQuick();
        points.addArray (decoded.begin(), juce::jmin (decoded.size(), MaxPoints));
    }

    applyDeferredEdits();

    if (! isRefreshDelayed())
    {
        refreshLookupTable();
        postContentChange (-1, juce::sendNotificationAsync);
    }
}

namespace
{
// The value of a character of JUCE's Base64 alphabet (".A-Za-z0-9+").
int base64Value (juce::juce_wchar c) noexcept
{
    if (c == '.')
        return 0;
    if (c >= 'A' && c <= 'Z')
        return 1 + (int) (c - 'A');
    if (c >= 'a' && c <= 'z')
        return 27 + (int) (c - 'a');
    if (c >= '0' && c <= '9')
        return 53 + (int) (c - '0');
    return c == '+' ? 63 : -1;
}

struct TextToStage
{
    const juce::String* text;

    // The points of a table data text, decoded into the stage as JUCE's
    // MemoryBlock decodes it (six bits per character from the lowest bit
    // on, the stated count zero-filled), then read as little-endian floats.
    static int fill (void* context, Table::CurvePoint* stage, int capacity) noexcept
    {
        const auto& text = *static_cast<TextToStage*> (context)->text;
        const auto numBytes = ValueTreeReader::getBase64Size (text);
        const auto maxBytes = (juce::int64) sizeof (Table::CurvePoint) * capacity;

        if (numBytes < (juce::int64) sizeof (Table::CurvePoint) || numBytes > maxBytes)
            return -1;

        auto* bytes = reinterpret_cast<uint8_t*> (stage);
        std::fill (bytes, bytes + numBytes, (uint8_t) 0);

        auto p = text.getCharPointer();

        while (! p.isEmpty() && *p != '.')
            ++p;

        juce::int64 bit = 0;

        for (auto c = p + 1; ! c.isEmpty(); ++c)
        {
            const int v = base64Value (*c);

            if (v < 0)
                continue;

            for (int i = 0; i < 6; ++i, ++bit)
            {
                const auto byte = bit >> 3;

                if (byte >= numBytes)
                    break;

                if ((v >> i) & 1)
                    bytes[byte] = (uint8_t) (bytes[byte] | (1u << (bit & 7)));
            }
        }

        const int numPoints = (int) (numBytes / (juce::int64) sizeof (Table::CurvePoint));

        for (int i = 0; i < numPoints; ++i)
        {
            float values[3];

            for (int k = 0; k < 3; ++k)
            {
                const auto* b = bytes + (size_t) i * sizeof (Table::CurvePoint) + (size_t) k * 4;
                const uint32_t bitsOf = (uint32_t) b[0] | ((uint32_t) b[1] << 8) | ((uint32_t) b[2] << 16) | ((uint32_t) b[3] << 24);
                float f;
                std::memcpy (&f, &bitsOf, sizeof (f));
                values[k] = finiteOrZero (f);
            }

            stage[i] = { values[0], values[1], values[2] };
        }

        return numPoints;
    }
};
} // namespace

bool Table::restorePointData (const juce::String& text, EditThread thread)
{
    if (thread != EditThread::audio)
    {
        restorePointData (text);
        return true;
    }

    if (text.isEmpty())
        return reset (EditThread::audio);

    TextToStage source { &text };
    return setPointsOnAudioThread (&TextToStage::fill, &source);
}

void Table::refreshLookupTable()
{
    {
        // Sort, fill and copy form one write scope: two refreshes on
        // different threads never interleave, so the values always end up
        // showing the latest points. Readers of the values take no lock and
        // are not held up.
        const SpinReadWriteLock::ScopedWrite sl (dataLock);
        refreshLocked();
    }

    applyDeferredEdits();
}

void Table::refreshLocked() noexcept
{
    const int n = getLookupSize();

    if (n <= 0)
        return;

    if (points.size() >= 2)
        std::sort (points.begin(), points.end(), [] (const CurvePoint& a, const CurvePoint& b) { return sortKey (a) < sortKey (b); });

    if (hasDefaultPoints (points))
    {
        if (auto* d = defaultCurveValues().find (n))
        {
            relaxed::copy (getLookupWritePointer(), d, n);
            return;
        }
    }

    // The values go to a buffer on the stack first, then in one copy to
    // the lookup storage (every lookup size is at most this).
    static constexpr int maxLookupSize = 1024;
    float values[maxLookupSize];
    const int filled = juce::jmin (n, maxLookupSize);
    jassert (n <= maxLookupSize);

    fillValuesLocked (values, filled);
    relaxed::copy (getLookupWritePointer(), values, filled);
}

void Table::keepDefaultCurveValues()
{
    const int n = getLookupSize();

    if (n <= 0 || defaultCurveValues().find (n) != nullptr)
        return;

    std::vector<float> values ((size_t) n);

    {
        const SpinReadWriteLock::ScopedWrite sl (dataLock);

        if (! hasDefaultPoints (points))
            return;

        fillValuesLocked (values.data(), n);
    }

    defaultCurveValues().add (n, values.data());
}

void Table::applyLocked (const DeferredEdit& e) noexcept
{
    switch (e.kind)
    {
        case DeferredEdit::add:
            // The storage holds MaxPoints: never more.
            if (points.size() < MaxPoints)
                points.add ({ e.x, e.y, e.curve });

            break;

        case DeferredEdit::set:
            if (juce::isPositiveAndBelow (e.index, points.size()))
            {
                auto& p = points.getReference (e.index);

                if (e.index != 0 && e.index != points.size() - 1)
                    p.x = clamp01 (e.x);

                p.y = clamp01 (e.y);
                p.curve = clamp01 (e.curve);
            }

            break;

        case DeferredEdit::reset:
            points.clearQuick();
            points.addArray (defaultPoints());
            break;

        case DeferredEdit::replace: // applyDeferredLocked copies the stage
        case DeferredEdit::none:
            break;
    }
}

int64_t Table::claimDeferredCell() noexcept
{
    auto position = deferredWrite.load (std::memory_order_relaxed);

    for (;;)
    {
        auto& cell = deferredCells[position % (uint32_t) MaxDeferredEdits];
        const auto sequence = cell.sequence.load (std::memory_order_acquire);
        const auto difference = (int32_t) (sequence - position);

        if (difference == 0)
        {
            if (deferredWrite.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                return (int64_t) position;
        }
        else if (difference < 0)
        {
            return -1; // full
        }
        else
        {
            position = deferredWrite.load (std::memory_order_relaxed);
        }
    }
}

void Table::publishDeferredCell (int64_t position, const DeferredEdit& e) noexcept
{
    const auto p = (uint32_t) position;
    auto& cell = deferredCells[p % (uint32_t) MaxDeferredEdits];
    cell.edit = e;
    cell.sequence.store (p + 1, std::memory_order_release);
    numDeferred.fetch_add (1, std::memory_order_seq_cst);
}

bool Table::deferEdit (const DeferredEdit& e) noexcept
{
    const auto position = claimDeferredCell();

    if (position < 0)
        return false;

    publishDeferredCell (position, e);
    return true;
}

void Table::applyDeferredEdits() noexcept
{
    for (;;)
    {
        // Pairs with the same fence of an edit that was just queued (this
        // call follows every queueing): either the count read here sees
        // that edit, or that edit's own try of the lock sees this thread's
        // scope ended (a writer's or a reader's). Without it the end of a
        // scope could be read after the count, and the edit left waiting.
        std::atomic_thread_fence (std::memory_order_seq_cst);

        if (numDeferred.load (std::memory_order_seq_cst) == 0)
            return;

        bool applied = false, stalled = false;

        {
            // Its own release tells the table nothing: this loop looks
            // again instead.
            const SpinReadWriteLock::ScopedTryWrite sl (dataLock, false);

            if (! sl.canWrite())
                return; // its holder applies them as its scope ends

            applied = applyDeferredLocked (false, &stalled);

            if (applied && ! isRefreshDelayed())
                refreshLocked();
        }

        if (applied && ! isRefreshDelayed())
            postContentChange (-1, juce::sendNotificationAsync);

        // Edits may have come while the lock was held (their own try found
        // it taken): another round while this one made progress, or while a
        // stage that held it up was let go meanwhile (the audio thread that
        // held it tries the lock after letting it go: one of the two sees
        // the other).
        std::atomic_thread_fence (std::memory_order_seq_cst);

        if (! applied && ! (stalled && ! stageLock.isLocked()))
            return;
    }
}

bool Table::applyDeferredLocked (bool stageHeld, bool* stalled) noexcept
{
    bool applied = false;

    for (;;)
    {
        auto& cell = deferredCells[deferredRead % (uint32_t) MaxDeferredEdits];

        if (cell.sequence.load (std::memory_order_acquire) != deferredRead + 1)
            return applied;

        if (cell.edit.kind == DeferredEdit::replace)
        {
            // The stage holds this list or a later one whose edit waits
            // behind this one (the later one then comes twice: the end is
            // the same).
            if (! stageHeld && ! stageLock.tryEnter())
            {
                if (stalled != nullptr)
                    *stalled = true;

                return applied;
            }

            points.clearQuick();
            points.addArray (&stagedPoints[0], juce::jlimit (0, (int) MaxPoints, stagedCount));

            if (! stageHeld)
                stageLock.exit();
        }
        else
        {
            applyLocked (cell.edit);
        }

        cell.sequence.store (deferredRead + (uint32_t) MaxDeferredEdits, std::memory_order_release);
        ++deferredRead;
        numDeferred.fetch_sub (1, std::memory_order_seq_cst);
        applied = true;
    }
}

bool Table::setPointsOnAudioThread (PointFill fill, void* context) noexcept
{
    // Another audio thread filling the stage, or the lock's holder copying
    // it: dropped.
    if (! stageLock.tryEnter())
        return false;

    bool done = false, changed = false;

    {
        const SpinReadWriteLock::ScopedTryWrite sl (dataLock, false);

        if (sl.canWrite())
        {
            // Edits that waited come first (a waiting replacement takes the
            // stage as it is before this one fills it).
            const bool drained = applyDeferredLocked (true);
            const int n = fill (context, stagedPoints, MaxPoints);

            if (n >= 0)
            {
                stagedCount = juce::jmin (n, (int) MaxPoints);
                points.clearQuick();
                points.addArray (&stagedPoints[0], stagedCount);
            }

            changed = drained || n >= 0;

            if (changed && ! isRefreshDelayed())
                refreshLocked();

            done = true;
        }
    }

    if (done)
    {
        stageLock.exit();

        if (changed && ! isRefreshDelayed())
            postContentChange (-1, juce::sendNotificationAsync);

        // Edits that came while the lock was held here.
        applyDeferredEdits();
        return true;
    }

    // The lock is taken: the edit waits with the stage. Its cell is claimed
    // before the stage is filled, so that a full queue drops it with the
    // stage as it was.
    const auto position = claimDeferredCell();

    if (position < 0)
    {
        stageLock.exit();
        return false;
    }

    const int n = fill (context, stagedPoints, MaxPoints);
    DeferredEdit e;
    e.kind = DeferredEdit::none;

    if (n >= 0)
    {
        stagedCount = juce::jmin (n, (int) MaxPoints);
        e.kind = DeferredEdit::replace;
    }

    // Published before the stage is let go: a holder that meets it waits
    // for nothing (it finds the stage free or stops, see applyDeferredEdits).
    publishDeferredCell (position, e);
    stageLock.exit();
    applyDeferredEdits();
    return true;
}

int Table::getNumDeferredEdits() const noexcept
{
    return numDeferred.load (std::memory_order_acquire);
}

bool Table::editOnAudioThread (const DeferredEdit& e) noexcept
{
    // The index the event carries: the point's, -1 for the whole table,
    // none for a point that a full list refused.
    int index = e.kind == DeferredEdit::set ? e.index : -1;
    bool changed = true, done = false, drained = false;

    {
        const SpinReadWriteLock::ScopedTryWrite sl (dataLock);

        if (sl.canWrite())
        {
            // Edits that waited come first. A waiting list whose stage
            // another audio thread fills holds them up: this edit then
            // waits behind them.
            bool stalled = false;
            drained = applyDeferredLocked (false, &stalled);

            if (! stalled)
            {
                if (e.kind == DeferredEdit::add)
                {
                    changed = points.size() < MaxPoints;
                    index = points.size();
                }

                applyLocked (e);
                done = true;
            }

            if (drained)
            {
                changed = true;
                index = -1;
            }

            if ((done || drained) && changed && ! isRefreshDelayed())
                refreshLocked();
        }
    }

    if (drained && ! done && ! isRefreshDelayed())
        postContentChange (-1, juce::sendNotificationAsync);

    if (! done)
    {
        // Dropped when the queue is full. Queued, it is applied by the
        // holder of the lock as its scope ends, or here when the holder
        // left before it saw the edit.
        if (! deferEdit (e))
            return false;

        applyDeferredEdits();
        return true;
    }

    if (changed && ! isRefreshDelayed())
        postContentChange (index, juce::sendNotificationAsync);

    return true;
}

bool Table::addTablePoint (float x, float y, float curve, EditThread thread)
{
    if (thread == EditThread::audio)
        return editOnAudioThread ({ DeferredEdit::add, 0, x, y, curve });

    int newIndex = -1;

    {
        const SpinReadWriteLock::ScopedWrite sl (dataLock);

        if (points.size() < MaxPoints)
        {
            points.add ({ x, y, curve });
            newIndex = points.size() - 1;
        }
    }

    applyDeferredEdits();

    if (newIndex >= 0 && ! isRefreshDelayed())
    {
        postContentChange (newIndex, juce::sendNotificationAsync);
        refreshLookupTable();
    }

    return true;
}

bool Table::setTablePoint (int index, float x, float y, float curve, EditThread thread)
{
    if (thread == EditThread::audio)
        return editOnAudioThread ({ DeferredEdit::set, index, x, y, curve });

    {
        const SpinReadWriteLock::ScopedWrite sl (dataLock);
        applyLocked ({ DeferredEdit::set, index, x, y, curve });
    }

    applyDeferredEdits();

    if (! isRefreshDelayed())
    {
        refreshLookupTable();
        postContentChange (index, juce::sendNotificationSync);
    }

    return true;
}

bool Table::reset (EditThread thread)
{
    if (thread == EditThread::audio)
        return editOnAudioThread ({ DeferredEdit::reset, -1, 0.0f, 0.0f, 0.5f });

    {
        const SpinReadWriteLock::ScopedWrite sl (dataLock);
        applyLocked ({ DeferredEdit::reset, -1, 0.0f, 0.0f, 0.5f });
    }

    applyDeferredEdits();

    if (! isRefreshDelayed())
    {
        postContentChange (-1, juce::sendNotificationAsync);
        refreshLookupTable();
    }

    return true;
}

void Table::setPoints (const juce::Array<CurvePoint>& newPoints, int count, bool refreshLookup)
{
    if (count < 0 || count > newPoints.size())
        count = newPoints.size();

    count = juce::jmin (count, MaxPoints);

    {
        // Copied into the reserved storage.
        const SpinReadWriteLock::ScopedWrite sl (dataLock);
        points.clearQuick();
        points.addArray (newPoints.begin(), count);
    }

    applyDeferredEdits();

    if (refreshLookup)
        refreshLookupTable();

    postContentChange (-1, juce::sendNotificationSync);
}

juce::Array<Table::CurvePoint> Table::getPointsCopy() const
{
    // The audio thread's waiting edits, before and after the scope (which
    // may keep one waiting).
    const_cast<Table*> (this)->applyDeferredEdits();
    juce::Array<CurvePoint> copy;

    {
        const SpinReadWriteLock::ScopedRead sl (dataLock);
        copy = points;
    }

    const_cast<Table*> (this)->applyDeferredEdits();
    return copy;
}

int Table::getNumPoints() const
{
    const_cast<Table*> (this)->applyDeferredEdits();
    int n;

    {
        const SpinReadWriteLock::ScopedRead sl (dataLock);
        n = points.size();
    }

    const_cast<Table*> (this)->applyDeferredEdits();
    return n;
}

juce::var Table::getPointsAsArray() const
{
    juce::Array<juce::var> list;

    for (const auto& p : getPointsCopy())
        list.add (juce::Array<juce::var> { p.x, p.y, p.curve });

    return list;
}

juce::var Table::convertTextToArray (const juce::String& text)
{
    juce::MemoryBlock mb;

    if (! ValueTreeReader::fromBase64 (text, mb, MaxTextBytes) || mb.isEmpty())
        return {};

    juce::Array<juce::var> list;

    for (const auto& p : decodePoints (mb))
        list.add (juce::Array<juce::var> { p.x, p.y, p.curve });

    return list;
}

juce::String Table::convertArrayToText (const juce::var& array)
{
    juce::Array<CurvePoint> list;

    if (auto* elements = array.getArray())
    {
        for (const auto& e : *elements)
        {
            if (auto* values = e.getArray())
            {
                auto number = [values] (int i)
                {
                    const auto& v = (*values)[i];
                    return (v.isInt() || v.isInt64() || v.isDouble() || v.isBool()) ? ValueTreeReader::toFloat (v, 0.0f) : 0.0f;
                };

                list.add ({ number (0), number (1), number (2) });
            }
        }
    }

    return encodePoints (list);
}

void Table::setStartAndEndValues (float start, float end)
{
    startValue.store (start);
    endValue.store (end);
    refreshLookupTable();
}

juce::String Table::getXText (float value) const
{
    return xConverter ? xConverter (value) : juce::String (value, 2);
}

juce::String Table::getYText (float value) const
{
    return yConverter ? yConverter (value) : juce::String (value, 2);
}

juce::String Table::toPercentText (float value)
{
    // nearbyint rounds a half to the even neighbour (12.5 -> 12, 37.5 -> 38).
    // Unclamped point values can be anything: they are limited to the range
    // of an int before the conversion (not a number gives 0).
    const double percent = std::nearbyint ((double) value * 100.0);
    const double limited = std::isnan (percent) ? 0.0
                                                : juce::jlimit ((double) std::numeric_limits<int>::min(),
                                                                (double) std::numeric_limits<int>::max(), percent);
    return juce::String ((int) limited) + "%";
}

void Table::createCurvePath (juce::Path& path, bool closePath, bool withStartAndEnd) const
{
    const_cast<Table*> (this)->applyDeferredEdits();
    buildPath (path, closePath, withStartAndEnd);
    const_cast<Table*> (this)->applyDeferredEdits();
}

int Table::buildPath (juce::Path& path, bool closePath, bool withStartAndEnd) const
{
    path.clear();
    path.startNewSubPath (0.0f, 0.0f);
    path.startNewSubPath (1.0f, 1.0f);
    path.startNewSubPath (0.0f, 1.0f);
    path.startNewSubPath (1.0f, 0.0f);

    int numPoints;

    {
        const SpinReadWriteLock::ScopedRead sl (dataLock);
        numPoints = points.size();

        // Without points the path keeps only its corners.
        if (numPoints == 0)
            return 0;

        const float y0 = points.getReference (0).y;

        if (withStartAndEnd)
        {
            path.startNewSubPath (0.0f, 1.0f - juce::jmax (startValue.load(), 0.0f));
            path.lineTo (0.0f, 1.0f - y0);
        }
        else
        {
            path.startNewSubPath (0.0f, 1.0f - y0);
        }

        for (int i = 1; i < numPoints; ++i)
        {
            const auto& prev = points.getReference (i - 1);
            const auto& p = points.getReference (i);
            const float c = p.curve;

            if (c == 0.5f)
            {
                path.lineTo (p.x, 1.0f - p.y);
            }
            else
            {
                const float controlX = p.x * (1.0f - c) + prev.x * c;
                const float controlY = (1.0f - prev.y) * (1.0f - c) + (1.0f - p.y) * c;
                path.quadraticTo (controlX, controlY, p.x, 1.0f - p.y);
            }
        }
    }

    if (withStartAndEnd)
        path.lineTo (1.0f, 1.0f - juce::jmax (endValue.load(), 0.0f));

    if (closePath && ! path.isEmpty())
    {
        // Closes the sub-path unless it is closed already.
        juce::Path::Iterator it (path);
        auto lastElement = juce::Path::Iterator::startNewSubPath;

        while (it.next())
            lastElement = it.elementType;

        if (lastElement != juce::Path::Iterator::closePath)
            path.closeSubPath();
    }

    return numPoints;
}

void Table::fillValues (float* destination, int count) const
{
    const_cast<Table*> (this)->applyDeferredEdits();

    {
        const SpinReadWriteLock::ScopedRead sl (dataLock);
        fillValuesLocked (destination, count);
    }

    const_cast<Table*> (this)->applyDeferredEdits();
}

void Table::fillValuesLocked (float* destination, int count) const noexcept
{
    if (count <= 0)
        return;

    if (points.isEmpty())
    {
        std::fill (destination, destination + count, 0.0f);
        return;
    }

    CurveSegments it (points.begin(), points.size());
    bool hasSegment = it.next();

    for (int i = 0; i < count; ++i)
    {
        const float x = count > 1 ? (float) i / (float) (count - 1) : 0.0f;

        while (hasSegment && ! (it.x1 <= x && x < juce::jmax (it.x1, it.x2)))
            hasSegment = it.next();

        if (hasSegment)
        {
            const juce::Line<float> segment (it.x1, it.y1, it.x2, it.y2);
            const juce::Line<float> vertical (x, -0.1f, x, 1.1f);
            juce::Point<float> hit;

            segment.intersects (vertical, hit);
            destination[i] = 1.0f - hit.y;
        }
        else
        {
            // Past the last segment: its end.
            destination[i] = 1.0f - it.y1;
        }
    }
}

//==============================================================================
SampleLookupTable::SampleLookupTable()
{
    keepDefaultCurveValues();
    refreshLookupTable();
}

SampleLookupTable::~SampleLookupTable()
{
    masterReference.clear();
}

float SampleLookupTable::getValueAt (double position, juce::NotificationType n)
{
    if (n != juce::dontSendNotification)
    {
        // Any double may arrive (a script's position): the display gets a
        // finite float, the start for a position that is no number.
        getUpdater().sendMessage (EventType::DisplayIndex, (double) ValueTreeReader::clampToFloat (position, 0.0f), n, false);
    }

    const double p = position * (double) LookupSize;

    if (p >= (double) (LookupSize - 1))
        return relaxed::load (values[LookupSize - 1]);

    if (! (p > 0.0))
        return relaxed::load (values[0]);

    const int i = (int) p;
    const float f = (float) p - (float) i;

    return (1.0f - f) * relaxed::load (values[i]) + f * relaxed::load (values[i + 1]);
}

} // namespace vantor
