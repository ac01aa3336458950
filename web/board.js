"use strict";
// SB draws a sudoku board the same way on paper, in the preview and in the
// game. Each page's style sheet gives the classes their look.
(function (g) {
  // The server's board catalogue, written into the page: the boards, the
  // level names and the glyph tables (the ones the Word file is written from).
  const CATALOGUE = JSON.parse(g.document.getElementById("catalogue").textContent);
  // Level id -> Hebrew name.
  const NAMES = CATALOGUE.levelNames;
  // Symbol set id -> the glyph of each digit from 1.
  const SYMBOLS = CATALOGUE.symbolSets;

  // The board of size n; any size that no board has is the first board (9x9).
  function shape(n) {
    const b = CATALOGUE.boards.find((k) => k.size === n) || CATALOGUE.boards[0];
    return { n: b.size, br: b.boxRows, bc: b.boxCols };
  }

  // How digit d is shown in a symbol set: the digit itself where the set is
  // unknown or has no glyph for it. The grids keep their digits.
  function glyph(d, symbols) {
    const set = SYMBOLS[symbols] || SYMBOLS.digits;
    return set[d - 1] || String(d);
  }

  function board(p, opt) {
    opt = opt || {};
    const s = shape(p.size), n = s.n, el = document.createElement("div");
    el.className = "sb sb--" + n + (opt.cls ? " " + opt.cls : "");
    if (SYMBOLS[opt.symbols] && opt.symbols !== "digits") el.classList.add("sy-" + opt.symbols);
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
        d.textContent = glyph(p.grid[i], opt.symbols);
      } else if (opt.solution) {
        cls += " sol";
        d.textContent = glyph(p.solution[i], opt.symbols);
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

  g.SB = { CATALOGUE: CATALOGUE, NAMES: NAMES, SYMBOLS: SYMBOLS, shape: shape, glyph: glyph, board: board, SOLUTION_LAYOUT: SOLUTION_LAYOUT };
})(typeof window !== "undefined" ? window : globalThis);
