// Draws a sudoku board the same way on paper, in the preview and in the game.
// Each page's style sheet gives the classes their look.
import { board as kind, glyph, isSymbolSet, symbolLook } from "./catalogue.js";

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

// The classes of a board of n cells a side showing `symbols`, each glyph's
// classes, and what a screen reader says of it: the same for both drawings.
function classes(n, opt) {
  let cls = "sb sb--" + n + (opt.cls ? " " + opt.cls : "");
  if (isSymbolSet(opt.symbols) && opt.symbols !== "digits") cls += " sy-" + opt.symbols;
  const look = symbolLook(opt.symbols);
  if (look.scale !== 1) cls += " scaled";
  if (!look.boldGivens) cls += " plain";
  return cls;
}
// The glyphs' size where the set draws them larger than digits (class "scaled").
function scaleGlyphs(el, opt) {
  const scale = symbolLook(opt.symbols).scale;
  if (scale !== 1) el.style.setProperty("--glyph-scale", String(scale));
}
function labelOf(n, opt) {
  return opt.label || "סודוקו " + n + " על " + n;
}
function cellText(p, i, opt) {
  if (p.grid[i]) return { cls: " given", text: glyph(p.grid[i], opt.symbols) };
  if (opt.solution) return { cls: " sol", text: glyph(p.solution[i], opt.symbols) };
  return { cls: "", text: "" };
}

// A new, detached board element for puzzle p (size, grid and, for the
// solution, solution). opt: solution (show it in the empty cells), cls (one
// more class), symbols (the set the cells show), label (what a screen reader
// says).
export function board(p, opt) {
  opt = opt || {};
  const s = shape(p.size), n = s.n, el = document.createElement("div");
  el.className = classes(n, opt);
  scaleGlyphs(el, opt);
  // A board on paper or on a card is a picture to a screen reader; the game
  // makes its own board a grid of rows and cells.
  el.setAttribute("role", "img");
  el.setAttribute("aria-label", labelOf(n, opt));
  for (let i = 0; i < n * n; i++) {
    const r = Math.floor(i / n), c = i % n, d = document.createElement("div");
    let cls = "sc";
    // Box edges: the start side of a cell that opens a box, the top of a row that does.
    if (c !== 0 && c % s.bc === 0) cls += " bl";
    if (r !== 0 && r % s.br === 0) cls += " bt";
    const t = cellText(p, i, opt);
    d.textContent = t.text;
    d.className = cls + t.cls;
    d.dataset.i = i;
    el.appendChild(d);
  }
  return el;
}

const SVG = "http://www.w3.org/2000/svg";
const PX_PER_MM = 96 / 25.4;

function svgEl(tag, attrs) {
  const e = document.createElementNS(SVG, tag);
  for (const k in attrs) e.setAttribute(k, attrs[k]);
  return e;
}
const px = (mm) => (mm * PX_PER_MM).toFixed(3);

// The same board as one picture, for paper: a few lines instead of a box per
// cell, which a sheet of many boards lays out many times faster. opt as for
// board(), and side (mm), glyph (the digits' size, mm) and lines: the widths
// in mm of the board's edge, of the lines between cells and between boxes.
// It stands where the element board() draws would: each glyph at the middle
// of what its cell leaves inside the line on its inline-start (right) and top
// sides, its classes those of that cell, so the style sheet gives it the same
// look.
export function svgBoard(p, opt) {
  const s = shape(p.size), n = s.n, side = opt.side, w = opt.lines;
  const cell = (side - 2 * w.edge) / n;
  const svg = svgEl("svg", { class: classes(n, opt), role: "img", "aria-label": labelOf(n, opt),
    width: px(side), height: px(side) });
  svg.style.fontSize = opt.glyph + "mm";
  scaleGlyphs(svg, opt);
  // Line k (1..n-1) between cells k-1 and k, from the right and from the top;
  // the cells' lines are one path and the boxes' another, drawn over them: a
  // few elements a board, which a sheet of many styles and lays out at once.
  const at = (k, width) => w.edge + k * cell + width / 2;
  const far = px(side - w.edge), near = px(w.edge);
  const lines = (box) => {
    const width = box ? w.box : w.line;
    let d = "";
    for (let k = 1; k < n; k++) {
      const opens = [k % s.bc === 0, k % s.br === 0];
      if (opens[0] === box) d += "M" + px(side - at(k, width)) + " " + near + "V" + far;
      if (opens[1] === box) d += "M" + near + " " + px(at(k, width)) + "H" + far;
    }
    if (d) svg.appendChild(svgEl("path", { class: box ? "bx" : "ln", d: d, "stroke-width": px(width), fill: "none" }));
  };
  lines(false);
  lines(true);
  svg.appendChild(svgEl("rect", { class: "bx", x: px(w.edge / 2), y: px(w.edge / 2), width: px(side - w.edge),
    height: px(side - w.edge), "stroke-width": px(w.edge), fill: "none" }));
  const before = (k, boxEvery) => (k === 0 ? 0 : k % boxEvery === 0 ? w.box : w.line);
  // One text of the givens and one of the solution's glyphs, each glyph placed
  // on its own, in the cells' order.
  const runs = { given: { x: [], y: [], text: "" }, sol: { x: [], y: [], text: "" } };
  for (let i = 0; i < n * n; i++) {
    const r = Math.floor(i / n), c = i % n, t = cellText(p, i, opt);
    if (!t.text) continue;
    const run = runs[t.cls.trim()];
    run.x.push(px(side - w.edge - c * cell - (cell + before(c, s.bc)) / 2));
    run.y.push(px(w.edge + r * cell + (cell + before(r, s.br)) / 2));
    run.text += t.text;
  }
  for (const k in runs) {
    if (!runs[k].text) continue;
    const e = svgEl("text", { class: "sc " + k, x: runs[k].x.join(" "), y: runs[k].y.join(" ") });
    e.textContent = runs[k].text;
    svg.appendChild(e);
  }
  return svg;
}
