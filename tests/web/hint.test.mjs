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
