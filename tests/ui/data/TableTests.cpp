#include "ui/data/Table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <limits>
#include <vector>

namespace vantor
{
namespace
{

using Point = Table::CurvePoint;

juce::Array<Point> pointsOf (std::initializer_list<Point> list)
{
    juce::Array<Point> a;

    for (auto& p : list)
        a.add (p);

    return a;
}

struct Recorder : public Table::Listener
{
    void displayedIndexChanged (float i) override { positions.push_back (i); }
    void pointsChanged (int i) override { changes.push_back (i); }

    std::vector<float> positions;
    std::vector<int> changes;
};

// A table with a listener and a pooled updater ticked by hand.
struct TableFixture : public ::testing::Test
{
    void SetUp() override
    {
        table->setGlobalUIUpdater (&pooled);
        table->addTableListener (&recorder);
    }

    void tick() { pooled.timerCallback(); }

    PooledUIUpdater pooled;
    SampleLookupTable::Ptr table = new SampleLookupTable();
    Recorder recorder;
};

using TableLookup = TableFixture;
using TableEditing = TableFixture;
using TableText = TableFixture;

TEST_F (TableLookup, NewTableIsTheStraightRamp)
{
    const float* values = table->getLookupReadPointer();

    for (int i = 0; i < SampleLookupTable::LookupSize; ++i)
        ASSERT_NEAR (values[i], (float) i / 511.0f, 1e-6f) << i;

    EXPECT_NEAR (table->getValueAt (0.5), 256.0f / 511.0f, 1e-6f); // about 0.50098
    EXPECT_EQ (table->getValueAt (0.999), values[511]);
    EXPECT_EQ (table->getValueAt (1.0), 1.0f);
    EXPECT_EQ (table->getValueAt (-0.25), values[0]);
    EXPECT_EQ (table->getValueAt (std::nan ("")), values[0]);
}

TEST_F (TableLookup, LookupWithNotificationPostsThePosition)
{
    table->getValueAt (0.25, juce::sendNotificationAsync);
    table->getValueAt (0.75, juce::sendNotificationAsync);
    EXPECT_TRUE (recorder.positions.empty());

    tick();
    EXPECT_EQ (recorder.positions, std::vector<float> { 0.75f });

    table->getValueAt (0.5);
    tick();
    EXPECT_EQ (recorder.positions.size(), 1u); // dontSendNotification posts nothing
}

TEST_F (TableLookup, PositionsBeyondAFloatArePostedClamped)
{
    // Any double may be looked up (a script's position): the display gets a
    // finite float, and a position that is no number shows as the start,
    // where the lookup reads it.
    const struct
    {
        double position;
        float posted;
    } cases[] = { { 1.0e300, std::numeric_limits<float>::max() },
                  { -1.0e300, -std::numeric_limits<float>::max() },
                  { std::numeric_limits<double>::quiet_NaN(), 0.0f } };

    for (const auto& c : cases)
    {
        recorder.positions.clear();
        table->getValueAt (c.position, juce::sendNotificationAsync);
        tick();

        ASSERT_EQ (recorder.positions.size(), 1u) << c.position;
        EXPECT_EQ (recorder.positions[0], c.posted) << c.position;
        EXPECT_EQ (table->getUpdater().getLastDisplayIndex(), c.posted) << c.position;
    }
}

TEST (TableFill, CurveShapesTheMiddleValue)
{
    struct Case
    {
        float curve;
        float middle;
    };

    for (auto c : { Case { 0.5f, 0.5f }, Case { 0.0f, 0.0858f }, Case { 1.0f, 0.9142f } })
    {
        SampleLookupTable t;
        t.setPoints (pointsOf ({ { 0.0f, 0.0f, 0.5f }, { 1.0f, 1.0f, c.curve } }));

        float values[3];
        t.fillValues (values, 3);

        EXPECT_NEAR (values[0], 0.0f, 1e-6f) << c.curve;
        EXPECT_NEAR (values[1], c.middle, 2e-3f) << c.curve;
        EXPECT_NEAR (values[2], 1.0f, 1e-6f) << c.curve;
    }
}

// A table of any lookup size over storage of its own.
template <int size>
struct SizedTable : public Table
{
    SizedTable() { refreshLookupTable(); }

    int getLookupSize() const override { return size; }
    float* getLookupWritePointer() override { return values; }
    const float* getLookupReadPointer() const override { return values; }

    float values[size] {};
};

// The default curve's values are kept per lookup size for the process: every
// size shows its own ramp, a table brought back to the default curve (reset
// or given the default points) shows what a new one does, and a curve that
// only differs from the default in one point's bend is filled for itself.
TEST (TableFill, TheDefaultCurveOfEachSizeIsItsOwnRamp)
{
    SampleLookupTable large;
    SizedTable<7> small;
    SizedTable<64> middle;

    const auto expectRamp = [] (const float* values, int n, const char* what)
    {
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (values[i], (float) i / (float) (n - 1), 1e-6f) << what << " " << n << " " << i;
    };

    expectRamp (large.getLookupReadPointer(), SampleLookupTable::LookupSize, "new");
    expectRamp (small.values, 7, "new");
    expectRamp (middle.values, 64, "new");

    for (int round = 0; round < 2; ++round)
    {
        middle.setPoints (pointsOf ({ { 0.0f, 0.0f, 0.5f }, { 1.0f, 1.0f, 0.9f } }));
        float filled[64];
        middle.fillValues (filled, 64);

        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (middle.values[i], filled[i]) << round << " " << i;

        EXPECT_GT (middle.values[32], 0.6f) << round;

        if (round == 0)
            middle.reset();
        else
            middle.setPoints (pointsOf ({ { 0.0f, 0.0f, 0.5f }, { 1.0f, 1.0f, 0.5f } }));

        expectRamp (middle.values, 64, round == 0 ? "reset" : "default points");
    }

    SizedTable<7> another;
    expectRamp (another.values, 7, "second of its size");
}

TEST (TableFill, OddPointListsStayInsideTheirPoints)
{
    SampleLookupTable t;
    float values[5];

    // One point: its value everywhere.
    t.setPoints (pointsOf ({ { 0.5f, 0.25f, 0.5f } }));
    t.fillValues (values, 5);

    for (auto v : values)
        EXPECT_FLOAT_EQ (v, 0.25f);

    // A first point at 0.3 is used as if it stood at 0.
    t.setPoints (pointsOf ({ { 0.3f, 0.0f, 0.5f }, { 1.0f, 1.0f, 0.5f } }));
    t.fillValues (values, 5);
    EXPECT_NEAR (values[2], 0.5f, 1e-5f);

    // No points: zero everywhere, and the path is just the unit square.
    t.setPoints ({});
    EXPECT_EQ (t.getNumPoints(), 0);
    t.fillValues (values, 5);

    for (auto v : values)
        EXPECT_EQ (v, 0.0f);

    EXPECT_EQ (t.getValueAt (0.5), 0.0f);

    juce::Path p;
    t.createCurvePath (p, true, true);
    EXPECT_EQ (p.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 1.0f, 1.0f));
}

TEST (TableFill, PathWithStartAndEndDrawsThem)
{
    SampleLookupTable t;
    t.setPoints (pointsOf ({ { 0.0f, 0.5f, 0.5f }, { 1.0f, 0.5f, 0.5f } }));
    t.setStartAndEndValues (0.25f, -1.0f);

    juce::Path p;
    t.createCurvePath (p, true, true);

    EXPECT_EQ (p.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_TRUE (p.contains (0.5f, 0.75f)); // under the curve (y downwards)
    EXPECT_FALSE (p.contains (0.5f, 0.25f));
}

// The fill as the curve's path walked by JUCE's flattening iterator gives
// it (tolerance 0.001): the table's own walk of the curve must hand out the
// same segments, value for value.
std::vector<float> valuesThroughThePath (const Table& t, int count)
{
    std::vector<float> out ((size_t) count, 0.0f);
    juce::Path path;
    t.createCurvePath (path, false, false);

    if (t.getNumPoints() == 0)
        return out;

    juce::PathFlatteningIterator it (path, juce::AffineTransform(), 0.001f);
    bool hasSegment = it.next();

    for (int i = 0; i < count; ++i)
    {
        const float x = count > 1 ? (float) i / (float) (count - 1) : 0.0f;

        while (hasSegment && ! (it.x1 <= x && x < juce::jmax (it.x1, it.x2)))
            hasSegment = it.next();

        if (hasSegment)
        {
            juce::Point<float> hit;
            juce::Line<float> (it.x1, it.y1, it.x2, it.y2).intersects (juce::Line<float> (x, -0.1f, x, 1.1f), hit);
            out[(size_t) i] = 1.0f - hit.y;
        }
        else
        {
            out[(size_t) i] = 1.0f - it.y1;
        }
    }

    return out;
}

TEST (TableFill, TheFillIsTheFlattenedCurvePath)
{
    const std::vector<juce::Array<Point>> cases {
        pointsOf ({ { 0.0f, 0.0f, 0.5f }, { 1.0f, 1.0f, 0.0f } }),
        pointsOf ({ { 0.0f, 0.0f, 0.5f }, { 1.0f, 1.0f, 1.0f } }),
        pointsOf ({ { 0.0f, 1.0f, 0.5f }, { 0.3f, 0.1f, 0.2f }, { 0.3f, 0.9f, 0.5f }, { 0.7f, 0.2f, 0.93f }, { 1.0f, 0.6f, 0.01f } }),
        pointsOf ({ { 0.2f, 0.4f, 0.5f }, { 0.21f, 0.41f, 0.7f }, { 1.0f, 0.0f, 0.3f } }),
        pointsOf ({ { 0.5f, 0.25f, 0.9f } }),
    };

    for (size_t c = 0; c < cases.size(); ++c)
    {
        SampleLookupTable t;
        t.setPoints (cases[c]);

        for (const int count : { 3, 512, 1000 })
        {
            std::vector<float> values ((size_t) count);
            t.fillValues (values.data(), count);
            EXPECT_EQ (values, valuesThroughThePath (t, count)) << "case " << c << ", " << count << " values";
        }

        std::vector<float> lookup (t.getLookupReadPointer(), t.getLookupReadPointer() + SampleLookupTable::LookupSize);
        EXPECT_EQ (lookup, valuesThroughThePath (t, SampleLookupTable::LookupSize)) << "case " << c << ": the refreshed values";
    }
}

// The point edits of the audio thread: with the data lock free they apply
// at once and leave an asynchronous event only; while another scope holds
// the lock they wait in the queue, in their order, and apply with one
// refresh and one event as that scope lets the lock go; a full queue drops
// what comes beyond it.
TEST_F (TableEditing, AudioThreadEditsApplyAtOnceOrWaitForTheLocksHolder)
{
    const auto audio = Table::EditThread::audio;

    table->addTablePoint (0.5f, 0.25f, 0.5f, audio);
    table->setTablePoint (1, 0.5f, 0.25f, 0.5f, audio);
    EXPECT_EQ (table->getNumPoints(), 3);
    EXPECT_NEAR (table->getValueAt (0.5), 0.25f, 0.01f);
    EXPECT_TRUE (recorder.changes.empty()) << "nothing is delivered on the audio thread";
    tick();
    EXPECT_EQ (recorder.changes, std::vector<int> { 1 });
    recorder.changes.clear();

    {
        // A reader elsewhere (an editor drawing the curve).
        const SpinReadWriteLock::ScopedRead reading (table->getDataLock());
        table->reset (audio);
        table->addTablePoint (0.5f, 0.75f, 0.5f, audio);
        EXPECT_EQ (table->getNumDeferredEdits(), 2);
    }

    EXPECT_EQ (table->getNumDeferredEdits(), 0) << "the waiting edits apply as the outside scope lets the lock go";
    EXPECT_NEAR (table->getValueAt (0.5), 0.75f, 0.01f) << "the new curve, with no other call of the table";
    EXPECT_EQ (table->getNumPoints(), 3) << "the reset and the point, in their order";
    EXPECT_EQ (table->getPointsCopy()[1].y, 0.75f);
    EXPECT_NEAR (table->getValueAt (0.5), 0.75f, 0.01f);
    tick();
    EXPECT_EQ (recorder.changes, std::vector<int> { -1 });

    {
        const SpinReadWriteLock::ScopedRead reading (table->getDataLock());

        for (int i = 0; i < Table::MaxDeferredEdits + 5; ++i)
            EXPECT_EQ (table->setTablePoint (1, 0.5f, (float) i / 100.0f, 0.5f, audio), i < Table::MaxDeferredEdits) << "edit " << i << ": a dropped one says so";

        EXPECT_FALSE (table->reset (audio));
        EXPECT_FALSE (table->addTablePoint (0.5f, 0.5f, 0.5f, audio));

        EXPECT_EQ (table->getNumDeferredEdits(), Table::MaxDeferredEdits);
    }

    table->refreshLookupTable();
    EXPECT_FLOAT_EQ (table->getPointsCopy()[1].y, (float) (Table::MaxDeferredEdits - 1) / 100.0f) << "the last queued edit";
}

// A table holds at most MaxPoints points (its reserved storage), from any
// thread.
TEST_F (TableEditing, AddedPointsStopAtTheLimit)
{
    for (int i = 0; i < Table::MaxPoints + 3; ++i)
        table->addTablePoint (0.5f, 0.5f, 0.5f, i % 2 == 0 ? Table::EditThread::audio : Table::EditThread::mayWait);

    EXPECT_EQ (table->getNumPoints(), Table::MaxPoints);
}

TEST_F (TableEditing, SetTablePointClampsAndAlwaysRefreshesAndPosts)
{
    struct Case
    {
        int index;
        float x, y, curve;
        Point expected0, expected1;
    };

    // Starting from (0, 0) - (1, 0.5), set without a refresh.
    const std::vector<Case> cases {
        // The first point keeps its x; y and curve are clamped.
        { 0, 0.3f, 2.0f, -1.0f, { 0.0f, 1.0f, 0.0f }, { 1.0f, 0.5f, 0.5f } },
        // The last point keeps its x as well.
        { 1, 0.5f, -3.0f, 7.0f, { 0.0f, 0.0f, 0.5f }, { 1.0f, 0.0f, 1.0f } },
        // Outside the list: nothing changes, but the table is refreshed.
        { 7, 0.5f, 0.5f, 0.5f, { 0.0f, 0.0f, 0.5f }, { 1.0f, 0.5f, 0.5f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        table->setPoints (pointsOf ({ { 0.0f, 0.0f, 0.5f }, { 1.0f, 0.5f, 0.5f } }), -1, false);
        ASSERT_EQ (table->getLookupReadPointer()[511], 1.0f); // stale on purpose
        recorder.changes.clear();

        table->setTablePoint (c.index, c.x, c.y, c.curve);

        const auto after = table->getPointsCopy();
        ASSERT_EQ (after.size(), 2);
        EXPECT_EQ (after[0].x, c.expected0.x);
        EXPECT_EQ (after[0].y, c.expected0.y);
        EXPECT_EQ (after[0].curve, c.expected0.curve);
        EXPECT_EQ (after[1].x, c.expected1.x);
        EXPECT_EQ (after[1].y, c.expected1.y);
        EXPECT_EQ (after[1].curve, c.expected1.curve);

        EXPECT_EQ (table->getLookupReadPointer()[0], c.expected0.y);
        EXPECT_EQ (table->getLookupReadPointer()[511], c.expected1.y);

        // Synchronous and forced: delivered at once, with the index.
        ASSERT_FALSE (recorder.changes.empty());
        EXPECT_EQ (recorder.changes.front(), c.index);

        table->reset(); // back to the ramp for the next case
    }
}

TEST_F (TableEditing, SetPointsWithoutRefreshStillPostsAtOnce)
{
    const auto before = table->getLookupReadPointer()[256];
    table->setPoints (pointsOf ({ { 0.0f, 1.0f, 0.5f }, { 1.0f, 0.0f, 0.5f } }), -1, false);

    EXPECT_EQ (table->getNumPoints(), 2);
    EXPECT_EQ (table->getLookupReadPointer()[256], before);
    EXPECT_EQ (recorder.changes, std::vector<int> { -1 });

    // A count within the array takes the first points only.
    table->setPoints (pointsOf ({ { 0.0f, 1.0f, 0.5f }, { 0.5f, 0.2f, 0.5f }, { 1.0f, 0.0f, 0.5f } }), 2, true);
    EXPECT_EQ (table->getNumPoints(), 2);
}

TEST_F (TableEditing, AddedPointsAreSortedByTheRefreshAndPostTheirIndex)
{
    table->addTablePoint (0.75f, 0.25f);
    table->addTablePoint (0.25f, 0.75f);

    const auto points = table->getPointsCopy();
    ASSERT_EQ (points.size(), 4);

    for (int i = 1; i < points.size(); ++i)
        EXPECT_LE (points[i - 1].x, points[i].x);

    EXPECT_TRUE (recorder.changes.empty());
    tick();
    EXPECT_EQ (recorder.changes, std::vector<int> { 3 }); // the latest index

    // Values are stored as given: no clamping outside setTablePoint.
    table->addTablePoint (0.5f, 3.0f, -2.0f);
    bool found = false;

    for (auto& p : table->getPointsCopy())
        found = found || (p.y == 3.0f && p.curve == -2.0f);

    EXPECT_TRUE (found);
}

TEST_F (TableEditing, PointWithoutANumberForItsPositionSortsLast)
{
    // Scripts may add any value; a position that is not a number must not
    // keep the other points from being sorted (nor break the sort).
    table->addTablePoint (std::numeric_limits<float>::quiet_NaN(), 0.5f);
    table->addTablePoint (0.5f, 0.0f);

    const auto points = table->getPointsCopy();
    ASSERT_EQ (points.size(), 4);
    EXPECT_EQ (points[0].x, 0.0f);
    EXPECT_EQ (points[1].x, 0.5f);
    EXPECT_EQ (points[2].x, 1.0f);
    EXPECT_TRUE (std::isnan (points[3].x));

    // The curve runs through (0.5, 0).
    EXPECT_NEAR (table->getValueAt (0.5), 0.0f, 0.01f);
    EXPECT_NEAR (table->getValueAt (0.25), 0.0f, 0.01f);
}

TEST_F (TableEditing, RefreshDelayGathersABatchIntoOneEventAndOneRefresh)
{
    {
        Table::ScopedRefreshDelay delay (*table);
        table->addTablePoint (0.5f, 1.0f);                // (0, 0), (1, 1), (0.5, 1): unsorted
        table->setTablePoint (1, 1.0f, 0.0f, 0.5f);       // (1, 1) becomes (1, 0)

        EXPECT_TRUE (table->isRefreshDelayed());
        EXPECT_NEAR (table->getValueAt (0.5), 0.5f, 1e-2f); // not refreshed yet
        EXPECT_TRUE (recorder.changes.empty());
    }

    EXPECT_FALSE (table->isRefreshDelayed());
    EXPECT_NEAR (table->getValueAt (0.5), 1.0f, 1e-2f);
    EXPECT_EQ (table->getValueAt (1.0), 0.0f);

    tick();
    EXPECT_EQ (recorder.changes, std::vector<int> { -1 });
}

TEST (TablePercentText, RoundsHalvesToEven)
{
    struct Case
    {
        float value;
        const char* text;
    };

    // Unclamped values (scripts store any number) stay within an int.
    for (auto c : { Case { 0.125f, "12%" }, Case { 0.375f, "38%" }, Case { 0.5f, "50%" }, Case { 1.0f, "100%" },
                    Case { 1.0e30f, "2147483647%" }, Case { -1.0e30f, "-2147483648%" },
                    Case { std::numeric_limits<float>::quiet_NaN(), "0%" } })
        EXPECT_EQ (Table::toPercentText (c.value), c.text) << c.value;

    SampleLookupTable t;
    EXPECT_EQ (t.getXText (0.25f), "25%");
    t.setYTextConverter ({});
    EXPECT_EQ (t.getYText (0.25f), "0.25");
}

TEST_F (TableText, DefaultTableExportsTheEmptyText)
{
    EXPECT_EQ (table->exportPointData(), "");

    table->setTablePoint (0, 0.0f, 0.0f, 0.1f); // the first curve is not looked at
    EXPECT_EQ (table->exportAsString(), "");

    table->setTablePoint (1, 1.0f, 1.0f, 0.4f);
    EXPECT_NE (table->exportPointData(), "");
}

TEST_F (TableText, PointsRoundTripTwelveBytesEach)
{
    const auto points = pointsOf ({ { 0.0f, 0.25f, 0.5f }, { 0.4f, 0.8f, 0.1f }, { 1.0f, 0.5f, 0.9f } });
    table->setPoints (points);

    const auto text = table->exportPointData();
    juce::MemoryBlock mb;
    ASSERT_TRUE (mb.fromBase64Encoding (text));
    EXPECT_EQ (mb.getSize(), 36u);
    EXPECT_TRUE (text.startsWith ("36."));

    SampleLookupTable copy;
    EXPECT_TRUE (copy.restoreFromString (text));

    const auto restored = copy.getPointsCopy();
    ASSERT_EQ (restored.size(), 3);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (restored[i].x, points[i].x);
        EXPECT_EQ (restored[i].y, points[i].y);
        EXPECT_EQ (restored[i].curve, points[i].curve);
    }

    EXPECT_EQ (copy.getValueAt (0.3), table->getValueAt (0.3));

    // The array form holds the same points.
    const auto array = Table::convertTextToArray (text);
    ASSERT_EQ (array.size(), 3);
    EXPECT_EQ ((float) array[1][1], 0.8f);
    EXPECT_EQ (Table::convertArrayToText (array), text);
}

TEST_F (TableText, RestoreOfEmptyOrUnreadableTexts)
{
    table->setPoints (pointsOf ({ { 0.0f, 1.0f, 0.5f }, { 1.0f, 0.0f, 0.5f } }));
    tick();
    recorder.changes.clear();

    // Texts that decode to no bytes (or not at all) change nothing and post
    // nothing; damaged byte counts never reserve memory.
    for (auto text : { "0.", "-1.abc", "4000000000.AAAA", "12x.AAAAAAAAAAAAAAAA", "no dot" })
    {
        table->restorePointData (text);
        EXPECT_EQ (table->getNumPoints(), 2) << text;
        EXPECT_EQ (table->getPointsCopy()[0].y, 1.0f) << text;
    }

    tick();
    EXPECT_TRUE (recorder.changes.empty());

    // Trailing bytes are ignored; non-finite values are read as 0.
    juce::MemoryOutputStream out;
    out.writeFloat (0.0f);
    out.writeFloat (std::numeric_limits<float>::quiet_NaN());
    out.writeFloat (0.5f);
    out.writeByte (7);
    table->restorePointData (out.getMemoryBlock().toBase64Encoding());

    ASSERT_EQ (table->getNumPoints(), 1);
    EXPECT_EQ (table->getPointsCopy()[0].y, 0.0f);
    EXPECT_EQ (table->getValueAt (0.5), 0.0f);

    tick();
    EXPECT_EQ (recorder.changes, std::vector<int> { -1 });

    // The empty text is the default table.
    table->restorePointData ("");
    EXPECT_EQ (table->exportPointData(), "");
}

TEST_F (TableText, RestoreOfLessThanOnePointOrAnEmptyListKeepsTheCurveReadable)
{
    table->setPoints (pointsOf ({ { 0.0f, 1.0f, 0.5f }, { 1.0f, 0.0f, 0.5f } }));
    tick();
    recorder.changes.clear();

    // 1 to 11 bytes hold no whole point: nothing changes, nothing is posted.
    for (int numBytes = 1; numBytes < 12; ++numBytes)
    {
        juce::MemoryBlock bytes ((size_t) numBytes, true);
        table->restorePointData (bytes.toBase64Encoding());
        EXPECT_EQ (table->getNumPoints(), 2) << numBytes;
        EXPECT_EQ (table->getValueAt (0.0), 1.0f) << numBytes;
    }

    tick();
    EXPECT_TRUE (recorder.changes.empty());

    // An empty point list gives an all-zero lookup and an empty path.
    table->setPoints ({});
    EXPECT_EQ (table->getNumPoints(), 0);

    for (int i = 0; i < SampleLookupTable::LookupSize; ++i)
        ASSERT_EQ (table->getLookupReadPointer()[i], 0.0f) << i;

    // The path of no points reads none of them (the sanitizer builds check).
    juce::Path path;
    table->createCurvePath (path, true, true);
    EXPECT_EQ (table->getValueAt (0.7), 0.0f);
}

TEST (TableArrayText, ConversionSkipsWhatIsNoPoint)
{
    EXPECT_TRUE (Table::convertTextToArray ("0.").isVoid());
    EXPECT_EQ (Table::convertArrayToText (juce::var()), juce::MemoryBlock().toBase64Encoding());

    juce::Array<juce::var> list { juce::Array<juce::var> { 0.5, 0.25 }, "not a point", juce::Array<juce::var> { 1, 1, 0.5 } };
    const auto array = Table::convertTextToArray (Table::convertArrayToText (list));

    ASSERT_EQ (array.size(), 2);
    EXPECT_EQ ((float) array[0][2], 0.0f); // a missing number reads as 0
    EXPECT_EQ ((float) array[1][0], 1.0f);

    // Numbers from scripts beyond float: its largest value; NaN: 0.
    const juce::Array<juce::var> wild { juce::Array<juce::var> { 1e300, -1e300, std::numeric_limits<double>::quiet_NaN() } };
    const auto clamped = Table::convertTextToArray (Table::convertArrayToText (wild));
    ASSERT_EQ (clamped.size(), 1);
    EXPECT_EQ ((float) clamped[0][0], std::numeric_limits<float>::max());
    EXPECT_EQ ((float) clamped[0][1], -std::numeric_limits<float>::max());
    EXPECT_EQ ((float) clamped[0][2], 0.0f);
}

} // namespace
} // namespace vantor

namespace vantor
{
namespace
{
juce::String textOfPoints (int numPoints)
{
    juce::MemoryOutputStream out;

    for (int i = 0; i < numPoints; ++i)
    {
        out.writeFloat ((float) i / (float) juce::jmax (1, numPoints - 1));
        out.writeFloat ((float) ((i * 7) % 11) / 10.0f);
        out.writeFloat (0.25f + (float) (i % 3) / 4.0f);
    }

    return out.getMemoryBlock().toBase64Encoding();
}

bool samePoints (const juce::Array<Table::CurvePoint>& a, const juce::Array<Table::CurvePoint>& b)
{
    if (a.size() != b.size())
        return false;

    for (int i = 0; i < a.size(); ++i)
        if (std::memcmp (&a.getReference (i), &b.getReference (i), sizeof (Table::CurvePoint)) != 0)
            return false;

    return true;
}
} // namespace

// A restore on the audio thread decodes the text into the table's stage
// without a heap call: every text gives the points (or the refusal) of the
// restore of the other threads, with the lock free or held elsewhere (the
// restore then waits and applies as the scope ends).
TEST (TableAudioThreadRestore, GivesThePointsOfTheOtherThreadsRestoreForEveryText)
{
    juce::MemoryOutputStream odd;
    odd.writeFloat (0.0f);
    odd.writeFloat (std::numeric_limits<float>::quiet_NaN());
    odd.writeFloat (std::numeric_limits<float>::infinity());
    odd.writeFloat (1.0f);
    odd.writeFloat (-3.0f);
    odd.writeFloat (0.5f);
    odd.writeByte (7);

    const juce::String texts[] = { textOfPoints (3), textOfPoints (1), textOfPoints (Table::MaxPoints),
                                   textOfPoints (Table::MaxPoints + 1), odd.getMemoryBlock().toBase64Encoding(),
                                   "11.AAAAAAAAAAAAAAAA", "24.AAAAAAAAAAA", "0.", "-1.abc", "4000000000.AAAA",
                                   "12x.AAAAAAAAAAAAAAAA", "no dot", "12.AAAA/AAAAAAAAAA", "" };

    for (const auto& text : texts)
    {
        for (const bool lockHeldElsewhere : { false, true })
        {
            SampleLookupTable::Ptr expected = new SampleLookupTable(), restored = new SampleLookupTable();
            expected->setPoints (pointsOf ({ { 0.0f, 1.0f, 0.5f }, { 0.5f, 0.5f, 0.5f }, { 1.0f, 0.0f, 0.5f } }));
            restored->setPoints (expected->getPointsCopy());
            expected->restorePointData (text);

            {
                std::unique_ptr<SpinReadWriteLock::ScopedRead> reading;

                if (lockHeldElsewhere)
                    reading = std::make_unique<SpinReadWriteLock::ScopedRead> (restored->getDataLock());

                EXPECT_TRUE (restored->restorePointData (text, Table::EditThread::audio)) << text;
            }

            EXPECT_EQ (restored->getNumDeferredEdits(), 0) << text;
            EXPECT_TRUE (samePoints (restored->getPointsCopy(), expected->getPointsCopy()))
                << text.substring (0, 40) << (lockHeldElsewhere ? " (lock held elsewhere)" : "") << ": " << restored->getNumPoints() << " points, not "
                << expected->getNumPoints();
            EXPECT_EQ (restored->getValueAt (0.3), expected->getValueAt (0.3)) << text.substring (0, 40);
        }
    }
}

// Whole-list replacements of the audio thread while the lock is held
// elsewhere wait in the queue among the point edits, in their order; a
// second audio thread's replacement finds the stage taken and is dropped
// (said by false), as is one that finds the queue full.
TEST (TableAudioThreadRestore, ReplacementsWaitInTheirOrderAmongThePointEdits)
{
    const auto audio = Table::EditThread::audio;
    SampleLookupTable::Ptr table = new SampleLookupTable();

    {
        const SpinReadWriteLock::ScopedRead reading (table->getDataLock());
        EXPECT_TRUE (table->addTablePoint (0.5f, 0.9f, 0.5f, audio));
        EXPECT_TRUE (table->restorePointData (textOfPoints (3), audio));
        EXPECT_TRUE (table->addTablePoint (0.25f, 0.75f, 0.5f, audio));
        EXPECT_TRUE (table->restorePointData (textOfPoints (4), audio));
        EXPECT_TRUE (table->setTablePoint (1, 0.3f, 0.125f, 0.5f, audio));
        EXPECT_EQ (table->getNumDeferredEdits(), 5);
    }

    EXPECT_EQ (table->getNumDeferredEdits(), 0);
    SampleLookupTable::Ptr expected = new SampleLookupTable();
    expected->restorePointData (textOfPoints (4));
    expected->setTablePoint (1, 0.3f, 0.125f, 0.5f);
    EXPECT_TRUE (samePoints (table->getPointsCopy(), expected->getPointsCopy())) << "the last list, then the edit after it";
    EXPECT_EQ (table->getValueAt (0.3), expected->getValueAt (0.3));

    {
        const SpinReadWriteLock::ScopedRead reading (table->getDataLock());

        for (int i = 0; i < Table::MaxDeferredEdits; ++i)
            ASSERT_TRUE (table->addTablePoint (0.5f, 0.5f, 0.5f, audio));

        EXPECT_FALSE (table->restorePointData (textOfPoints (2), audio)) << "a full queue drops the replacement";
    }

    EXPECT_EQ (table->getNumPoints(), 4 + Table::MaxDeferredEdits) << "the dropped list left nothing behind";
}

} // namespace vantor
