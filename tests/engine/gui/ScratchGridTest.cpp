#include "engine/gui/ScratchGrid.h"

#include <gtest/gtest.h>

using namespace engine;
using engine::gui::ScratchGrid;

TEST(ScratchGrid, BrushErasesCellsWithinItsRadiusOnce) {
    ScratchGrid g;
    g.Reset(100, 50, 10);
    EXPECT_EQ(g.Columns(), 10);
    EXPECT_EQ(g.Rows(), 5);
    // cell centres at 5, 15, …: a radius of 6 around (10, 10) reaches the 4 centres at distance √50
    EXPECT_EQ(g.EraseCircle({10, 10}, 7.1f), 4);
    EXPECT_EQ(g.EraseCircle({10, 10}, 7.1f), 0);
    EXPECT_FLOAT_EQ(g.Fraction(), 4.0f / 50.0f);
    EXPECT_TRUE(g.Erased(0, 0));
    EXPECT_TRUE(g.Erased(1, 1));
    EXPECT_FALSE(g.Erased(2, 1));
    // a brush outside the surface erases nothing
    EXPECT_EQ(g.EraseCircle({-50, -50}, 10), 0);
}

TEST(ScratchGrid, FastStrokeLeavesNoGaps) {
    ScratchGrid g;
    g.Reset(200, 20, 2);
    g.EraseStroke({0, 10}, {200, 10}, 4);
    for (int c = 0; c < g.Columns(); ++c) EXPECT_TRUE(g.Erased(c, 5)) << c;
}

TEST(ScratchGrid, RevealCoverAndRevision) {
    ScratchGrid g;
    g.Reset(33, 33, 10);  // partial cells count as whole cells
    EXPECT_EQ(g.CellCount(), 16);
    auto r0 = g.Revision();
    g.EraseAll();
    EXPECT_FLOAT_EQ(g.Fraction(), 1.0f);
    EXPECT_GT(g.Revision(), r0);
    g.CoverAll();
    EXPECT_FLOAT_EQ(g.Fraction(), 0.0f);
    // an empty surface still has one cell
    g.Reset(0, 0, 10);
    EXPECT_EQ(g.CellCount(), 1);
}
