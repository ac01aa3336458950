// The geometry of each board as fixed tables, computed by the compiler, for the
// hot loops of the solver and the grader. They hold exactly the lists that
// Shape::units, Shape::peers and intersections() build (the tests compare
// them), in compact form.
#pragma once

#include <array>
#include <cstdint>

#include "engine/catalogue.h"

namespace kv {

template <int N>
struct Geo {
  static_assert(boardOfSize(N).has_value(), "a board of the catalogue");
  static constexpr int BR = int(boardKind(N).shape.BR);
  static constexpr int BC = int(boardKind(N).shape.BC);
  static constexpr int C = N * N;  // cells
  static constexpr int U = 3 * N;  // units
  // Peers per cell: the rest of its row and column, and the box cells on
  // neither (20, 12, 7).
  static constexpr int P = 2 * (N - 1) + (BR - 1) * (BC - 1);
  // Intersections: every line meets the boxes across it, both ways round
  // (108, 60, 32).
  static constexpr int X = 2 * (N * (N / BC) + N * (N / BR));
  static constexpr std::uint16_t kAll = (1u << N) - 1;

  // One intersection: the shared cells, the rest of `a` and the rest of `b`.
  struct Cross {
    std::uint8_t a = 0, b = 0, nIn = 0, nRest = 0;
    std::array < std::uint8_t, BR<BC ? BC : BR> in{};
    std::array<std::uint8_t, N> aRest{};  // nRest cells of a outside b
    std::array<std::uint8_t, N> bRest{};  // nRest cells of b outside a
  };

  std::array<std::uint8_t, C> row{}, col{}, box{};
  std::array<std::array<std::uint8_t, N>, U> unit{};
  std::array<std::array<std::uint8_t, P>, C> peer{};
  // The peers in the cell's box but on neither its row nor its column.
  std::array<std::array<std::uint8_t, (BR - 1) * (BC - 1)>, C> boxRest{};
  std::array<Cross, X> cross{};

  constexpr static int boxOf(int r, int c) { return r / BR * (N / BC) + c / BC; }

  constexpr Geo() {
    for (int i = 0; i < C; ++i) {
      row[i] = static_cast<std::uint8_t>(i / N);
      col[i] = static_cast<std::uint8_t>(i % N);
      box[i] = static_cast<std::uint8_t>(boxOf(i / N, i % N));
    }
    for (int u = 0; u < N; ++u)
      for (int k = 0; k < N; ++k) {
        unit[u][k] = static_cast<std::uint8_t>(u * N + k);
        unit[N + u][k] = static_cast<std::uint8_t>(u + N * k);
      }
    for (int b = 0; b < N; ++b) {
      int k = 0;
      for (int i = 0; i < C; ++i)
        if (box[i] == b) unit[2 * N + b][k++] = static_cast<std::uint8_t>(i);
    }
    for (int i = 0; i < C; ++i) {
      int k = 0;
      for (int j = 0; j < C; ++j)
        if (j != i && (row[j] == row[i] || col[j] == col[i] || box[j] == box[i]))
          peer[i][k++] = static_cast<std::uint8_t>(j);
      int b = 0;
      for (int j = 0; j < C; ++j)
        if (row[j] != row[i] && col[j] != col[i] && box[j] == box[i]) boxRest[i][b++] = static_cast<std::uint8_t>(j);
    }
    int x = 0;
    for (int a = 0; a < U; ++a)
      for (int b = 0; b < U; ++b) {
        if (a == b) continue;
        Cross r;
        r.a = static_cast<std::uint8_t>(a);
        r.b = static_cast<std::uint8_t>(b);
        int na = 0, nb = 0;
        for (int i : unit[a]) {
          if (contains(b, i)) {
            if (r.nIn < r.in.size()) r.in[r.nIn] = static_cast<std::uint8_t>(i);
            ++r.nIn;
          } else {
            r.aRest[na++] = static_cast<std::uint8_t>(i);
          }
        }
        if (r.nIn < 2) continue;
        for (int i : unit[b])
          if (!contains(a, i)) r.bRest[nb++] = static_cast<std::uint8_t>(i);
        r.nRest = static_cast<std::uint8_t>(na);
        cross[x++] = r;
      }
  }

  constexpr bool contains(int u, int cell) const {
    for (int i : unit[u])
      if (i == cell) return true;
    return false;
  }
};

template <int N>
inline constexpr Geo<N> geo{};

// Set bits of a mask of up to 9 bits. A table, because the portable x86-64
// baseline has no popcount instruction and the library call costs more than
// the grader's work around it.
inline constexpr auto kBitCount = [] {
  std::array<std::uint8_t, 512> t{};
  for (int m = 1; m < 512; ++m) t[m] = static_cast<std::uint8_t>(t[m >> 1] + (m & 1));
  return t;
}();
inline int bitCount(unsigned m) { return kBitCount[m]; }

}  // namespace kv
