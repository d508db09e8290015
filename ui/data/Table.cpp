#include "ui/data/Table.h"
#include "core/compression/ValueTreeReader.h"
#include "ui/data/RelaxedFloat.h"

#include <algorithm>
#include <cmath>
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
// flattening its path costs more than copying them). At most a few sizes
// are kept; others are computed each time (null).
struct DefaultCurveValues
{
    static constexpr int maxSizes = 8;

    const float* find (int n) noexcept
    {
        const std::lock_guard<std::mutex> sl (lock);

        for (const auto& e : entries)
            if (e.first == n)
                return e.second.get();

        return nullptr;
    }

    // The first values computed for a size are kept (the same for all).
    const float* add (int n, const float* values)
    {
        const std::lock_guard<std::mutex> sl (lock);

        for (const auto& e : entries)
            if (e.first == n)
                return e.second.get();

        if (entries.size() >= (size_t) maxSizes)
            return nullptr;

        auto copy = std::make_unique<float[]> ((size_t) n);
        std::copy (values, values + n, copy.get());
        entries.emplace_back (n, std::move (copy));
        return entries.back().second.get();
    }

    std::mutex lock;
    std::vector<std::pair<int, std::unique_ptr<float[]>>> entries;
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
    xConverter = toPercentText;
    yConverter = toPercentText;
}

Table::~Table()
{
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

    auto decoded = decodePoints (mb);

    {
        const SpinReadWriteLock::ScopedWrite sl (dataLock);
        points.swapWith (decoded);
    }

    if (! isRefreshDelayed())
    {
        refreshLookupTable();
        postContentChange (-1, juce::sendNotificationAsync);
    }
}

void Table::refreshLookupTable()
{
    const int n = getLookupSize();

    if (n <= 0)
        return;

    juce::HeapBlock<float> values ((size_t) n, true);

    // Sort, fill and copy form one write scope (the fill's read scope passes
    // for the writer): two refreshes on different threads never interleave,
    // so the values always end up showing the latest points. Readers of the
    // values take no lock and are not held up.
    const SpinReadWriteLock::ScopedWrite sl (dataLock);

    if (points.size() >= 2)
        std::sort (points.begin(), points.end(), [] (const CurvePoint& a, const CurvePoint& b) { return sortKey (a) < sortKey (b); });

    if (hasDefaultPoints (points))
    {
        if (auto* d = defaultCurveValues().find (n))
        {
            relaxed::copy (getLookupWritePointer(), d, n);
            return;
        }

        fillValues (values.get(), n);
        defaultCurveValues().add (n, values.get());
    }
    else
    {
        fillValues (values.get(), n);
    }

    relaxed::copy (getLookupWritePointer(), values.get(), n);
}

void Table::addTablePoint (float x, float y, float curve)
{
    int newIndex;

    {
        const SpinReadWriteLock::ScopedWrite sl (dataLock);
        points.add ({ x, y, curve });
        newIndex = points.size() - 1;
    }

    if (! isRefreshDelayed())
    {
        postContentChange (newIndex, juce::sendNotificationAsync);
        refreshLookupTable();
    }
}

void Table::setTablePoint (int index, float x, float y, float curve)
{
    {
        const SpinReadWriteLock::ScopedWrite sl (dataLock);

        if (juce::isPositiveAndBelow (index, points.size()))
        {
            auto& p = points.getReference (index);

            if (index != 0 && index != points.size() - 1)
                p.x = clamp01 (x);

            p.y = clamp01 (y);
            p.curve = clamp01 (curve);
        }
    }

    if (! isRefreshDelayed())
    {
        refreshLookupTable();
        postContentChange (index, juce::sendNotificationSync);
    }
}

void Table::reset()
{
    {
        const SpinReadWriteLock::ScopedWrite sl (dataLock);
        points = defaultPoints();
    }

    if (! isRefreshDelayed())
    {
        postContentChange (-1, juce::sendNotificationAsync);
        refreshLookupTable();
    }
}

void Table::setPoints (const juce::Array<CurvePoint>& newPoints, int count, bool refreshLookup)
{
    if (count < 0 || count > newPoints.size())
        count = newPoints.size();

    juce::Array<CurvePoint> copy (newPoints.begin(), count);

    {
        const SpinReadWriteLock::ScopedWrite sl (dataLock);
        points.swapWith (copy);
    }

    if (refreshLookup)
        refreshLookupTable();

    postContentChange (-1, juce::sendNotificationSync);
}

juce::Array<Table::CurvePoint> Table::getPointsCopy() const
{
    const SpinReadWriteLock::ScopedRead sl (dataLock);
    return points;
}

int Table::getNumPoints() const
{
    const SpinReadWriteLock::ScopedRead sl (dataLock);
    return points.size();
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
    buildPath (path, closePath, withStartAndEnd);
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
    if (count <= 0)
        return;

    juce::Path path;

    if (buildPath (path, false, false) == 0)
    {
        std::fill (destination, destination + count, 0.0f);
        return;
    }

    juce::PathFlatteningIterator it (path, juce::AffineTransform(), 0.001f);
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
