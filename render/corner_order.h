// Which corner of a face is its top, middle and bottom: the tie rule, written once for one face
// (bool choices) and for lanes of faces (mask choices, the vector extensions' ?: picking lanes).
#pragma once

namespace sv {

template <class Choice>
struct CornerOrder {
  Choice twoOnTop, threeAtBottom, threeOnTop;

  // Ties: of corners 1 and 2 on one row, 1 is the top; corner 3 moves only on a strict difference.
  template <class Rows>
  static CornerOrder of(Rows r1, Rows r2, Rows r3) {
    CornerOrder order;
    order.twoOnTop = r1 > r2;
    const Rows top = order.twoOnTop ? r2 : r1, bottom = order.twoOnTop ? r1 : r2;
    order.threeAtBottom = bottom < r3;
    order.threeOnTop = order.threeAtBottom ? Choice{} : top > r3;
    return order;
  }

  // Any of the corners' values (rows, columns, shades, vertex numbers) in those roles.
  template <class Value>
  void arrange(Value v1, Value v2, Value v3, Value& top, Value& middle, Value& bottom) const {
    const Value upper = twoOnTop ? v2 : v1, lower = twoOnTop ? v1 : v2;
    middle = threeAtBottom ? lower : threeOnTop ? upper : v3;
    top = threeOnTop ? v3 : upper;
    bottom = threeAtBottom ? v3 : lower;
  }
};

template <class Rows>
inline auto cornerOrder(Rows r1, Rows r2, Rows r3) {
  return CornerOrder<decltype(r1 > r2)>::of(r1, r2, r3);
}

}  // namespace sv
