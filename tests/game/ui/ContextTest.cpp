/*
 * Checks how path texts lead to properties, commands and collections through type tables written
 * by hand. Three small contexts register fields, accessors and methods under chosen names and
 * visibilities, and the tests look them up either with a context's own FindProperty or with
 * BindingCore, which also follows dotted paths. A short name such as Score stands for a member
 * _privateScoreProperty, so the names in the tables decide what is found. The last test is
 * separate and covers reading vectors from text.
 */
#include "engine/base/Log.h"
#include "game/ui/BindingCore.h"
#include "game/ui/Utils.h"

#include <gtest/gtest.h>

using namespace UIBinding;
using engine::meta::Access;
using engine::meta::Args;
using engine::meta::TypeInfo;

namespace {

// The target at the end of dotted paths. It offers one property and one command, so both kinds of
// lookup can finish here.
struct Inner : Context {
    static const TypeInfo& StaticType();
    const TypeInfo& Type() const override { return StaticType(); }
    // Held by pointer, yet a lookup returns the property behind the pointer, which is why the
    // tests compare with get().
    std::unique_ptr<Property<int32_t>> _privateScoreProperty = std::make_unique<Property<int32_t>>(4);
    int pings = 0;
    void Ping() { ++pings; }
};

// Its members set up three lookup outcomes. LevelText meets an empty pointer and falls back to an
// accessor that works, Count meets a plain int and then an accessor that gives an int too, and On
// meets a property held by value.
struct Row : ItemContext {
    static const TypeInfo& StaticType();
    const TypeInfo& Type() const override { return StaticType(); }
    std::unique_ptr<Property<std::string>> _privateLevelTextProperty;  // not created yet
    std::unique_ptr<Property<std::string>> fallback = std::make_unique<Property<std::string>>("fallback");
    int _privateCountProperty = 3;                                     // not a property at all
    Property<bool> _privateOnProperty;
    Property<std::string>& LevelTextProperty() { return *fallback; }
    int CountProperty() const { return 1; }
};

// Holds one example of each member kind the lookups must tell apart. The members hidden and rows
// are not registered as fields, so a path reaches them just through Secret and RowCollection.
struct Outer : Context {
    static const TypeInfo& StaticType();
    const TypeInfo& Type() const override { return StaticType(); }
    Inner inner;
    Inner hidden;
    Inner* Nested() { return &inner; }
    Inner* Secret() { return &hidden; }
    Collection<Row> rows;
    Collection<Row>& RowCollection() { return rows; }
    int actions = 0, paramCalls = 0;
    Args lastArgs;
    void Go() { ++actions; }
    // True only after Go has run, so a test that expects true must call Go first.
    bool Ready() { return actions > 0; }
    void Take(const Args& a) {
        ++paramCalls;
        lastArgs = a;
    }
    void Twice() {}
    bool Twice2() { return true; }
    // Shared by all Outer objects and not reset between runs, so tests compare it with a value
    // read beforehand.
    static int statics;
    static void Reset() { ++statics; }
};
int Outer::statics = 0;

// The table is a local static, built on the first call and reused afterwards. Make also names the
// base type, which has to match the struct's real base.
const TypeInfo& Inner::StaticType() {
    static const auto t = TypeInfo::Make<Inner, Context>("Inner")
                              .Field("_privateScoreProperty", &Inner::_privateScoreProperty, Access::NonPublic)
                              .Method("Ping", &Inner::Ping);
    return t;
}

const TypeInfo& Row::StaticType() {
    static const auto t = TypeInfo::Make<Row, ItemContext>("Row")
                              .Field("_privateLevelTextProperty", &Row::_privateLevelTextProperty, Access::NonPublic)
                              .Field("_privateCountProperty", &Row::_privateCountProperty, Access::NonPublic)
                              .Field("_privateOnProperty", &Row::_privateOnProperty, Access::NonPublic)
                              .Accessor<Row>("LevelTextProperty", &Row::LevelTextProperty)
                              .Accessor<Row>("CountProperty", &Row::CountProperty);
    return t;
}

// Visibility is what this table says, not what C++ says: Secret, Go and Reset are public in the
// struct but registered as NonPublic. Twice and Twice2 share the name "Twice" to make that name
// ambiguous, and Odd is a name with no function given for it.
const TypeInfo& Outer::StaticType() {
    static const auto t = TypeInfo::Make<Outer, Context>("Outer")
                              .Field("inner", &Outer::inner)
                              .Accessor<Outer>("Nested", &Outer::Nested)
                              .Accessor<Outer>("Secret", &Outer::Secret, Access::NonPublic)
                              .Accessor<Outer>("RowCollection", &Outer::RowCollection)
                              .Method("Go", &Outer::Go, Access::NonPublic)
                              .Method("Ready", &Outer::Ready)
                              .Method("Take", &Outer::Take)
                              .Method("Twice", &Outer::Twice)
                              .Method("Twice", &Outer::Twice2)
                              .StaticMethod("Reset", &Outer::Reset, Access::NonPublic)
                              .OtherMethod("Odd");
    return t;
}

}  // namespace

TEST(ContextLookup, PlainContextLogsMembersThatHoldNoProperty) {
    engine::LogCapture capture;
    Row row;
    // The member exists but is empty: logged, then the accessor LevelTextProperty is tried.
    Property<>* p = row.FindProperty("LevelText", "");
    EXPECT_EQ(p, row.fallback.get());
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Error,
                                 "_privateLevelTextProperty(Property<String>) Found But is Not UIBinding Property"));

    capture.Clear();
    // Both names made from Count exist and both yield an int, so each gets its own error line and
    // the lookup ends with null.
    EXPECT_EQ(row.FindProperty("Count", ""), nullptr);
    EXPECT_TRUE(capture.Contains("_privateCountProperty(Int32) Found But is Not UIBinding Property"));
    EXPECT_TRUE(capture.Contains("CountProperty(Int32) Found But is Not UIBinding Property"));

    capture.Clear();
    EXPECT_EQ(row.FindProperty("On", ""), &row._privateOnProperty) << "a property held by value";
    EXPECT_EQ(row.FindProperty("Missing", ""), nullptr);
    EXPECT_TRUE(capture.Lines().empty()) << "nothing found is not an error";
}

TEST(ContextLookup, ExplicitMemberNameReplacesTheDefault) {
    Row row;
    // The second argument is a complete member name. Whatever matches nothing in Row, so the
    // result can come only from that second name.
    EXPECT_EQ(row.FindProperty("Whatever", "_privateOnProperty"), &row._privateOnProperty);
}

TEST(BindingCorePaths, NestedPropertyPathsUsePublicMembersAndDropTheProcessedName) {
    Outer outer;
    // Nested returns the address of inner, and Score is then looked up in Inner as
    // _privateScoreProperty.
    EXPECT_EQ(BindingCore::FindProperty(&outer, "Nested.Score", ""), outer.inner._privateScoreProperty.get());
    EXPECT_EQ(BindingCore::FindProperty(&outer, "inner.Score", ""), outer.inner._privateScoreProperty.get())
        << "a public member variable also leads on";
    // Inner has no _privateNothingProperty, so using the given name here would end in null instead
    // of the score.
    EXPECT_EQ(BindingCore::FindProperty(&outer, "Nested.Score", "_privateNothingProperty"),
              outer.inner._privateScoreProperty.get())
        << "the processed name applies to one-name paths only";
    // The hidden object does hold a score, so the null comes from the accessor's visibility and
    // not from an absent target.
    EXPECT_EQ(BindingCore::FindProperty(&outer, "Secret.Score", ""), nullptr) << "non-public accessors do not";
    EXPECT_EQ(BindingCore::FindProperty(&outer, "Missing.Score", ""), nullptr);
    EXPECT_EQ(BindingCore::FindProperty(&outer, "RowCollection.Score", ""), nullptr) << "not a context";
    EXPECT_EQ(BindingCore::FindProperty(nullptr, "Score", ""), nullptr);
}

TEST(BindingCorePaths, CommandsOfEachShapeBoundToTheContext) {
    Outer outer;
    // The conversion function passed last decides which shape of member is accepted and turns it
    // into a callable. Its result type has to fit the template argument.
    Action go = BindingCore::Find<Action>(&outer, "Go", &BindingCore::NodeToAction);
    ASSERT_TRUE(go) << "private methods are commands too";
    go();
    EXPECT_EQ(outer.actions, 1);
    Func ready = BindingCore::Find<Func>(&outer, "Ready", &BindingCore::NodeToFunc);
    ASSERT_TRUE(ready);
    // Depends on go() above having raised the action count to 1.
    EXPECT_TRUE(ready());
    ParamsAction take = BindingCore::Find<ParamsAction>(&outer, "Take", &BindingCore::NodeToParamsAction);
    ASSERT_TRUE(take);
    take(Args{std::any(3), std::any(std::string("x"))});
    EXPECT_EQ(outer.paramCalls, 1);
    ASSERT_EQ(outer.lastArgs.size(), 2u);
    Action reset = BindingCore::Find<Action>(&outer, "Reset", &BindingCore::NodeToAction);
    ASSERT_TRUE(reset);
    const int before = Outer::statics;  // a static: it outlives one run of the test
    reset();
    EXPECT_EQ(Outer::statics, before + 1);
    // Nested: the head may be an accessor of any visibility.
    Action ping = BindingCore::Find<Action>(&outer, "Secret.Ping", &BindingCore::NodeToAction);
    ASSERT_TRUE(ping);
    ping();
    EXPECT_EQ(outer.hidden.pings, 1);
    // inner is a registered public field and inner.Score works for properties, so the head of a
    // command path follows a different rule from the head of a property path.
    EXPECT_FALSE(BindingCore::Find<Action>(&outer, "inner.Ping", &BindingCore::NodeToAction))
        << "member variables do not lead to commands";
    EXPECT_FALSE(BindingCore::Find<Action>(&outer, "Missing", &BindingCore::NodeToAction));
}

TEST(BindingCorePaths, AmbiguousOrIllShapedCommandsAreErrors) {
    Outer outer;
    // A name that is not found gives an empty result, but one that is found and can't be used
    // throws. Twice has two candidates, Go returns nothing where a Func needs a bool, and Odd has
    // no usable shape. Callers must expect both outcomes.
    EXPECT_THROW(BindingCore::Find<Action>(&outer, "Twice", &BindingCore::NodeToAction), LookupError);
    EXPECT_THROW(BindingCore::Find<Func>(&outer, "Go", &BindingCore::NodeToFunc), LookupError);
    EXPECT_THROW(BindingCore::Find<Action>(&outer, "Odd", &BindingCore::NodeToAction), LookupError);
}

TEST(BindingCorePaths, CollectionsThroughPublicAccessors) {
    Outer outer;
    EXPECT_EQ(BindingCore::Find<Collection<>*>(&outer, "RowCollection", &BindingCore::NodeToCollection), &outer.rows);
    // Nested is found but gives an Inner, and here the wrong kind yields null, not the LookupError
    // that commands raise.
    EXPECT_EQ(BindingCore::Find<Collection<>*>(&outer, "Nested", &BindingCore::NodeToCollection), nullptr);
    // No member is registered under the name rows, so the accessor name is the one to use in
    // paths.
    EXPECT_EQ(BindingCore::Find<Collection<>*>(&outer, "rows", &BindingCore::NodeToCollection), nullptr);
}

TEST(BindingUtils, VectorsFromTexts) {
    struct Case {
        std::string text;
        int size;
        engine::Vector4 expected;
    };
    // The number of parts must equal the size, or the result is the zero vector: "1,2,3" read as
    // two or four parts gives zeros. A part that isn't a number becomes 0 alone, so "abc, 7" gives
    // (0, 7). Surrounding brackets, even doubled, and spaces are dropped, but "(1,2" lacks its
    // closing bracket, so "(1" reads as 0 while 2 is kept.
    const Case cases[] = {
        {"(1, 2.5 ,-3)", 3, {1, 2.5f, -3, 0}},
        {"((4,5,6))", 3, {4, 5, 6, 0}},
        {"1, 2", 3, {0, 0, 0, 0}},
        {"", 3, {0, 0, 0, 0}},
        {"abc, 7", 2, {0, 7, 0, 0}},
        {" 1 , 2 ", 2, {1, 2, 0, 0}},
        {"1,2,3", 2, {0, 0, 0, 0}},
        {"(1,2,3,4)", 4, {1, 2, 3, 4}},
        {"1,2,3", 4, {0, 0, 0, 0}},
        {"(1,2", 2, {0, 2, 0, 0}},
    };
    for (const auto& c : cases) {
        // Shorter vectors are filled up with zeros so that one comparison serves the three sizes.
        // Cases for sizes 2 and 3 must therefore expect 0 in the unused places.
        engine::Vector4 got;
        if (c.size == 2) {
            auto v = Utils::StrToVector2(c.text);
            got = {v.x, v.y, 0, 0};
        } else if (c.size == 3) {
            auto v = Utils::StrToVector3(c.text);
            got = {v.x, v.y, v.z, 0};
        } else {
            got = Utils::StrToVector4(c.text);
        }
        EXPECT_EQ(got, c.expected) << c.text << " as " << c.size;
    }
}
