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
    el.setAttribute("role", "grid");
    el.setAttribute("aria-label", "סודוקו " + n + " על " + n);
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

  g.SB = { NAMES: NAMES, shape: shape, board: board };
})(typeof window !== "undefined" ? window : globalThis);
