#include "platform/vt/pen_plan.h"

#include <algorithm>
#include <array>
#include <vector>

namespace dd {

namespace {

// The ways to draw the cell from pen `from`: in its colours, or swapped
// under reverse; a blank keeps the colour it does not need.
int PenSteps(const Pen& from, const CellColours& cell, bool swaps, std::array<Pen, 2>& steps) {
  if (PenDraws(from, cell)) {
    steps[0] = from;
    return 1;
  }
  const int fg = cell.ink >= 0 ? cell.ink : (from.fg >= 0 ? from.fg : 7);
  steps[0] = Pen{fg, cell.ground, false};
  if (!swaps) return 1;
  const int swappedBg = cell.ink >= 0 ? cell.ink : (from.bg >= 0 ? from.bg : 0);
  steps[1] = Pen{cell.ground, swappedBg, true};
  return 2;
}

struct Node {
  Pen pen;
  int cost;
  int from;  // index into the layer before
};

// Only the cheapest pens are followed at each cell.
constexpr size_t kMostPens = 12;

std::vector<Node> NextLayer(const std::vector<Node>& before, const CellColours& cell, bool swaps, PenChangeCost cost,
                            const void* context) {
  std::vector<Node> next;
  for (size_t i = 0; i < before.size(); ++i) {
    std::array<Pen, 2> steps;
    const int n = PenSteps(before[i].pen, cell, swaps, steps);
    for (int k = 0; k < n; ++k) {
      const Node node{steps[k], before[i].cost + cost(before[i].pen, steps[k], context), static_cast<int>(i)};
      auto same = std::find_if(next.begin(), next.end(), [&](const Node& x) { return x.pen == node.pen; });
      if (same == next.end()) {
        next.push_back(node);
      } else if (node.cost < same->cost) {
        *same = node;
      }
    }
  }
  const auto cheaper = [](const Node& a, const Node& b) { return a.cost < b.cost; };
  if (next.size() > kMostPens) {
    std::partial_sort(next.begin(), next.begin() + kMostPens, next.end(), cheaper);
    next.resize(kMostPens);
  }
  return next;
}

}  // namespace

bool PenDraws(const Pen& pen, const CellColours& cell) {
  if (pen.fg < 0 || pen.bg < 0) return false;
  const int ground = pen.reverse ? pen.fg : pen.bg;
  const int ink = pen.reverse ? pen.bg : pen.fg;
  return ground == cell.ground && (cell.ink < 0 || ink == cell.ink);
}

// Shortest paths through the pens: a pen is chosen for the cells after it
// too, not only for the one it draws, so a colour kept in the other layer
// makes a later change a mere switch of reverse.
void PlanPens(const Pen& start, std::span<const CellColours> cells, bool swaps, PenChangeCost cost, const void* context,
              std::span<Pen> out) {
  std::vector<std::vector<Node>> layers;
  layers.reserve(cells.size() + 1);
  layers.push_back({Node{start, 0, -1}});
  for (const CellColours& cell : cells) layers.push_back(NextLayer(layers.back(), cell, swaps, cost, context));
  const std::vector<Node>& last = layers.back();
  int at = static_cast<int>(
      std::min_element(last.begin(), last.end(), [](const Node& a, const Node& b) { return a.cost < b.cost; }) -
      last.begin());
  for (size_t layer = layers.size() - 1; layer > 0 && layer - 1 < out.size(); --layer) {
    const Node& node = layers[layer][static_cast<size_t>(at)];
    out[layer - 1] = node.pen;
    at = node.from;
  }
}

}  // namespace dd
