#include "engine/gui/LayoutMath.h"

#include <gtest/gtest.h>

using namespace engine::gui;

TEST(LayoutMath, AlignmentOnBothAxes) {
    EXPECT_EQ(AlignmentOnAxis(TextAnchor::UpperLeft, 0), 0.0f);
    EXPECT_EQ(AlignmentOnAxis(TextAnchor::MiddleRight, 0), 1.0f);
    EXPECT_EQ(AlignmentOnAxis(TextAnchor::MiddleRight, 1), 0.5f);
    EXPECT_EQ(AlignmentOnAxis(TextAnchor::LowerCenter, 0), 0.5f);
    EXPECT_EQ(AlignmentOnAxis(TextAnchor::LowerCenter, 1), 1.0f);
}

TEST(LayoutMath, MeasureStackedAndAcross) {
    std::vector<LayoutSizes> kids = {{10, 20, 0}, {5, 30, 1}, {0, 40, 2}};
    auto along = MeasureAxis(kids, 6, 4, true);
    EXPECT_FLOAT_EQ(along.min, 6 + 15 + 8);
    EXPECT_FLOAT_EQ(along.preferred, 6 + 90 + 8);
    EXPECT_FLOAT_EQ(along.flexible, 3);
    auto across = MeasureAxis(kids, 6, 4, false);
    EXPECT_FLOAT_EQ(across.min, 16);
    EXPECT_FLOAT_EQ(across.preferred, 46);
    EXPECT_FLOAT_EQ(across.flexible, 2);
    auto none = MeasureAxis({}, 6, 4, true);
    EXPECT_FLOAT_EQ(none.preferred, 6);
}

TEST(LayoutMath, StackedPlacementCases) {
    struct Case {
        const char* name;
        std::vector<LayoutSizes> kids;
        AxisInput in;
        std::vector<AxisPlacement> want;
    };
    const Case cases[] = {
        // preferred sizes fit, nothing flexible: aligned in the middle
        {"centred", {{0, 20, 0}, {0, 30, 0}}, {100, 0, 0, 10, 0.5f, true, true}, {{20, 20}, {50, 30}}},
        // flexible children share the surplus by their weights
        {"flex", {{0, 20, 1}, {0, 20, 3}}, {100, 5, 5, 10, 0, true, true}, {{5, 20 + 10}, {45, 20 + 30}}},
        // too small for the preferred sizes: between min and preferred
        {"squeezed", {{10, 30, 0}, {10, 30, 0}}, {40, 0, 0, 0, 0, true, true}, {{0, 20}, {20, 20}}},
        // smaller than the minimum: minimum sizes overflow
        {"overflow", {{10, 30, 0}, {10, 30, 0}}, {10, 0, 0, 0, 0, true, true}, {{0, 10}, {10, 10}}},
        // not controlling sizes: children keep theirs, placed inside their cells
        {"keep", {{0, 20, 0}, {0, 20, 0}}, {40, 0, 0, 0, 1, true, false}, {{0, 20}, {20, 20}}},
    };
    for (const auto& c : cases) {
        std::vector<float> current(c.kids.size(), 20);
        auto got = PlaceAxis(c.kids, current, c.in);
        ASSERT_EQ(got.size(), c.want.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_FLOAT_EQ(got[i].pos, c.want[i].pos) << c.name << " #" << i;
            EXPECT_FLOAT_EQ(got[i].size, c.want[i].size) << c.name << " #" << i;
        }
    }
}

TEST(LayoutMath, AcrossPlacementFillsOrAligns) {
    std::vector<LayoutSizes> kids = {{0, 20, 0}, {0, 20, 1}, {50, 60, 0}};
    AxisInput in{40, 2, 2, 0, 0.5f, false, true};
    auto got = PlaceAxis(kids, {10, 10, 10}, in);
    EXPECT_FLOAT_EQ(got[0].size, 20);   // preferred, centred in the 36 inside
    EXPECT_FLOAT_EQ(got[0].pos, 10);
    EXPECT_FLOAT_EQ(got[1].size, 36);   // flexible fills the inner size
    EXPECT_FLOAT_EQ(got[1].pos, 2);
    EXPECT_FLOAT_EQ(got[2].size, 50);   // never below its minimum
    in.controlSize = false;
    auto kept = PlaceAxis(kids, {10, 10, 10}, in);
    EXPECT_FLOAT_EQ(kept[0].size, 10);
    EXPECT_FLOAT_EQ(kept[0].pos, 10 + 5);
}
