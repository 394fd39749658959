/*
 * Exercises runtime type tables that let code find, read, write, copy and call members of a class
 * by name. Each sample class builds its table in StaticType() and returns it from the virtual
 * Type(), so an object known only as Object still leads to its own table. Lookups go on into the
 * base tables and can be narrowed by visibility and by static or instance scope. Values travel as
 * std::any or JSON, and object members as Object pointers. Setters report a value of the wrong
 * type by returning false.
 */
#include "engine/base/Meta.h"

#include <gtest/gtest.h>

using namespace engine::meta;

namespace {

struct Thing : Object {
    static const TypeInfo& StaticType();
    const TypeInfo& Type() const override { return StaticType(); }
    int count = 3;
};

struct Base : Object {
    static const TypeInfo& StaticType();
    const TypeInfo& Type() const override { return StaticType(); }
    std::string title = "base";
    int hits = 0;
    void Hit() { ++hits; }
};

// Holds a Thing by value, by shared pointer and by raw pointer, since the table must present these
// three as the same kind of object member. The pointers start null so that the empty case can be
// read too.
struct Derived : Base {
    static const TypeInfo& StaticType();
    const TypeInfo& Type() const override { return StaticType(); }
    float speed = 1.5f;
    Thing owned;
    std::shared_ptr<Thing> shared;
    Thing* raw = nullptr;
    std::vector<int> list;
    // Turns true only after two hits, so it shows that calls made through the table reached this
    // object.
    bool Ready() { return hits > 1; }
    std::vector<std::any> got;
    void Take(const Args& a) { got = a; }
    int Speedy() const { return static_cast<int>(speed * 2); }
};

const TypeInfo& Thing::StaticType() {
    // A function-local static is built on the first call and keeps one address, which lets tables
    // be compared by pointer.
    static const auto t = TypeInfo::Make<Thing, Object>("Thing").Field("count", &Thing::count);
    return t;
}
const TypeInfo& Base::StaticType() {
    // Visibility is what the table is told, not what C++ declares: hits is a public member but is
    // registered as NonPublic.
    static const auto t = TypeInfo::Make<Base, Object>("Base")
                              .Field("title", &Base::title)
                              .Field("hits", &Base::hits, Access::NonPublic)
                              .Method("Hit", &Base::Hit);
    return t;
}
const TypeInfo& Derived::StaticType() {
    // Naming Base links this table to its parent, through which title, hits and Hit are found.
    // Speedy is registered as an accessor and so stays out of field lookups; Odd is given only a
    // name.
    static const auto t = TypeInfo::Make<Derived, Base>("Derived")
                              .Field("speed", &Derived::speed)
                              .Field("owned", &Derived::owned)
                              .Field("shared", &Derived::shared)
                              .Field("raw", &Derived::raw)
                              .Field("list", &Derived::list)
                              .Accessor<Derived>("Speedy", &Derived::Speedy)
                              .Method("Ready", &Derived::Ready, Access::NonPublic)
                              .Method("Take", &Derived::Take)
                              .OtherMethod("Odd");
    return t;
}

}  // namespace

TEST(Meta, FieldsAreFoundThroughBaseTablesWithTheirVisibility) {
    Derived d;
    const TypeInfo& t = d.Type();
    EXPECT_TRUE(t.IsA(Base::StaticType()));
    // The relation runs one way: a Derived is a Base, but a Base is not a Derived.
    EXPECT_FALSE(Base::StaticType().IsA(Derived::StaticType()));
    ASSERT_NE(t.FindField("title"), nullptr);
    // The filter is passed by pointer, and leaving it out accepts either visibility.
    Access pub = Access::Public, priv = Access::NonPublic;
    EXPECT_EQ(t.FindField("hits", &pub), nullptr);
    ASSERT_NE(t.FindField("hits", &priv), nullptr);
    EXPECT_EQ(t.FindField("Speedy"), nullptr) << "an accessor is not a field";
    ASSERT_NE(t.FindAccessor("Speedy"), nullptr);
    // speed starts at 1.5, and doubled and cut to an int that is 3.
    EXPECT_EQ(std::any_cast<int>(t.FindAccessor("Speedy")->get(&d)), 3);
    EXPECT_EQ(t.FindField("missing"), nullptr);
}

TEST(Meta, ValuesAreReadAndWrittenAsAny) {
    Derived d;
    auto* speed = d.Type().FindField("speed");
    EXPECT_FLOAT_EQ(std::any_cast<float>(speed->get(&d)), 1.5f);
    EXPECT_TRUE(speed->set(&d, std::any(4)));  // numbers convert
    EXPECT_FLOAT_EQ(d.speed, 4.0f);
    EXPECT_FALSE(speed->set(&d, std::any(std::string("x"))));
    EXPECT_EQ(speed->typeName, "Single");
}

TEST(Meta, ObjectMembersTravelAsObjectPointers) {
    Derived d;
    auto& t = d.Type();
    // The any must hold exactly Object*, because any_cast does not convert from Thing*.
    Object* owned = std::any_cast<Object*>(t.FindField("owned")->get(&d));
    EXPECT_EQ(owned, &d.owned);
    // An empty shared pointer reads as an any holding a null Object*, not as an empty any, on
    // which this cast would throw.
    EXPECT_EQ(std::any_cast<Object*>(t.FindField("shared")->get(&d)), nullptr);
    d.shared = std::make_shared<Thing>();
    EXPECT_EQ(std::any_cast<Object*>(t.FindField("shared")->get(&d)), d.shared.get());
    EXPECT_TRUE(t.FindField("shared")->objectLike);

    auto* raw = t.FindField("raw");
    Thing other;
    // The value arrives as a plain Object*, so the setter has to check what it really points to
    // before storing it as a Thing*.
    EXPECT_TRUE(raw->set(&d, std::any(static_cast<Object*>(&other))));
    EXPECT_EQ(d.raw, &other);
    // An Object, but not a Thing: the setter refuses it and leaves the earlier pointer in place.
    Base wrongKind;
    EXPECT_FALSE(raw->set(&d, std::any(static_cast<Object*>(&wrongKind))));
    EXPECT_EQ(d.raw, &other);
    EXPECT_EQ(raw->typeName, "Thing");
}

TEST(Meta, MethodsOfTheThreeShapes) {
    Derived d;
    auto& t = d.Type();
    auto hit = t.FindMethods("Hit");
    ASSERT_EQ(hit.size(), 1u);
    EXPECT_EQ(hit[0]->shape, MethodShape::Action);
    // Two calls bring hits to 2, which Ready() below needs, as it tests for more than 1.
    hit[0]->invoke(&d, {});
    hit[0]->invoke(&d, {});
    auto ready = t.FindMethods("Ready");
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_TRUE(std::any_cast<bool>(ready[0]->invoke(&d, {})));
    auto take = t.FindMethods("Take");
    // Take receives the whole argument list as one Args, so both values arrive whatever their
    // types.
    take[0]->invoke(&d, {std::any(1), std::any(std::string("a"))});
    ASSERT_EQ(d.got.size(), 2u);
    EXPECT_EQ(t.FindMethods("Odd")[0]->shape, MethodShape::Other);
    EXPECT_TRUE(t.FindMethods("None").empty());
}

TEST(Meta, JsonSettersCheckTypes) {
    Derived d;
    std::string err;
    auto& t = d.Type();
    EXPECT_TRUE(t.FindField("speed")->setJson(&d, nlohmann::json(2.25), err));
    EXPECT_FLOAT_EQ(d.speed, 2.25f);
    EXPECT_FALSE(t.FindField("title")->setJson(&d, nlohmann::json(5), err));
    EXPECT_NE(err.find("expected a text"), std::string::npos);
    // 2.5 is a JSON number but not a whole one, so it is refused rather than cut to 2.
    EXPECT_FALSE(t.FindField("hits")->setJson(&d, nlohmann::json(2.5), err));
    EXPECT_TRUE(t.FindField("list")->setJson(&d, nlohmann::json::parse("[1,2,3]"), err));
    EXPECT_EQ(d.list.size(), 3u);
    // Items are numbered from 0, so the text in second place is reported as item 1.
    EXPECT_FALSE(t.FindField("list")->setJson(&d, nlohmann::json::parse("[1,\"x\"]"), err));
    EXPECT_NE(err.find("item 1"), std::string::npos);
    // The setter itself is empty here, so callers must test it before calling it.
    EXPECT_FALSE(t.FindField("owned")->setJson) << "object members are references, not JSON values";
}

TEST(Meta, CopyCopiesPlainValues) {
    Derived a, b;
    a.title = "copied";
    a.list = {7};
    // Walks from the object's own table up to the root, because title is registered with Base and
    // list with Derived. Members without a copy function are passed over.
    for (const TypeInfo* t = &a.Type(); t; t = t->Base())
        for (auto& m : t->Members())
            if (m.copy) m.copy(&a, &b);
    EXPECT_EQ(b.title, "copied");
    EXPECT_EQ(b.list, std::vector<int>{7});
}

namespace {

// Declared ahead because Button holds a Panel pointer while Panel holds a whole Button and so
// needs its full definition first.
struct Panel;
struct Button : Object {
    static const TypeInfo& StaticType();
    const TypeInfo& Type() const override { return StaticType(); }
    // Building one table must not require the other to be finished: re-entering a function-local
    // static while it is being initialised is undefined behaviour.
    Panel* parent = nullptr;  // the two tables point at each other
};

struct Panel : Object {
    static const TypeInfo& StaticType();
    const TypeInfo& Type() const override { return StaticType(); }
    Button* ok = nullptr;
    std::unique_ptr<Button> cancel;
    // The underscore avoids the C++ keyword; the table registers the member as "inline".
    Button inline_;
    int value = 0;
    // One value for the whole process, so a change made by a test stays for whichever test runs
    // next.
    static inline int shared = 5;
    static inline std::string mode = "a";
    int clicks = 0;
    // A field and a static field of the same name in different scopes.
    int count = 1;
    static inline int staticCount = 2;
    bool Enabled() const { return value > 0; }
    void Peek() const { ++peeks; }
    void Args3(const Args& a) const { lastSize = static_cast<int>(a.size()); }
    static void Reset() { shared = 0; }
    // Mutable so that const methods can leave a trace the tests can check.
    mutable int peeks = 0;
    // Starts at -1 to tell a method that was not called from one called with no arguments.
    mutable int lastSize = -1;
};

const TypeInfo& Button::StaticType() {
    static const auto t = TypeInfo::Make<Button, Object>("Button").Field("parent", &Button::parent);
    return t;
}

const TypeInfo& Panel::StaticType() {
    // Registration order matters: the static count comes before the instance one, so a lookup
    // without a scope returns the static. Shared has a getter and a setter, while Mode has only a
    // getter and is therefore read-only.
    static const auto t = TypeInfo::Make<Panel, Object>("Panel")
                              .Field("ok", &Panel::ok, Access::NonPublic)
                              .Field("ok", &Panel::value)  // public twin: lookups can prefer either visibility
                              .Field("cancel", &Panel::cancel)
                              .Field("inline", &Panel::inline_)
                              .StaticField("count", &Panel::staticCount)
                              .Field("count", &Panel::count)
                              .StaticAccessor("Shared", [] { return shared; }, [](int v) { shared = v; })
                              .StaticAccessor("Mode", []() -> const std::string& { return mode; })
                              .Method("Enabled", &Panel::Enabled)
                              .Method("Peek", &Panel::Peek)
                              .Method("Args3", &Panel::Args3)
                              .StaticMethod("Reset", &Panel::Reset, Access::NonPublic);
    return t;
}

}  // namespace

TEST(Meta, MembersNameTheTableOfTheClassTheyPointTo) {
    const TypeInfo& t = Panel::StaticType();
    const Access priv = Access::NonPublic;
    // A raw pointer, a unique_ptr and a member held by value all lead to the same Button table,
    // compared by address.
    EXPECT_EQ(t.FindField("ok", &priv)->ObjectType(), &Button::StaticType());
    EXPECT_EQ(t.FindField("cancel")->ObjectType(), &Button::StaticType());
    EXPECT_EQ(t.FindField("inline")->ObjectType(), &Button::StaticType());
    EXPECT_EQ(t.FindField("cancel")->TypeName(), "Button");
    EXPECT_EQ(t.FindField("cancel")->typeName, "Button");
    EXPECT_EQ(Button::StaticType().FindField("parent")->ObjectType(), &Panel::StaticType());
    const Access pub = Access::Public;
    EXPECT_EQ(t.FindField("ok", &pub)->ObjectType(), nullptr);  // a plain int
    EXPECT_EQ(t.FindField("ok", &pub)->typeName, "Int32");
}

TEST(Meta, LookupsNarrowByVisibilityAndScope) {
    Panel p;
    const TypeInfo& t = p.Type();
    const Access priv = Access::NonPublic, pub = Access::Public;
    // Non-public first, then public: the order a tag finder uses.
    const MemberInfo* m = t.FindField("ok", &priv, Scope::Instance);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->access, Access::NonPublic);
    EXPECT_EQ(t.FindField("ok", &pub, Scope::Instance)->access, Access::Public);

    EXPECT_TRUE(t.FindField("count", nullptr, Scope::Static)->isStatic);
    EXPECT_FALSE(t.FindField("count", nullptr, Scope::Instance)->isStatic);
    EXPECT_TRUE(t.FindField("count")->isStatic);  // Any: declaration order decides
    EXPECT_EQ(std::any_cast<int>(t.FindField("count", nullptr, Scope::Instance)->get(&p)), 1);
    // A static member needs no object, so null is passed. It gives 2, where the instance field of
    // the same name gave 1.
    EXPECT_EQ(std::any_cast<int>(t.FindField("count", nullptr, Scope::Static)->get(nullptr)), 2);

    EXPECT_EQ(t.FindAccessor("Shared", nullptr, Scope::Instance), nullptr);
    EXPECT_NE(t.FindAccessor("Shared", nullptr, Scope::Static), nullptr);
    // Both filters must match: Reset is static but NonPublic, so asking for public finds nothing
    // even in any scope.
    EXPECT_TRUE(t.FindMethods("Reset", &pub, Scope::Any).empty());
    EXPECT_EQ(t.FindMethods("Reset", &priv, Scope::Static).size(), 1u);
    EXPECT_TRUE(t.FindMethods("Reset", nullptr, Scope::Instance).empty());
}

TEST(Meta, StaticAccessorsReadAndWriteAndConstMethodsHaveTheirShapes) {
    Panel p;
    const TypeInfo& t = p.Type();
    const MemberInfo* shared = t.FindAccessor("Shared");
    ASSERT_TRUE(shared->Writable());
    EXPECT_TRUE(shared->set(nullptr, std::any(12)));
    EXPECT_EQ(Panel::shared, 12);
    EXPECT_EQ(std::any_cast<int>(shared->get(nullptr)), 12);
    EXPECT_FALSE(shared->set(nullptr, std::any(std::string("no"))));
    EXPECT_FALSE(t.FindAccessor("Mode")->Writable());
    EXPECT_EQ(std::any_cast<std::string>(t.FindAccessor("Mode")->get(nullptr)), "a");

    auto enabled = t.FindMethods("Enabled");
    ASSERT_EQ(enabled.size(), 1u);
    EXPECT_EQ(enabled[0]->shape, MethodShape::Func);
    EXPECT_FALSE(std::any_cast<bool>(enabled[0]->invoke(&p, {})));
    p.value = 1;
    EXPECT_TRUE(std::any_cast<bool>(enabled[0]->invoke(&p, {})));
    auto peek = t.FindMethods("Peek");
    EXPECT_EQ(peek[0]->shape, MethodShape::Action);
    peek[0]->invoke(&p, {});
    EXPECT_EQ(p.peeks, 1);
    auto args = t.FindMethods("Args3");
    EXPECT_EQ(args[0]->shape, MethodShape::ParamsAction);
    args[0]->invoke(&p, {std::any(1), std::any(2), std::any(3)});
    EXPECT_EQ(p.lastSize, 3);
    // Also called without an object; it takes the shared value from the 12 set above back to 0.
    t.FindMethods("Reset")[0]->invoke(nullptr, {});
    EXPECT_EQ(Panel::shared, 0);

    // An object of another class is not touched through the table.
    Button b;
    // The table checks the object's class before using it as a Panel. A call on the wrong class
    // yields a false bool, while a field read yields an empty any.
    EXPECT_FALSE(std::any_cast<bool>(enabled[0]->invoke(&b, {})));
    EXPECT_FALSE(t.FindField("count", nullptr, Scope::Instance)->get(&b).has_value());
}
