/*
 * Checks when a Property notifies its subscribers and what it stores, from plain values to
 * optional texts. SetValue first compares the new value with the held one, and only a difference
 * is stored and passed on together with the force flag. The typed variants bring their own
 * comparison, which for floating-point types tolerates tiny differences. Further cases cover
 * writes from inside a notification, subscribers that throw, and subscribing from several threads
 * while notifications run.
 */
#include "game/ui/Property.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

using namespace UIBinding;

namespace {

// Counts notifications and remembers the forceChange flags.
struct Listener {
    std::vector<bool> calls;
    // Takes the untyped base, so one listener type serves properties of different value types.
    void Attach(Property<>& p) {
        // The listener's address is both the subscription key and what the callback captures, so
        // the listener must stay in place while the property can still notify.
        p.OnChange.Add(this, [this](bool force) { calls.push_back(force); });
    }
};

}  // namespace

// Forcing does not override the comparison: true to true stays silent with either flag. For a real
// change the flag is merely handed on to the subscribers.
TEST(PropertyNotify, EqualValuesNeverNotifyAlsoWhenForced) {
    Property<bool> flag(true);
    Listener l;
    l.Attach(flag);
    flag.SetValue(true, false);
    flag.SetValue(true, true);
    EXPECT_TRUE(l.calls.empty());
    flag.SetValue(false, true);
    ASSERT_EQ(l.calls.size(), 1u);
    EXPECT_TRUE(l.calls[0]) << "the force flag reaches the subscribers";
    EXPECT_FALSE(flag.GetValue());
}

// Numbers start at zero, but a text starts as none. Setting 7 on a property seeded with 7 is no
// change, which shows that the constructor value takes part in the comparison.
TEST(PropertyNotify, ConstructorValueIsStoredWithoutNotification) {
    Property<int32_t> plain;
    EXPECT_EQ(plain.GetValue(), 0);
    Property<int32_t> seeded(7);
    Listener l;
    l.Attach(seeded);
    EXPECT_EQ(seeded.GetValue(), 7);
    seeded.SetValue(7, false);
    EXPECT_TRUE(l.calls.empty());
    Property<std::string> text;
    EXPECT_FALSE(text.GetValue().has_value()) << "a text starts as none";
}

TEST(PropertyNotify, SubscribersRunInSubscriptionOrderAndCanLeave) {
    Property<int32_t> p;
    std::vector<int> order;
    // The addresses of these variables serve as subscription keys; their values are not used.
    int a = 0, b = 0, c = 0;
    p.OnChange.Add(&a, [&](bool) { order.push_back(1); });
    p.OnChange.Add(&b, [&](bool) { order.push_back(2); });
    p.OnChange.Add(&c, [&](bool) { order.push_back(3); });
    p.SetValue(1, false);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(p.OnChange.Remove(&b));
    // The second removal reports false because the key is already gone.
    EXPECT_FALSE(p.OnChange.Remove(&b));
    order.clear();
    p.SetValue(2, false);
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
}

TEST(PropertyReentrancy, WriteBackDuringNotificationIsDroppedUnlessForced) {
    Property<int32_t> p;
    int seen = 0;
    bool force = false;
    // The force flag is captured by reference, so changing it later switches this same subscriber
    // from plain to forced writes.
    p.OnChange.Add(&seen, [&](bool) {
        ++seen;
        if (p.GetValue() == 1) p.SetValue(100, force);
    });
    p.SetValue(1, false);
    EXPECT_EQ(p.GetValue(), 1) << "the subscriber's own write is ignored";
    EXPECT_EQ(seen, 1);

    // Going back to 0 is needed because writing 1 over 1 would not notify. The counter is reset
    // afterwards, since this write notifies as well.
    p.SetValue(0, false);
    seen = 0;
    force = true;
    p.SetValue(1, false);
    EXPECT_EQ(p.GetValue(), 100) << "a forced write passes the mark";
    // The outer change to 1 counts once, and the forced write of 100 notifies again from inside
    // it. That nested call sees 100, not 1, so the recursion ends there.
    EXPECT_EQ(seen, 2);
}

TEST(PropertyReentrancy, MarkIsClearedWhenASubscriberThrows) {
    Property<int32_t> p;
    bool fail = true;
    p.OnChange.Add(&fail, [&](bool) {
        if (fail) throw std::runtime_error("boom");
    });
    EXPECT_THROW(p.SetValue(1, false), std::runtime_error);
    fail = false;
    // The value 2 differs from both 0 and 1, so this is a real change whether or not the failed
    // call stored its value.
    p.SetValue(2, false);
    EXPECT_EQ(p.GetValue(), 2) << "the property is not stuck after a failing subscriber";
}

// None and an empty text are different values, so moving between them notifies in both directions.
TEST(PropertyText, NoneEmptyAndEqualTexts) {
    struct Case {
        std::optional<std::string> from, to;
        bool notifies;
    };
    const Case cases[] = {
        {std::nullopt, std::string(""), true},
        {std::nullopt, std::nullopt, false},
        {std::string("第1关"), std::string("第1关"), false},
        {std::string("a"), std::string("b"), true},
        {std::string(""), std::nullopt, true},
    };
    for (const auto& c : cases) {
        Property<std::string> p(c.from);
        Listener l;
        l.Attach(p);
        p.SetValue(c.to, false);
        EXPECT_EQ(!l.calls.empty(), c.notifies) << (c.from ? *c.from : "none") << " -> " << (c.to ? *c.to : "none");
        EXPECT_EQ(p.GetValue(), c.to);
    }
}

// The type must match exactly: a 32-bit property does not pass as a 64-bit one, and IntProperty
// reports the same type as the generic int32_t property.
TEST(PropertyTypes, IsOfTypeIsExact) {
    Property<int32_t> i;
    IntProperty typed;
    EXPECT_TRUE(i.IsOfType(typeid(int32_t)));
    EXPECT_FALSE(i.IsOfType(typeid(int64_t)));
    EXPECT_TRUE(typed.IsOfType(typeid(int32_t)));
    Property<std::string> s;
    EXPECT_TRUE(s.IsOfType(typeid(std::string)));
    EXPECT_FALSE(s.IsOfType(typeid(int32_t)));
}

TEST(PropertyTypes, TypedVariantsDifferenceRules) {
    const float tiny = std::numeric_limits<float>::denorm_min();
    {
        FloatProperty f(1000.0f);
        // The difference is about 5e-7 of the value, below the limit. For 1000.01 it is about
        // 1e-5, well above it.
        EXPECT_FALSE(f.IsValueDifferent(1000.0005f)) << "within 1e-6 relative";
        EXPECT_TRUE(f.IsValueDifferent(1000.01f));
        FloatProperty zero(0.0f);
        // Next to zero a relative limit shrinks to nothing, so a tiny absolute one has to take
        // over. It lies between 7 and 9 of the smallest float steps.
        EXPECT_FALSE(zero.IsValueDifferent(tiny * 7));
        EXPECT_TRUE(zero.IsValueDifferent(tiny * 9));
        Property<float> generic(1000.0f);
        EXPECT_TRUE(generic.IsValueDifferent(1000.0005f)) << "the generic rule is exact";
    }
    {
        DoubleProperty d(1.0);
        // Floats just above 1 are about 1.2e-7 apart, so 1 + 1e-9 rounds to exactly 1.
        EXPECT_FALSE(d.IsValueDifferent(1.0 + 1e-9)) << "compared in single precision";
        EXPECT_TRUE(d.IsValueDifferent(1.001));
    }
    {
        ColorProperty c(Color(1, 0, 0, 1));
        EXPECT_FALSE(c.IsValueDifferent(Color(1, 0, 0.000001f, 1)));
        EXPECT_TRUE(c.IsValueDifferent(Color(1, 0, 0.001f, 1)));
    }
    {
        Vector2Property v2(Vector2(1, 2));
        EXPECT_FALSE(v2.IsValueDifferent(Vector2(1, 2.000001f)));
        EXPECT_TRUE(v2.IsValueDifferent(Vector2(1, 2.001f)));
        Vector3Property v3(Vector3(1, 2, 3));
        EXPECT_TRUE(v3.IsValueDifferent(Vector3(1, 2, 3.01f)));
        Vector4Property v4(Vector4(1, 2, 3, 4));
        EXPECT_FALSE(v4.IsValueDifferent(Vector4(1, 2, 3, 4)));
    }
    {
        QuaternionProperty q(Quaternion{0, 0, 0, 1});
        EXPECT_FALSE(q.IsValueDifferent(Quaternion{0, 0, 0, 1}));
        // A quarter turn about z compared with no rotation at all.
        EXPECT_TRUE(q.IsValueDifferent(Quaternion{0, 0, 0.7071f, 0.7071f}));
    }
    {
        ByteProperty b(3);
        EXPECT_TRUE(b.IsValueDifferent(4));
        ShortProperty s(-3);
        EXPECT_FALSE(s.IsValueDifferent(-3));
        LongProperty l(int64_t(1) << 40);
        // At this size single precision cannot tell neighbouring integers apart, so the difference
        // is seen only if the comparison keeps more digits.
        EXPECT_TRUE(l.IsValueDifferent((int64_t(1) << 40) + 1));
        BoolProperty bp(true);
        EXPECT_FALSE(bp.IsValueDifferent(true));
    }
}

TEST(PropertyTypes, FloatPropertyKeepsItsValueForTinyChanges) {
    FloatProperty f(1.0f);
    Listener l;
    l.Attach(f);
    // This literal rounds to the next float above 1, about 1.00000012. It is a distinct value, so
    // the check for exactly 1 shows that it was not stored.
    f.SetValue(1.0000001f, false);
    EXPECT_TRUE(l.calls.empty());
    EXPECT_EQ(f.GetValue(), 1.0f) << "an approximately equal value is not stored";
}

// Four threads each add and remove 50 subscribers 200 times while a fifth thread keeps notifying.
TEST(PropertyThreads, SubscribersComeAndGoFromManyThreadsWhileNotifying) {
    Property<int32_t> p;
    std::atomic<int> calls{0};
    int anchor = 0;
    p.OnChange.Add(&anchor, [&](bool) { ++calls; });
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Only the addresses serve as keys, so the array needs no values. Each round removes
            // its keys before the next one reuses them.
            int keys[50];
            for (int round = 0; round < 200; ++round) {
                for (auto& k : keys) p.OnChange.Add(&k, [](bool) {});
                for (auto& k : keys) EXPECT_TRUE(p.OnChange.Remove(&k)) << t;
            }
        });
    // Calls ValueChanged directly, so notifications keep coming without the stored value having to
    // change. The force flag alternates, starting with false.
    std::thread notifier([&] {
        int v = 0;
        while (!stop) p.ValueChanged(++v % 2 == 0);
    });
    // The workers are joined before the stop flag is set, so notifications go on until the last
    // removal. The count is read after both joins, when nothing can change it any more.
    for (auto& t : threads) t.join();
    stop = true;
    notifier.join();
    EXPECT_EQ(p.OnChange.Count(), 1) << "every temporary subscriber left, the first one stayed";
    EXPECT_GT(calls.load(), 0);
}
