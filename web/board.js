"use strict";
// SB draws a sudoku board the same way on paper, in the preview and in the
// game. Each page's style sheet gives the classes their look.
(function (g) {
  // Level id -> Hebrew name; the server puts the engine's table here.
  const NAMES = __LEVELNAMES__;

  function shape(n) {
    return n === 6 ? { n: 6, br: 2, bc: 3 } : { n: 9, br: 3, bc: 3 };
  }

  function board(p, opt) {
    opt = opt || {};
    const s = shape(p.size), n = s.n, el = document.createElement("div");
    el.className = "sb sb--" + n + (opt.cls ? " " + opt.cls : "");
    // A board on paper or on a card is a picture to a screen reader; the game
    // makes its own board a grid of rows and cells.
    el.setAttribute("role", "img");
    el.setAttribute("aria-label", opt.label || "סודוקו " + n + " על " + n);
    for (let i = 0; i < n * n; i++) {
      const r = Math.floor(i / n), c = i % n, d = document.createElement("div");
      let cls = "sc";
      // Box edges: the start side of a cell that opens a box, the top of a row that does.
      if (c !== 0 && c % s.bc === 0) cls += " bl";
      if (r !== 0 && r % s.br === 0) cls += " bt";
      if (p.grid[i]) {
        cls += " given";
        d.textContent = p.grid[i];
      } else if (opt.solution) {
        cls += " sol";
        d.textContent = p.solution[i];
      }
      d.className = cls;
      d.dataset.i = i;
      el.appendChild(d);
    }
    return el;
  }

  // Solutions go denser than the puzzles they answer: boards per solution
  // sheet for each layout of the puzzles. The page counts sheets with it.
  const SOLUTION_LAYOUT = { 1: 4, 2: 6, 4: 12, 6: 12 };

  g.SB = { NAMES: NAMES, shape: shape, board: board, SOLUTION_LAYOUT: SOLUTION_LAYOUT };
})(typeof window !== "undefined" ? window : globalThis);
