// Draws a sudoku board the same way on paper, in the preview and in the game.
// Each page's style sheet gives the classes their look.
import { board as kind, glyph, isSymbolSet, marks, symbolLook, symbolSet } from "./catalogue.js";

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
const SVG = "http://www.w3.org/2000/svg";
function svgEl(tag, attrs) {
  const e = document.createElementNS(SVG, tag);
  for (const k in attrs) e.setAttribute(k, attrs[k]);
  return e;
}
function labelOf(n, opt) {
  return opt.label || "סודוקו " + n + " על " + n;
}
// The region of every cell: a jigsaw's own pieces, else the boxes. A thick
// line stands wherever two neighbours lie in different regions.
function regionsOf(p, s) {
  const n = s.n;
  if (p.variant === "jigsaw" && Array.isArray(p.regions) && p.regions.length === n * n) return p.regions;
  const out = [];
  for (let i = 0; i < n * n; i++) out.push(Math.floor(Math.floor(i / n) / s.br) * (n / s.bc) + Math.floor((i % n) / s.bc));
  return out;
}
const jigsaw = (p) => p.variant === "jigsaw";
const diagonals = (p) => p.variant === "x";
const cagesOf = (p) => (p.variant === "killer" && Array.isArray(p.cages) ? p.cages : []);
// The first cell of each cage (its lowest index), which carries the sum.
function cageStarts(p) {
  const out = new Map();
  for (const c of cagesOf(p)) if (c.cells.length) out.set(Math.min(...c.cells), c.sum);
  return out;
}

// Where the lines of a board stand, for the marks drawn over it: x(k), w(k)
// the middle and width of the k-th vertical line from the left (0 and n the
// inner sides of the frame), y(k), h(k) those of the k-th line from the top.
// The dashed outline of every cage, kept `inset` clear of the lines inside
// its cells, as one path: each side of a cell that borders another cage
// (or none) is a stroke, running on to the next cell of the cage along it,
// and past it to the turn where the cage bends around a corner.
function cagePath(p, n, g, inset) {
  const cage = new Array(n * n).fill(-1);
  cagesOf(p).forEach((c, k) => { for (const i of c.cells) cage[i] = k; });
  // v counts columns from the left, as the board is drawn (column 0 at the right).
  const at = (r, v) => (r < 0 || v < 0 || r >= n || v >= n ? -1 : cage[r * n + (n - 1 - v)]);
  const lo = (k, m, w) => m(k) - w(k) / 2 - inset, hi = (k, m, w) => m(k) + w(k) / 2 + inset;
  // An end of a stroke along a side, towards neighbour (dr, dv) of the cell:
  // short of the corner where the cage stops, on through it where the cage
  // goes on, beyond it where the cage turns outwards.
  const end = (k, m, w, sign, inNext, inTurn) => (!inNext ? (sign < 0 ? hi : lo)(k, m, w) : !inTurn ? m(k) : (sign < 0 ? lo : hi)(k, m, w));
  const f = (v) => v.toFixed(3);
  let d = "";
  for (let r = 0; r < n; r++) {
    for (let v = 0; v < n; v++) {
      const k = at(r, v);
      if (k < 0) continue;
      const same = (dr, dv) => at(r + dr, v + dv) === k;
      for (const dr of [-1, 1]) {
        if (same(dr, 0)) continue;
        const y = dr < 0 ? hi(r, g.y, g.h) : lo(r + 1, g.y, g.h);
        const x0 = end(v, g.x, g.w, -1, same(0, -1), same(dr, -1)), x1 = end(v + 1, g.x, g.w, 1, same(0, 1), same(dr, 1));
        d += "M" + f(x0) + " " + f(y) + "H" + f(x1);
      }
      for (const dv of [-1, 1]) {
        if (same(0, dv)) continue;
        const x = dv < 0 ? hi(v, g.x, g.w) : lo(v + 1, g.x, g.w);
        const y0 = end(r, g.y, g.h, -1, same(-1, 0), same(-1, dv)), y1 = end(r + 1, g.y, g.h, 1, same(1, 0), same(1, dv));
        d += "M" + f(x) + " " + f(y0) + "V" + f(y1);
      }
    }
  }
  return d;
}
// One path of squares over the diagonals' cells, cell(r, v) giving the
// square [x, y, side] of row r, column v from the left.
function diagonalPath(n, cell) {
  let d = "";
  for (let r = 0; r < n; r++) {
    for (const v of new Set([r, n - 1 - r])) {
      const [x, y, a] = cell(r, v);
      d += "M" + x.toFixed(3) + " " + y.toFixed(3) + "h" + a.toFixed(3) + "v" + a.toFixed(3) + "h" + (-a).toFixed(3) + "z";
    }
  }
  return d;
}
// A sum's baseline below the top of its line, in its size: where a word
// processor sets it in a line of the sum's height (for the Word file).
const SUM_BASELINE = 0.96;
// The sums of the cages, one text of them: each right-aligned at the top
// right-hand corner of its first cell, (right, top) of that cell's inside.
function sumText(p, n, corner, size, cls) {
  const t = svgEl("text", { class: cls, direction: "ltr", "text-anchor": "end", "font-size": size.toFixed(3) });
  for (const [i, sum] of cageStarts(p)) {
    const [x, y] = corner(Math.floor(i / n), n - 1 - (i % n));
    const span = svgEl("tspan", { x: x.toFixed(3), y: y.toFixed(3) });
    span.textContent = String(sum);
    t.appendChild(span);
  }
  return t;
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
  const regions = regionsOf(p, s), starts = cageStarts(p), m = marks();
  for (let i = 0; i < n * n; i++) {
    const r = Math.floor(i / n), c = i % n, d = document.createElement("div");
    let cls = "sc";
    // Region edges (the boxes' on a board without regions of its own): the
    // start side of a cell whose neighbour there is in another region, the top
    // of one whose neighbour above is.
    if (c !== 0 && regions[i] !== regions[i - 1]) cls += " bl";
    if (r !== 0 && regions[i] !== regions[i - n]) cls += " bt";
    const t = cellText(p, i, opt);
    d.textContent = t.text;
    d.className = cls + t.cls;
    d.dataset.i = i;
    // A cage's first cell keeps its top for the sum: its glyph stands lower.
    if (starts.has(i)) {
      d.classList.add("cs");
      d.style.paddingTop = m.cageSum * 100 + "%";
    }
    el.appendChild(d);
  }
  const over = overlay(p, n, m);
  if (over) el.appendChild(over);
  return el;
}

// The marks of a variant over an element board, in cells: a picture of n by
// n over the cells, last in the board so that the cells keep their places.
function overlay(p, n, m) {
  if (!diagonals(p) && !cagesOf(p).length) return null;
  const svg = svgEl("svg", { class: "mk", viewBox: "0 0 " + n + " " + n, preserveAspectRatio: "none",
    "aria-hidden": "true", focusable: "false" });
  if (diagonals(p)) svg.appendChild(svgEl("path", { class: "dg", fill: m.shade, d: diagonalPath(n, (r, v) => [v, r, 1]) }));
  if (cagesOf(p).length) {
    const lines = { x: (k) => k, w: () => 0, y: (k) => k, h: () => 0 };
    svg.appendChild(svgEl("path", { class: "cg", d: cagePath(p, n, lines, m.cageInset) }));
    const sum = m.cageSum * m.cageSumFont, pad = m.cageInset * 1.5;
    svg.appendChild(sumText(p, n, (r, v) => [v + 1 - pad, r + m.cageInset + sum * SUM_BASELINE], sum, "sums"));
  }
  return svg;
}

const PX_PER_MM = 96 / 25.4;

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
  const cell = (side - 2 * w.edge) / n, regions = regionsOf(p, s), m = marks();
  const svg = svgEl("svg", { class: classes(n, opt), role: "img", "aria-label": labelOf(n, opt),
    width: px(side), height: px(side) });
  svg.style.fontSize = opt.glyph + "mm";
  scaleGlyphs(svg, opt);
  // The diagonals' shade goes under every line.
  if (diagonals(p)) {
    svg.appendChild(svgEl("path", { class: "dg", fill: m.shade,
      d: diagonalPath(n, (r, v) => [w.edge + v * cell, w.edge + r * cell, cell].map((mm) => mm * PX_PER_MM)) }));
  }
  // Line k (1..n-1) between cells k-1 and k, from the right and from the top;
  // the cells' lines are one path and the boxes' another, drawn over them: a
  // few elements a board, which a sheet of many styles and lays out at once.
  const at = (k, width) => w.edge + k * cell + width / 2;
  const far = px(side - w.edge), near = px(w.edge);
  const lines = (box) => {
    const width = box ? w.box : w.line;
    let d = "";
    for (let k = 1; k < n; k++) {
      // A jigsaw's cells have every line thin; its regions' edges come after.
      const opens = jigsaw(p) ? [false, false] : [k % s.bc === 0, k % s.br === 0];
      if (opens[0] === box) d += "M" + px(side - at(k, width)) + " " + near + "V" + far;
      if (opens[1] === box) d += "M" + near + " " + px(at(k, width)) + "H" + far;
    }
    if (d) svg.appendChild(svgEl("path", { class: box ? "bx" : "ln", d: d, "stroke-width": px(width), fill: "none" }));
  };
  lines(false);
  lines(true);
  if (jigsaw(p)) svg.appendChild(svgEl("path", { class: "bx rg", fill: "none", "stroke-width": px(w.box), d: regionPath() }));
  svg.appendChild(svgEl("rect", { class: "bx", x: px(w.edge / 2), y: px(w.edge / 2), width: px(side - w.edge),
    height: px(side - w.edge), "stroke-width": px(w.edge), fill: "none" }));
  // The regions' edges, one path: along each line between cells, every run
  // of cells whose neighbours across it lie in another region, long enough
  // to cover the lines it meets.
  function regionPath() {
    let d = "";
    const run = (k, across, draw) => {
      for (let a = 0; a < n; a++) {
        if (!across(a)) continue;
        let b = a;
        while (b + 1 < n && across(b + 1)) b++;
        draw(a, b);
        a = b;
      }
    };
    for (let k = 1; k < n; k++) {
      const x = px(side - at(k, w.box)), y = px(at(k, w.box));
      run(k, (r) => regions[r * n + k - 1] !== regions[r * n + k], (a, b) => {
        d += "M" + x + " " + px(w.edge + a * cell) + "V" + px(Math.min(side - w.edge, w.edge + (b + 1) * cell + w.box));
      });
      run(k, (c) => regions[(k - 1) * n + c] !== regions[k * n + c], (a, b) => {
        d += "M" + px(side - w.edge - a * cell) + " " + y + "H" + px(Math.max(w.edge, side - w.edge - (b + 1) * cell - w.box));
      });
    }
    return d;
  }
  const before = (i, step, k) => (k === 0 ? 0 : regions[i] !== regions[i - step] ? w.box : w.line);
  const starts = cageStarts(p), lift = m.cageSum * cell / 2;
  if (starts.size) {
    // Where the lines stand, counted from the left and from the top, in px.
    const width = (k, every) => (k === 0 || k === n ? 0 : k % every === 0 ? w.box : w.line);
    const g = {
      x: (k) => (w.edge + k * cell - width(n - k, s.bc) / 2) * PX_PER_MM, w: (k) => width(n - k, s.bc) * PX_PER_MM,
      y: (k) => (w.edge + k * cell + width(k, s.br) / 2) * PX_PER_MM, h: (k) => width(k, s.br) * PX_PER_MM,
    };
    const line = m.cageLine * PX_PER_MM, inset = m.cageInset * cell * PX_PER_MM;
    svg.appendChild(svgEl("path", { class: "cg", fill: "none", "stroke-width": line.toFixed(3),
      "stroke-dasharray": (4 * line).toFixed(3) + " " + (2.5 * line).toFixed(3), d: cagePath(p, n, g, inset) }));
    const font = m.cageSumFont * m.cageSum * cell * PX_PER_MM;
    svg.appendChild(sumText(p, n, (r, v) => [g.x(v + 1) - g.w(v + 1) / 2 - 1.5 * inset, g.y(r) + g.h(r) / 2 + inset + SUM_BASELINE * font],
      font, "sums"));
  }
  // One text of the givens and one of the solution's glyphs, in the cells'
  // order, each glyph centred where its cell says.
  const runs = { given: { x: [], y: [], text: "" }, sol: { x: [], y: [], text: "" } };
  for (let i = 0; i < n * n; i++) {
    const r = Math.floor(i / n), c = i % n, t = cellText(p, i, opt);
    if (!t.text) continue;
    const run = runs[t.cls.trim()];
    run.x.push(px(side - w.edge - c * cell - (cell + before(i, 1, c)) / 2));
    run.y.push(px(w.edge + r * cell + (cell + before(i, n, r)) / 2 + (starts.has(i) ? lift : 0)));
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
const ONE_CHUNK = "direction: ltr; unicode-bidi: bidi-override; text-anchor: start; font-kerning: none;" +
  " font-variant-ligatures: none";
function oneChunk(e) {
  e.setAttribute("style", ONE_CHUNK);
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
