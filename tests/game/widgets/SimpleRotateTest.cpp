/*
 * Drives a rotating component through fixed steps of 0.02 s and compares the element's angle after
 * them. The table-driven cases cover the step interval, the speed units and the axis sign, while
 * the separate tests cover turning by hand and turning another element. Settings are written
 * straight to the component's fields before stepping, since the turning itself happens inside
 * Steps.
 */
#include "WidgetTestScene.h"

#include "game/widgets/SimpleRotate.h"

#include <cctype>
#include <string>
#include <vector>

namespace {

class SimpleRotateTest : public widget_test::WidgetScene {
protected:
    SimpleRotate* MakeSpinner() {
        engine::Element* e = Make("Record");
        return e->AddComponent<SimpleRotate>();
    }
};

struct RotateCase {
    const char* name;
    int updateFrameTimes;
    bool multiFrame;
    bool needTime;
    float speed;
    engine::Vector3 axis;
    std::vector<float> afterEachStep;  // rotation after steps 1, 2, 3, ...
};

class SimpleRotateStepTest : public SimpleRotateTest, public ::testing::WithParamInterface<RotateCase> {};

TEST_P(SimpleRotateStepTest, TurnsOnTheFixedStep) {
    const RotateCase& c = GetParam();
    SimpleRotate* r = MakeSpinner();
    r->UpdateFrameTimes = c.updateFrameTimes;
    r->NeedMultiFrame = c.multiFrame;
    r->needTime = c.needTime;
    r->Speed = c.speed;
    r->RotateDir = c.axis;
    // The angles are running totals, checked after every single step, so a turn made one step
    // early or late fails even if the final angle agrees.
    for (size_t i = 0; i < c.afterEachStep.size(); ++i) {
        Steps(1);
        EXPECT_NEAR(r->element()->Rotation(), c.afterEachStep[i], 1e-4) << c.name << " after step " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimpleRotateStepTest,
    ::testing::Values(
        // 50°/s over 0.02 s steps, every third step by three steps' worth
        RotateCase{"every third step", 3, true, true, 50, {0, 0, 1}, {0, 0, 3, 3, 3, 6}},
        // without NeedMultiFrame every third step turns by one step's worth only
        RotateCase{"every third step, single", 3, false, true, 50, {0, 0, 1}, {0, 0, 1, 1, 1, 2}},
        RotateCase{"UpdateFrameTimes 0 is 1", 0, true, true, 50, {0, 0, 1}, {1, 2, 3}},
        RotateCase{"per step", 1, false, false, 4, {0, 0, 1}, {4, 8, 12}},
        RotateCase{"clockwise axis", 1, false, false, 4, {0, 0, -1}, {-4, -8}}),
    [](const auto& info) {
        // Test names may hold just letters, digits and underscores, so "per step" becomes
        // per_step. The results must stay distinct, or the suite cannot be registered. The cast
        // matters because isalnum is undefined for negative char values.
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST_F(SimpleRotateTest, SetRotateAngleTurnsAtOnceOnlyWhenNotAutomatic) {
    SimpleRotate* r = MakeSpinner();
    r->Speed = 100;
    // With the other fields at their defaults, one step turns by 100 × 0.02 = 2 degrees.
    Steps(1);
    const float automatic = r->element()->Rotation();
    EXPECT_NEAR(automatic, 2, 1e-4);
    r->SetRotateAngle(45);
    EXPECT_NEAR(r->element()->Rotation(), automatic, 1e-4) << "ignored while turning by itself";
    r->Auto = false;
    r->SetRotateAngle(45);
    EXPECT_NEAR(r->element()->Rotation(), automatic + 45, 1e-4);
    Steps(5);
    EXPECT_NEAR(r->element()->Rotation(), automatic + 45, 1e-4) << "no steady turn while Auto is off";
}

TEST_F(SimpleRotateTest, TurnsAnotherElementAndReportsItsStepTime) {
    SimpleRotate* r = MakeSpinner();
    engine::Element* wheel = Make("Wheel");
    r->Target = wheel;
    r->Speed = 10;
    // Without needTime, Speed counts as degrees per step, so two steps at 10 give 20. ThisTime is
    // the factor Speed is multiplied by: 1 in this mode, and the step length of 0.02 once needTime
    // is on.
    r->needTime = false;
    Steps(2);
    EXPECT_NEAR(wheel->Rotation(), 20, 1e-4);
    EXPECT_EQ(r->element()->Rotation(), 0);
    EXPECT_EQ(r->ThisTime(), 1);
    r->needTime = true;
    EXPECT_NEAR(r->ThisTime(), 0.02f, 1e-6);
}

}  // namespace
