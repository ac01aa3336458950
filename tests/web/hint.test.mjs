// The hint ladder (web/page/hint.js), imported as the page imports it: three
// presses per step, a wrong digit named and then corrected, a chain of
// eliminations before the placing step, and a cell revealed when the server
// has no usable answer. The game record is built as the game builds it.
import "./catalogue-fixture.mjs";
import { test } from "node:test";
import assert from "node:assert/strict";
import { hintStep, hintRequest, takeHint, hintClasses, leaveHint } from "../../web/page/hint.js";

// A 6×6 board a claiming step opens: row 1's 5 lies in the marked box, so it
// leaves cells 10 and 11, and then column 5 has one place for it, cell 4.
const GRID = [6, 3, 4, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 6, 3, 0, 3, 0, 6, 0, 2, 0, 4, 2, 5, 0, 0, 0, 1, 6, 3, 5, 4, 2];
const SOLUTION = [6, 3, 4, 2, 5, 1, 5, 1, 2, 4, 6, 3, 2, 4, 1, 6, 3, 5, 3, 5, 6, 1, 2, 4, 4, 2, 5, 3, 1, 6, 1, 6, 3, 5, 4, 2];
const CLAIMING = { technique: "claiming", units: [{ kind: "row", index: 0 }, { kind: "box", index: 1 }], cells: [4, 5],
  removals: [{ cell: 10, digits: [5] }, { cell: 11, digits: [5] }], cell: -1, digit: 5 };
const SINGLE = { technique: "hiddenSingle", units: [{ kind: "column", index: 4 }], cells: [16, 22], removals: [],
  cell: 4, digit: 5 };

function game(sym = "digits") {
  const n = 6;
  return {
    i: 0, p: { size: n, grid: GRID, solution: SOLUTION }, n, br: 2, bc: 3, sym,
    cur: GRID.slice(), notes: new Array(n * n).fill(0), sel: -1, noteMode: false, done: false, hints: 0,
    showBad: false, hinted: new Array(n * n).fill(false), hintNotes: new Array(n * n).fill(false),
    mark: null, ladder: null, asking: false,
  };
}

const bit = (...ds) => ds.reduce((m, d) => m | (1 << d), 0);

test("a step's three presses: where to look, why, and the digit placed", () => {
  const g = game();
  assert.deepEqual(hintStep(g), { ask: true });
  assert.deepEqual(hintRequest(g), { size: 6, givens: GRID, current: GRID, solution: SOLUTION });
  g.notes[10] = bit(5, 6);
  let r = takeHint(g, { technique: "hiddenSingle", steps: [SINGLE] });
  assert.deepEqual(r, { lines: ["בעמודה 5 יש ספרה שיכולה להיות רק במשבצת המסומנת"], placed: -1 });
  assert.equal(g.sel, 4, "the cell to fill is selected from the first press");
  assert.equal(g.hints, 1);
  // The column's cells are marked from the first press; the proof from the second.
  const col = [4, 10, 16, 22, 28, 34];
  assert.deepEqual(col.map((i) => hintClasses(g, i)), col.map(() => ["hunit"]));
  assert.deepEqual(hintClasses(g, 16), ["hunit"]);
  r = hintStep(g);
  assert.deepEqual(r, { lines: ["בעמודה 5 הספרה 5 יכולה להיות רק במשבצת הזו"], placed: -1 });
  assert.deepEqual(hintClasses(g, 16), ["hunit", "hproof"]);
  r = hintStep(g);
  assert.deepEqual(r, { lines: ["כתבנו במשבצת את הספרה 5"], placed: 4 });
  assert.equal(g.cur[4], 5);
  assert.ok(g.hinted[4]);
  assert.equal(g.notes[10], bit(6), "the placed digit leaves its peers' notes");
  assert.equal(g.hints, 1, "one hint, however many presses");
  assert.equal(g.ladder, null);
});

test("an elimination first: its candidates noted, taken out, then the placing step", () => {
  const g = game();
  hintStep(g);
  g.notes[11] = bit(3, 5);  // the player's own notes stay as they are
  let r = takeHint(g, { technique: "hiddenSingle", steps: [CLAIMING, SINGLE] });
  assert.equal(r.lines[0], "הסתכלו על השורה 1 ועל הריבוע המסומן");
  assert.equal(g.sel, -1, "no cell to fill yet");
  r = hintStep(g);
  assert.match(r.lines[0], /^בשורה 1 הספרה 5 יכולה להיות רק בריבוע המסומן/);
  // Cell 10 had no notes: it shows its candidates, from the digits around it.
  assert.equal(g.notes[10], bit(1, 5, 6));
  assert.ok(g.hintNotes[10] && !g.hintNotes[11]);
  assert.deepEqual(hintClasses(g, 10), ["hunit", "hcut"]);
  r = hintStep(g);
  assert.deepEqual(r.lines, ["מחקנו את הספרה 5 מהטיוטה של המשבצות המקווקוות", "לחצו שוב על „רמז” לצעד הבא"]);
  assert.deepEqual([g.notes[10], g.notes[11]], [bit(1, 6), bit(3)]);
  assert.equal(hintStep(g).lines[0], "בעמודה 5 יש ספרה שיכולה להיות רק במשבצת המסומנת");
  assert.match(hintStep(g).lines[0], /^עכשיו בעמודה 5 הספרה 5/);
  assert.equal(hintStep(g).placed, 4);
  assert.equal(g.hints, 2, "each step of the chain is a hint");
});

test("a wrong digit is named on the first press and corrected on the second", () => {
  const g = game();
  g.cur[7] = 2;  // the solution has 1
  g.sel = 20;
  let r = hintStep(g);
  assert.deepEqual(r, { lines: ["הספרה כאן לא נכונה. לחצו שוב על „רמז” כדי לתקן אותה"], placed: -1 });
  assert.equal(g.sel, 7);
  assert.deepEqual(hintClasses(g, 7), ["hwrong"]);
  r = hintStep(g);
  assert.deepEqual(r, { lines: ["תיקנו: כאן צריכה להיות הספרה 1"], placed: 7 });
  assert.equal(g.cur[7], 1);
  assert.equal(g.hints, 1);
});

test("without a usable answer one cell is revealed: the selected one, else the first", () => {
  const cases = [
    { name: "no answer", h: null, sel: -1, cell: 4, lines: [] },
    { name: "nothing simple", h: { technique: "none", steps: [] }, sel: 12, cell: 12, lines: ["הפעם אין צעד פשוט, אז גילינו משבצת אחת"] },
    { name: "unknown technique", h: { technique: "x", steps: [{ ...SINGLE, technique: "swordfish" }] }, sel: -1, cell: 4, lines: [] },
    { name: "a digit the solution lacks", h: { technique: "hiddenSingle", steps: [{ ...SINGLE, digit: 6 }] }, sel: 3, cell: 4, lines: [] },
  ];
  for (const c of cases) {
    const g = game();
    g.sel = c.sel;
    assert.deepEqual(takeHint(g, c.h), { lines: c.lines, placed: c.cell }, c.name);
    assert.equal(g.cur[c.cell], SOLUTION[c.cell], c.name);
    assert.equal(g.hints, 1, c.name);
  }
  const full = game();
  full.cur = SOLUTION.slice();
  assert.equal(takeHint(full, null), null, "a solved board has nothing to reveal");
});

test("the sentences name the symbols the board shows", () => {
  for (const [sym, noun, five] of [["letters", "האות", "ה"], ["shapes", "הצורה", "\u2666"]]) {
    const g = game(sym);
    hintStep(g);
    takeHint(g, { technique: "hiddenSingle", steps: [SINGLE] });
    assert.equal(hintStep(g).lines[0], "בעמודה 5 " + noun + " " + five + " יכולה להיות רק במשבצת הזו", sym);
  }
});

test("a move of the player's ends the hint being shown and its ladder", () => {
  const g = game();
  hintStep(g);
  takeHint(g, { technique: "hiddenSingle", steps: [CLAIMING, SINGLE] });
  hintStep(g);
  assert.equal(leaveHint(g, 10), true);
  assert.deepEqual([g.mark, g.ladder, g.hintNotes[10]], [null, null, false]);
  assert.equal(leaveHint(g, 10), false, "nothing was showing any more");
  assert.deepEqual(hintStep(g), { ask: true }, "the next press asks afresh");
});

// A 4×4 killer board: 1 2 3 4 / 3 4 1 2 / 2 1 4 3 / 4 3 2 1, cut into cages
// of two across the top rows and down the bottom ones.
const K_SOLUTION = [1, 2, 3, 4, 3, 4, 1, 2, 2, 1, 4, 3, 4, 3, 2, 1];
const K_CAGES = [
  { cells: [0, 1], sum: 3 }, { cells: [2, 3], sum: 7 }, { cells: [4, 5], sum: 7 }, { cells: [6, 7], sum: 3 },
  { cells: [8, 12], sum: 6 }, { cells: [9, 13], sum: 4 }, { cells: [10, 14], sum: 6 }, { cells: [11, 15], sum: 4 },
];

function killerGame(grid) {
  const n = 4;
  return {
    i: 0, p: { size: n, grid, solution: K_SOLUTION, variant: "killer", cages: K_CAGES }, n, br: 2, bc: 2,
    sym: "digits", cur: grid.slice(), notes: new Array(n * n).fill(0), sel: -1, noteMode: false, done: false,
    hints: 0, showBad: false, hinted: new Array(n * n).fill(false), hintNotes: new Array(n * n).fill(false),
    mark: null, ladder: null, asking: false,
  };
}

test("a killer board asks under its cages, and a classic one sends no rules", () => {
  const grid = new Array(16).fill(0);
  const req = hintRequest(killerGame(grid));
  assert.equal(req.variant, "killer");
  assert.deepEqual(req.cages, K_CAGES);
  assert.equal("regions" in req, false);
  assert.deepEqual(Object.keys(hintRequest(game())), ["size", "givens", "current", "solution"]);
});

test("a cage's digit sets: the cage and its sum, what its empty cells make, the digits taken out", () => {
  const grid = new Array(16).fill(0);
  grid[0] = 1;
  const g = killerGame(grid);
  const sets = { technique: "cageDigits", units: [{ kind: "cage", index: 1 }], cells: [2, 3], digits: [3, 4],
    removals: [{ cell: 2, digits: [1, 2] }, { cell: 3, digits: [1, 2] }], cell: -1, digit: 0 };
  const single = { technique: "nakedSingle", units: [{ kind: "row", index: 0 }, { kind: "column", index: 1 },
    { kind: "box", index: 0 }], cells: [0], removals: [], cell: 1, digit: 2 };
  let r = takeHint(g, { technique: "cageDigits", steps: [sets, single] });
  assert.deepEqual(r.lines, ["הסתכלו על הכלוב וסכומו: בכלוב המסומן 2 משבצות שסכומן 7"]);
  assert.deepEqual([2, 3].map((i) => hintClasses(g, i)), [["hunit"], ["hunit"]], "the cage's cells are marked");
  assert.deepEqual(hintClasses(g, 1), []);
  r = hintStep(g);
  assert.deepEqual(r.lines, ["שתי המשבצות הריקות של הכלוב משלימות 7: זה אפשרי רק עם הספרות 3 ו־4, בלי ספרה שחוזרת, " +
    "לכן אין בו מקום לספרות אחרות"]);
  r = hintStep(g);
  assert.equal(r.lines[0], "מחקנו את הספרות 1 ו־2 מהטיוטה של המשבצות המקווקוות");
  assert.equal(g.notes[2], bit(3, 4));
  hintStep(g);
  assert.match(hintStep(g).lines[0], /בשורה, בעמודה, בריבוע או בכלוב שלה$/);
  assert.equal(hintStep(g).placed, 1);
});

test("a cage's half-filled sum counts what is placed", () => {
  const grid = new Array(16).fill(0);
  grid[8] = 2;
  const g = killerGame(grid);
  const sets = { technique: "cageDigits", units: [{ kind: "cage", index: 4 }], cells: [12], digits: [4],
    removals: [{ cell: 12, digits: [1, 3] }], cell: -1, digit: 0 };
  takeHint(g, { technique: "cageDigits", steps: [sets, { ...sets, technique: "nakedSingle", removals: [],
    cell: 12, digit: 4, units: [{ kind: "row", index: 3 }] }] });
  assert.deepEqual(hintStep(g).lines, ["המשבצת הריקה של הכלוב משלימה 4: זה אפשרי רק עם הספרה 4, " +
    "לכן אין בו מקום לספרות אחרות"]);
});

test("innies and outies say the units' total and the cages' sum", () => {
  const g = killerGame(new Array(16).fill(0));
  g.cur[9] = 1;
  const innie = { technique: "innie", units: [{ kind: "row", index: 2 }, { kind: "cage", index: 6 }], cells: [9],
    removals: [], cell: 8, digit: 2, sum: 7, digits: [] };
  assert.deepEqual(takeHint(g, { technique: "innie", steps: [innie] }).lines, ["הסתכלו על השורה 3: סכום הספרות שם הוא 10"]);
  assert.deepEqual(hintStep(g).lines, ["בשורה 3 סכום הספרות הוא 10, והכלובים שכולם שם מסתכמים ב־7, " +
    "ועם הספרות שכבר כתובות מחוץ להם ב־8. לכן במשבצת שנשארה מחוץ לכלובים האלה הספרה 2"]);
  assert.equal(hintStep(g).placed, 8);
  const outie = { technique: "outie", units: [{ kind: "row", index: 0 }, { kind: "row", index: 1 },
    { kind: "cage", index: 0 }], cells: [], removals: [], cell: 15, digit: 1, sum: 21, digits: [] };
  const h = killerGame(new Array(16).fill(0));
  assert.deepEqual(takeHint(h, { technique: "outie", steps: [outie] }).lines,
    ["הסתכלו על השורות 1 ו־2 ועל הכלובים שיש להם משבצת שם"]);
  assert.deepEqual(hintStep(h).lines, ["בשורות 1 ו־2 סכום הספרות הוא 20, והכלובים שיש להם משבצת שם מסתכמים ב־21. " +
    "לכן במשבצת המסומנת, שבולטת החוצה, מה שעודף: הספרה 1"]);
});

test("a cage's overlaps with a unit, and its hidden single", () => {
  const g = killerGame(new Array(16).fill(0));
  const pointing = { technique: "cagePointing", units: [{ kind: "cage", index: 0 }, { kind: "row", index: 0 }],
    cells: [0, 1], removals: [{ cell: 2, digits: [1] }], cell: -1, digit: 1, digits: [] };
  const claiming = { technique: "cageClaiming", units: [{ kind: "column", index: 0 }, { kind: "cage", index: 4 }],
    cells: [8, 12], removals: [{ cell: 12, digits: [3] }], cell: -1, digit: 2, digits: [] };
  const single = { technique: "hiddenSingle", units: [{ kind: "cage", index: 0 }], cells: [], removals: [],
    cell: 0, digit: 1, digits: [] };
  takeHint(g, { technique: "cagePointing", steps: [pointing, claiming, single] });
  assert.equal(g.mark.unit.size, 4, "the row, with the cage in it");
  assert.deepEqual(hintStep(g).lines, ["בכל דרך להשלים את סכום הכלוב יש את הספרה 1, ובכלוב היא יכולה להיות רק בשורה 1, " +
    "לכן היא לא יכולה להיות במשבצות האחרות של השורה"]);
  hintStep(g);
  assert.deepEqual(hintStep(g).lines, ["הסתכלו על העמודה 1 ועל הכלוב וסכומו"]);
  assert.match(hintStep(g).lines[0], /^בעמודה 1 הספרה 2 יכולה להיות רק בכלוב המסומן, לכן הכלוב מכיל אותה שם/);
  hintStep(g);
  assert.deepEqual(hintStep(g).lines, ["בכלוב המסומן יש ספרה שיכולה להיות רק במשבצת המסומנת"]);
  assert.deepEqual(hintStep(g).lines, ["עכשיו כל דרך להשלים את סכום הכלוב, 3, צריכה את הספרה 1, ובכלוב היא יכולה " +
    "להיות רק במשבצת הזו"]);
});

// A 9×9 x board and a 6×6 jigsaw board: their steps name the diagonal and the
// region, and mark their cells.
function variantGame(n, p) {
  const s = n === 9 ? { br: 3, bc: 3 } : { br: 2, bc: 3 };
  const grid = new Array(n * n).fill(0);
  return {
    i: 0, p: { size: n, grid, solution: new Array(n * n).fill(1), ...p }, n, ...s, sym: "digits", cur: grid.slice(),
    notes: new Array(n * n).fill(0), sel: -1, noteMode: false, done: false, hints: 0, showBad: false,
    hinted: new Array(n * n).fill(false), hintNotes: new Array(n * n).fill(false), mark: null, ladder: null,
    asking: false,
  };
}
// Six regions of six cells: three columns of two, each split into a top and a bottom half.
const REGIONS = [
  0, 0, 1, 1, 2, 2, 0, 0, 1, 1, 2, 2, 0, 0, 1, 1, 2, 2,
  3, 3, 4, 4, 5, 5, 3, 3, 4, 4, 5, 5, 3, 3, 4, 4, 5, 5,
];
const marked = (g) => [...Array(g.n * g.n).keys()].filter((i) => hintClasses(g, i).includes("hunit"));

test("on an x board a hidden single names the diagonal and marks it", () => {
  const g = variantGame(9, { variant: "x" });
  const step = { technique: "hiddenSingle", units: [{ kind: "diagonal", index: 1 }], cells: [], removals: [],
    cell: 16, digit: 1 };
  assert.deepEqual(takeHint(g, { technique: "hiddenSingle", steps: [step] }).lines,
    ["באלכסון המסומן יש ספרה שיכולה להיות רק במשבצת המסומנת"]);
  assert.deepEqual(marked(g), [8, 16, 24, 32, 40, 48, 56, 64, 72], "top-right to bottom-left");
  assert.deepEqual(hintStep(g).lines, ["באלכסון המסומן הספרה 1 יכולה להיות רק במשבצת הזו"]);
  assert.equal(hintRequest(g).variant, "x");
});

test("a diagonal meets a box: claiming and pointing say which is which", () => {
  const claim = { technique: "claiming", units: [{ kind: "diagonal", index: 0 }, { kind: "box", index: 4 }],
    cells: [30, 40], removals: [{ cell: 31, digits: [1] }], cell: -1, digit: 1 };
  const point = { technique: "pointing", units: [{ kind: "box", index: 0 }, { kind: "diagonal", index: 0 }],
    cells: [0, 10], removals: [{ cell: 30, digits: [1] }], cell: -1, digit: 1 };
  const single = { technique: "nakedSingle", units: [{ kind: "row", index: 4 }, { kind: "column", index: 4 },
    { kind: "box", index: 4 }, { kind: "diagonal", index: 0 }, { kind: "diagonal", index: 1 }], cells: [],
  removals: [], cell: 40, digit: 1 };
  let g = variantGame(9, { variant: "x" });
  assert.deepEqual(takeHint(g, { technique: "claiming", steps: [claim, single] }).lines,
    ["הסתכלו על האלכסון המסומן ועל הריבוע המסומן"]);
  assert.deepEqual(hintStep(g).lines, ["באלכסון המסומן הספרה 1 יכולה להיות רק בריבוע המסומן, " +
    "לכן היא לא יכולה להיות במשבצות האחרות של הריבוע"]);
  hintStep(g);
  hintStep(g);
  assert.deepEqual(hintStep(g).lines, ["עכשיו למשבצת הזו נשארה רק הספרה 1: כל שאר הספרות כבר נמצאות " +
    "בשורה, בעמודה, בריבוע או באלכסונים שלה"]);
  g = variantGame(9, { variant: "x" });
  assert.deepEqual(takeHint(g, { technique: "pointing", steps: [point, single] }).lines,
    ["הסתכלו על הריבוע המסומן ועל האלכסון שעובר בו"]);
  assert.deepEqual(hintStep(g).lines, ["בריבוע המסומן הספרה 1 יכולה להיות רק באלכסון המסומן, " +
    "לכן היא לא יכולה להיות במשבצות האחרות של האלכסון"]);
});

test("on a jigsaw board the steps name the region and mark its cells", () => {
  const point = { technique: "pointing", units: [{ kind: "region", index: 4 }, { kind: "row", index: 3 }],
    cells: [20, 21], removals: [{ cell: 18, digits: [1] }], cell: -1, digit: 1 };
  const pair = { technique: "nakedPair", units: [{ kind: "region", index: 1 }], cells: [2, 3], digits: [1, 2],
    removals: [{ cell: 8, digits: [1] }], cell: -1, digit: 0 };
  const single = { technique: "nakedSingle", units: [{ kind: "row", index: 3 }, { kind: "column", index: 0 },
    { kind: "region", index: 3 }], cells: [], removals: [], cell: 18, digit: 1 };
  let g = variantGame(6, { variant: "jigsaw", regions: REGIONS });
  assert.deepEqual(takeHint(g, { technique: "pointing", steps: [point, single] }).lines,
    ["הסתכלו על האזור המסומן ועל השורה שעוברת בו"]);
  assert.deepEqual(marked(g), [18, 19, 20, 21, 22, 23, 26, 27, 32, 33], "the region and the row");
  assert.deepEqual(hintStep(g).lines, ["באזור המסומן הספרה 1 יכולה להיות רק בשורה 4, " +
    "לכן היא לא יכולה להיות במשבצות האחרות של השורה"]);
  hintStep(g);
  hintStep(g);
  assert.deepEqual(hintStep(g).lines, ["עכשיו למשבצת הזו נשארה רק הספרה 1: כל שאר הספרות כבר נמצאות " +
    "בשורה, בעמודה או באזור שלה"]);
  g = variantGame(6, { variant: "jigsaw", regions: REGIONS });
  assert.deepEqual(takeHint(g, { technique: "nakedPair", steps: [pair, single] }).lines,
    ["באזור המסומן יש שתי משבצות שיכולות להכיל רק אותן שתי ספרות"]);
  assert.match(hintStep(g).lines[0], /במשבצות האחרות של האזור$/);
  assert.deepEqual(hintRequest(g).regions, REGIONS);
});
