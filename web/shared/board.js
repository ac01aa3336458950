// Draws a sudoku board the same way on paper, in the preview and in the game.
// Each page's style sheet gives the classes their look.
import { board as kind, glyph, isSymbolSet } from "./catalogue.js";

// The geometry of a board size: n cells a side, boxes of br rows by bc columns.
export function shape(size) {
  const b = kind(size);
  return { n: b.size, br: b.boxRows, bc: b.boxCols };
}

// The cell that stands in row r at column c counted from the left, as the
// board is drawn: the pages run right to left, so column 0 of the grid is the
// rightmost. A line read off a printed board fills the board this way.
export function cellAt(n, r, fromLeft) {
  return r * n + (n - 1 - fromLeft);
}

// A new, detached board element for puzzle p (size, grid and, for the
// solution, solution). opt: solution (show it in the empty cells), cls (one
// more class), symbols (the set the cells show), label (what a screen reader
// says).
export function board(p, opt) {
  opt = opt || {};
  const s = shape(p.size), n = s.n, el = document.createElement("div");
  el.className = "sb sb--" + n + (opt.cls ? " " + opt.cls : "");
  if (isSymbolSet(opt.symbols) && opt.symbols !== "digits") el.classList.add("sy-" + opt.symbols);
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
