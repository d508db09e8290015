/*
 * Checks the factory that turns a data type into a complex data object: which class and name each
 * type gives, and which types give no object. A second test looks at the state of fresh objects
 * through their text export and import.
 */
#include "ui/data/ExternalData.h"
#include "ui/data/FilterDataObject.h"
#include "ui/data/MultiChannelAudioBuffer.h"
#include "ui/data/SimpleRingBuffer.h"
#include "ui/data/SliderPackData.h"
#include "ui/data/Table.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantor
{
namespace
{

using ostrin::ExternalData;
using DataType = ExternalData::DataType;

TEST (ExternalData, FactoryCreatesEachKindAndNamesIt)
{
    struct Case
    {
        // A plain int, so that the table can also hold numbers such as 7 and -1 that must give no
        // object.
        int type;
        const char* name;
        // Null means that the factory must return no object. Type 6 shows that a name alone
        // doesn't imply one.
        std::function<bool (ComplexDataUIBase*)> isRightClass;
    };

    const std::vector<Case> cases {
        { 0, "Table", [] (auto* o) { return dynamic_cast<SampleLookupTable*> (o) != nullptr; } },
        { 1, "SliderPack", [] (auto* o) { return dynamic_cast<SliderPackData*> (o) != nullptr; } },
        { 2, "AudioFile", [] (auto* o) { return dynamic_cast<MultiChannelAudioBuffer*> (o) != nullptr; } },
        { 3, "Filter", [] (auto* o) { return dynamic_cast<FilterDataObject*> (o) != nullptr; } },
        { 4, "DisplayBuffer", [] (auto* o) { return dynamic_cast<SimpleRingBuffer*> (o) != nullptr; } },
        { 5, "", nullptr },
        { 6, "ConstantLookup", nullptr },
        { 7, "", nullptr },
        { -1, "", nullptr },
    };

    for (const auto& c : cases)
    {
        const auto object = ExternalData::create ((DataType) c.type);
        EXPECT_EQ (ExternalData::getDataTypeName ((DataType) c.type), c.name) << c.type;

        if (c.isRightClass == nullptr)
            EXPECT_EQ (object, nullptr) << c.type;
        else
            EXPECT_TRUE (object != nullptr && c.isRightClass (object.get())) << c.type;
    }
}

TEST (ExternalData, NewObjectsAreInTheirDefaultState)
{
    auto audioFile = ExternalData::create (DataType::AudioFile);
    EXPECT_EQ (audioFile->exportAsString(), "");

    // Without a data provider a reference is stored but not loaded.
    EXPECT_FALSE (audioFile->restoreFromString ("{PROJECT_FOLDER}kick.wav"));
    EXPECT_EQ (audioFile->exportAsString(), "{PROJECT_FOLDER}kick.wav");
    EXPECT_FALSE (audioFile->restoreFromString ("{PROJECT_FOLDER}kick.wav"));

    auto ring = ExternalData::create (DataType::DisplayBuffer);
    // The ring buffer accepts the text but keeps nothing of it, so its export stays empty.
    EXPECT_TRUE (ring->fromBase64String ("anything"));
    EXPECT_EQ (ring->toBase64String(), "");

    EXPECT_EQ (ExternalData::create (DataType::Table)->toBase64String(), "");
    // The temporary pointer owns the object until the full expression ends, long enough for the
    // raw pointer from the cast to be used.
    EXPECT_EQ (dynamic_cast<FilterDataObject*> (ExternalData::create (DataType::Filter).get())->getNumCoefficients(), 0);
}

} // namespace
} // namespace vantor
