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

struct Derived : Base {
    static const TypeInfo& StaticType();
    const TypeInfo& Type() const override { return StaticType(); }
    float speed = 1.5f;
    Thing owned;
    std::shared_ptr<Thing> shared;
    Thing* raw = nullptr;
    std::vector<int> list;
    bool Ready() { return hits > 1; }
    std::vector<std::any> got;
    void Take(const Args& a) { got = a; }
    int Speedy() const { return static_cast<int>(speed * 2); }
};

const TypeInfo& Thing::StaticType() {
    static const auto t = TypeInfo::Make<Thing, Object>("Thing").Field("count", &Thing::count);
    return t;
}
const TypeInfo& Base::StaticType() {
    static const auto t = TypeInfo::Make<Base, Object>("Base")
                              .Field("title", &Base::title)
                              .Field("hits", &Base::hits, Access::NonPublic)
                              .Method("Hit", &Base::Hit);
    return t;
}
const TypeInfo& Derived::StaticType() {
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
    EXPECT_FALSE(Base::StaticType().IsA(Derived::StaticType()));
    ASSERT_NE(t.FindField("title"), nullptr);
    Access pub = Access::Public, priv = Access::NonPublic;
    EXPECT_EQ(t.FindField("hits", &pub), nullptr);
    ASSERT_NE(t.FindField("hits", &priv), nullptr);
    EXPECT_EQ(t.FindField("Speedy"), nullptr) << "an accessor is not a field";
    ASSERT_NE(t.FindAccessor("Speedy"), nullptr);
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
    Object* owned = std::any_cast<Object*>(t.FindField("owned")->get(&d));
    EXPECT_EQ(owned, &d.owned);
    EXPECT_EQ(std::any_cast<Object*>(t.FindField("shared")->get(&d)), nullptr);
    d.shared = std::make_shared<Thing>();
    EXPECT_EQ(std::any_cast<Object*>(t.FindField("shared")->get(&d)), d.shared.get());
    EXPECT_TRUE(t.FindField("shared")->objectLike);

    auto* raw = t.FindField("raw");
    Thing other;
    EXPECT_TRUE(raw->set(&d, std::any(static_cast<Object*>(&other))));
    EXPECT_EQ(d.raw, &other);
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
    hit[0]->invoke(&d, {});
    hit[0]->invoke(&d, {});
    auto ready = t.FindMethods("Ready");
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_TRUE(std::any_cast<bool>(ready[0]->invoke(&d, {})));
    auto take = t.FindMethods("Take");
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
    EXPECT_FALSE(t.FindField("hits")->setJson(&d, nlohmann::json(2.5), err));
    EXPECT_TRUE(t.FindField("list")->setJson(&d, nlohmann::json::parse("[1,2,3]"), err));
    EXPECT_EQ(d.list.size(), 3u);
    EXPECT_FALSE(t.FindField("list")->setJson(&d, nlohmann::json::parse("[1,\"x\"]"), err));
    EXPECT_NE(err.find("item 1"), std::string::npos);
    EXPECT_FALSE(t.FindField("owned")->setJson) << "object members are references, not JSON values";
}

TEST(Meta, CopyCopiesPlainValues) {
    Derived a, b;
    a.title = "copied";
    a.list = {7};
    for (const TypeInfo* t = &a.Type(); t; t = t->Base())
        for (auto& m : t->Members())
            if (m.copy) m.copy(&a, &b);
    EXPECT_EQ(b.title, "copied");
    EXPECT_EQ(b.list, std::vector<int>{7});
}
