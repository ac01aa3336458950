// Draws a sudoku board the same way on paper, in the preview and in the game.
// Each page's style sheet gives the classes their look.
import { board as kind, glyph, isSymbolSet, symbolLook, symbolSet } from "./catalogue.js";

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
  // One text of the givens and one of the solution's glyphs, in the cells'
  // order, each glyph centred where its cell says.
  const runs = { given: { x: [], y: [], text: "" }, sol: { x: [], y: [], text: "" } };
  for (let i = 0; i < n * n; i++) {
    const r = Math.floor(i / n), c = i % n, t = cellText(p, i, opt);
    if (!t.text) continue;
    const run = runs[t.cls.trim()];
    run.x.push(px(side - w.edge - c * cell - (cell + before(c, s.bc)) / 2));
    run.y.push(px(w.edge + r * cell + (cell + before(r, s.br)) / 2));
    run.text += t.text;
  }
  const advance = advancesOf(opt), scale = (opt.glyph * PX_PER_MM) / PROBE_PX;
  for (const k in runs) {
    if (runs[k].text) svg.appendChild(glyphText("sc " + k, runs[k], advance && advance[k], scale));
  }
  return svg;
}

// The advance of each glyph of a board's texts, in px at a font size of
// PROBE_PX, for each kind of text (givens, solution): measured once for each
// symbol set on a probe with a board's classes, so the page's own fonts and
// styles decide. None where the page is not laid out (a hidden frame).
const PROBE_PX = 100;
const advances = new Map();
function advancesOf(opt) {
  if (advances.has(opt.symbols)) return advances.get(opt.symbols);
  const glyphs = symbolSet(opt.symbols) || symbolSet("digits");
  const probe = svgEl("svg", { class: classes(9, { symbols: opt.symbols }), width: "0", height: "0" });
  probe.style.cssText = "position: absolute; visibility: hidden; font-size: " + PROBE_PX + "px";
  scaleGlyphs(probe, opt);
  const texts = {};
  for (const k of ["given", "sol"]) {
    texts[k] = probe.appendChild(oneChunk(svgEl("text", { class: "sc " + k })));
    texts[k].textContent = glyphs.join("");
  }
  document.documentElement.appendChild(probe);
  // Text that is not laid out has no characters to measure.
  let out = {};
  for (const k in texts) {
    if (texts[k].getNumberOfChars() !== glyphs.length) out = null;
    if (!out) break;
    out[k] = new Map(glyphs.map((g, i) => [g, texts[k].getSubStringLength(i, 1)]));
  }
  probe.remove();
  advances.set(opt.symbols, out);
  return out;
}

// A text laid out as one chunk: left to right whatever its glyphs, each at
// its own advance (no kerning, no ligatures), so that where each glyph
// stands follows from the advances alone.
function oneChunk(e) {
  Object.assign(e.style, { direction: "ltr", unicodeBidi: "bidi-override", textAnchor: "start",
    fontKerning: "none", fontVariantLigatures: "none" });
  return e;
}

// One text of glyphs (run.text, one character each), glyph k centred at
// (run.x[k], run.y[k]) in px. With the glyphs' advances (in px at PROBE_PX,
// times `scale`) it is one chunk: the first glyph placed, each next one moved
// from where the one before it ends. A glyph placed on its own is a chunk of
// its own, and a sheet of many boards lays those out several times slower.
function glyphText(cls, run, advance, scale) {
  const e = svgEl("text", { class: cls }), glyphs = Array.from(run.text);
  e.textContent = run.text;
  const widths = advance ? glyphs.map((g) => advance.get(g) * scale) : [];
  if (!advance || glyphs.length !== run.x.length || widths.some((a) => !(a > 0))) {
    e.setAttribute("x", run.x.join(" "));
    e.setAttribute("y", run.y.join(" "));
    return e;
  }
  // Each step is rounded from where the glyph before it ended, so that the
  // roundings do not add up along the text. The engine moves a chunk so that
  // its leftmost glyph starts at the chunk's x, so x is that glyph's left.
  const left = run.x.map((x, k) => +x - widths[k] / 2), dx = ["0"], dy = ["0"];
  let pen = +left[0].toFixed(3);
  for (let k = 1; k < glyphs.length; k++) {
    const step = (left[k] - (pen + widths[k - 1])).toFixed(3);
    pen += widths[k - 1] + +step;
    dx.push(step);
    dy.push((run.y[k] - run.y[k - 1]).toFixed(3));
  }
  oneChunk(e);
  e.setAttribute("x", Math.min(...left).toFixed(3));
  e.setAttribute("y", run.y[0]);
  e.setAttribute("dx", dx.join(" "));
  e.setAttribute("dy", dy.join(" "));
  return e;
}
