/*
 * Looks up words, value lists and inherited names in the shared keyword tables, then checks how
 * long those tables live. Access goes through a Ptr, which needs no argument: constructing one is
 * enough to hold the tables, and the last one to go releases them. The live count belongs to the
 * whole process, so the second test needs every earlier holder to be gone when it starts.
 */
#include "dialogs/css/parser/KeywordDataBase.h"

#include <gtest/gtest.h>

namespace vantor::simple_css
{
namespace
{

TEST (KeywordDataBase, AnswersKindsListsAndNames)
{
    KeywordDataBase::Ptr db;

    // The last row shows that case matters: "button" is a type, "Button" is unknown.
    const std::vector<std::pair<const char*, KeywordType>> kinds {
        { "hover", KeywordType::PseudoClass }, { "calc", KeywordType::Expression },
        { "button", KeywordType::Type },       { "foo", KeywordType::Undefined },
        { "width", KeywordType::Property },    { "@import", KeywordType::AtRule },
        { "Button", KeywordType::Undefined },
    };

    for (auto& [word, kind] : kinds)
        EXPECT_EQ (db->getKeywordType (word), kind) << word;

    EXPECT_EQ (db->getValueKeywords ("transform").joinIntoString (" "),
               "none matrix translate translateX translateY translateZ scale scaleX scaleY scaleZ rotate rotateX "
               "rotateY rotateZ skew skewX skewY");
    EXPECT_EQ (db->getValueKeywords ("justify-content").joinIntoString (" "),
               "flex-start flex-end center space-between space-around");
    EXPECT_TRUE (db->getValueKeywords ("font-style").isEmpty()) << "not a listed property";
    EXPECT_TRUE (db->getValueKeywords ("width").isEmpty());
    EXPECT_EQ (db->getValueKeywords ("font-weight")[4], "bold") << "the layout counts positions";

    // The name function takes a plain int, so numbers on both sides of the range are tried; they
    // give an empty name.
    EXPECT_EQ (getKeywordTypeName (1), "property");
    EXPECT_EQ (getKeywordTypeName (2), "pseudo-class");
    EXPECT_EQ (getKeywordTypeName (8), "");
    EXPECT_EQ (getKeywordTypeName (-1), "");

    EXPECT_EQ (db->getKeywords (KeywordType::Type).size(), 19);
    EXPECT_EQ (db->getKeywords (KeywordType::Property).size(), 68);
    // Indexes 0 and 67 are the two ends of the 68 names. A property added to the tables changes
    // the size above and may move these.
    EXPECT_EQ (db->getKeywords (KeywordType::Property)[0], "::selection");
    EXPECT_EQ (db->getKeywords (KeywordType::Property)[67], "width");
    EXPECT_TRUE (db->getKeywords (KeywordType::Keywords).isEmpty());
    EXPECT_TRUE (db->getKeywords (KeywordType::Undefined).isEmpty());
    EXPECT_EQ (db->getInheritedNames().size(), 12);
    EXPECT_TRUE (db->isInherited ("font-size"));
    EXPECT_FALSE (db->isInherited ("width"));
}

TEST (KeywordDataBase, HoldersShareOneInstanceUntilTheLastGoes)
{
    // An assertion that stops the test, since a holder left over from elsewhere would shift each
    // count below.
    ASSERT_EQ (KeywordDataBase::getNumLiveInstances(), 0) << "no holder outlived its test";

    const KeywordDataBase* first = nullptr;

    {
        // Two separately constructed holders must lead to the same object, with a count of 1 and
        // not 2. The inner block ends both lives, after which the count has to be 0.
        KeywordDataBase::Ptr a;
        KeywordDataBase::Ptr b;
        EXPECT_EQ (&a.get(), &b.get());
        EXPECT_EQ (KeywordDataBase::getNumLiveInstances(), 1);
        first = &a.get();
    }

    EXPECT_EQ (KeywordDataBase::getNumLiveInstances(), 0);

    KeywordDataBase::Ptr again;
    EXPECT_EQ (KeywordDataBase::getNumLiveInstances(), 1);
    EXPECT_EQ (again->getKeywordType ("div"), KeywordType::Type) << "a new instance is built whole";
    (void) first;
}

} // namespace
} // namespace vantor::simple_css
