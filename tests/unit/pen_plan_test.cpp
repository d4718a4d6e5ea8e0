#include "platform/vt/pen_plan.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace dd {
namespace {

// Bytes as in direct colour: a colour layer is about 16, a switch of
// reverse 2, the sequence around them 3; an unknown pen is reset first.
int ModelCost(const Pen& from, const Pen& to, const void*) {
  if (from == to) return 0;
  const bool known = from.fg >= 0 && from.bg >= 0;
  int n = known ? 0 : 2;
  if (!known || from.fg != to.fg) n += 16;
  if (!known || from.bg != to.bg) n += 16;
  if ((known && from.reverse) != to.reverse) n += 2;
  return n + 3;
}

int PlanCost(const Pen& start, const std::vector<CellColours>& cells, const std::vector<Pen>& pens) {
  int total = 0;
  Pen now = start;
  for (size_t i = 0; i < cells.size(); ++i) {
    EXPECT_TRUE(PenDraws(pens[i], cells[i])) << "cell " << i;
    total += ModelCost(now, pens[i], nullptr);
    now = pens[i];
  }
  return total;
}

// Each cell on its own: the cheaper of its colours or swapped under reverse.
int GreedyCost(const Pen& start, const std::vector<CellColours>& cells) {
  int total = 0;
  Pen now = start;
  for (const CellColours& c : cells) {
    if (PenDraws(now, c)) continue;
    const Pen plain{c.ink >= 0 ? c.ink : (now.fg >= 0 ? now.fg : 7), c.ground, false};
    const Pen swapped{c.ground, c.ink >= 0 ? c.ink : (now.bg >= 0 ? now.bg : 0), true};
    const Pen best = ModelCost(now, swapped, nullptr) < ModelCost(now, plain, nullptr) ? swapped : plain;
    total += ModelCost(now, best, nullptr);
    now = best;
  }
  return total;
}

std::vector<Pen> Plan(const Pen& start, const std::vector<CellColours>& cells, bool swaps = true) {
  std::vector<Pen> pens(cells.size());
  PlanPens(start, cells, swaps, ModelCost, nullptr, pens);
  return pens;
}

// Blanks whose grounds alternate (a die's face and its pips, a tray and a
// shadow): after one change both colours are in the pen, and each later
// change is a switch of reverse.
TEST(PenPlan, AlternatingGroundsKeepBothColoursInThePen) {
  std::vector<CellColours> cells;
  for (int i = 0; i < 20; ++i) cells.push_back(CellColours{-1, i % 2 == 0 ? 1 : 4});
  const Pen start{7, 1, false};
  const std::vector<Pen> pens = Plan(start, cells);
  const int cost = PlanCost(start, cells, pens);
  EXPECT_LE(cost, 16 + 3 + 19 * 5);
  EXPECT_LT(cost, GreedyCost(start, cells) / 3);

  // Without reverse every change of ground is a change of colour.
  const std::vector<Pen> plain = Plan(start, cells, false);
  for (const Pen& pen : plain) EXPECT_FALSE(pen.reverse);
  EXPECT_EQ(PlanCost(start, cells, plain), 19 * 19);
}

// Rows of random cells from a few colours, from a known pen and from an
// unknown one: every pen draws its cell, and the row never costs more than
// choosing cell by cell.
TEST(PenPlan, RandomRowsAreDrawnRightAndNeverCostMoreThanCellByCell) {
  std::mt19937 rng(31);
  int cheaper = 0;
  for (int trial = 0; trial < 2000; ++trial) {
    std::vector<CellColours> cells(1 + rng() % 80);
    for (CellColours& c : cells) {
      c.ground = static_cast<int>(rng() % 4);
      c.ink = rng() % 3 == 0 ? -1 : static_cast<int>(rng() % 6);
    }
    const Pen start =
        trial % 5 == 0 ? Pen{} : Pen{static_cast<int>(rng() % 6), static_cast<int>(rng() % 4), rng() % 2 == 0};
    const std::vector<Pen> pens = Plan(start, cells);
    const int cost = PlanCost(start, cells, pens);
    const int greedy = GreedyCost(start, cells);
    ASSERT_LE(cost, greedy) << "trial " << trial;
    cheaper += int{cost < greedy};
  }
  EXPECT_GT(cheaper, 1000);
}

TEST(PenPlan, AnEmptyRowAndACellThePenAlreadyDraws) {
  EXPECT_NO_THROW(Plan(Pen{}, {}));
  const Pen start{2, 5, true};
  const std::vector<Pen> pens = Plan(start, {CellColours{5, 2}, CellColours{-1, 2}});
  EXPECT_EQ(pens[0], start);
  EXPECT_EQ(pens[1], start);
}

}  // namespace
}  // namespace dd
