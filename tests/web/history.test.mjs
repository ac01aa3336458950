// The game's undo and redo (web/page/history.js), on game records made the way
// the page makes them, changed by the game's own rules.
import { test } from "node:test";
import assert from "node:assert/strict";
import * as rules from "../../web/page/rules.js";
import * as history from "../../web/page/history.js";

const SHAPES = { 9: { n: 9, br: 3, bc: 3 }, 6: { n: 6, br: 2, bc: 3 }, 4: { n: 4, br: 2, bc: 2 } };

function game(n, givenCells) {
  const s = SHAPES[n];
  const solution = [];
  for (let r = 0; r < n; r++) {
    for (let c = 0; c < n; c++) solution.push(((r * s.bc + Math.floor(r / s.br) + c) % n) + 1);
  }
  const grid = solution.map((v, i) => (givenCells.includes(i) ? v : 0));
  return {
    ...s, p: { grid, solution }, cur: grid.slice(), notes: new Array(n * n).fill(0), noteMode: false,
    hinted: new Array(n * n).fill(false), hintNotes: new Array(n * n).fill(false), history: history.newHistory(),
  };
}

// One move of the player's, kept the way the game keeps it.
function play(g, i, d, noteMode = false) {
  const before = history.snapshot(g);
  g.noteMode = noteMode;
  rules.putDigit(g, i, d);
  return history.record(g, before, i);
}

const board = (g) => ({ cur: g.cur.slice(), notes: g.notes.slice(), hinted: g.hinted.slice(), hintNotes: g.hintNotes.slice() });
const bits = (...ds) => ds.reduce((m, d) => m | (1 << d), 0);

test("a cell's state holds its digit, every note of a 9×9 board and both hint marks", () => {
  const g = game(9, []);
  const cases = [
    { cur: 0, notes: 0, hinted: false, hintNotes: false },
    { cur: 9, notes: 0, hinted: true, hintNotes: false },
    { cur: 0, notes: bits(1, 2, 3, 4, 5, 6, 7, 8, 9), hinted: false, hintNotes: true },
    { cur: 4, notes: bits(9), hinted: true, hintNotes: true },
  ];
  for (const c of cases) {
    Object.assign(g, { cur: [c.cur], notes: [c.notes], hinted: [c.hinted], hintNotes: [c.hintNotes] });
    const v = history.cellState(g, 0);
    Object.assign(g, { cur: [7], notes: [0], hinted: [false], hintNotes: [false] });
    history.setCell(g, 0, v);
    assert.deepEqual({ cur: g.cur[0], notes: g.notes[0], hinted: g.hinted[0], hintNotes: g.hintNotes[0] }, c);
  }
});

test("a digit that clears its peers' notes is undone whole, and redone whole", () => {
  const g = game(9, [0, 40, 80]);
  // Notes of 5 in the row, the column and the box of cell 10, and in a cell
  // that is no peer of it; one of them filled by a hint.
  for (const i of [12, 19, 64, 50]) play(g, i, 5, true);
  g.hintNotes[19] = true;
  play(g, 19, 3, true);
  const before = board(g);
  assert.ok(play(g, 10, 5));
  assert.equal(g.cur[10], 5);
  assert.deepEqual([12, 19, 64].map((i) => g.notes[i] & bits(5)), [0, 0, 0], "the 5 left its peers' notes");
  assert.equal(g.notes[50], bits(5), "a cell that is no peer keeps its note");
  const after = board(g);

  assert.equal(history.undo(g), 10, "the step was made on cell 10");
  assert.deepEqual(board(g), before);
  assert.ok(g.hintNotes[19], "the hint's mark on the notes comes back with them");
  assert.equal(history.redo(g), 10);
  assert.deepEqual(board(g), after);
  // All the way back, then nothing more to undo.
  while (history.undo(g) !== null);
  assert.deepEqual(board(g).cur, g.p.grid);
  assert.ok(g.notes.every((m) => m === 0));
  assert.equal(history.undo(g), null);
  assert.equal(g.history.redo.length, 6);
  while (history.redo(g) !== null);
  assert.deepEqual(board(g), after);
});

test("a change after undo drops what could be redone; a press that changes nothing keeps it", () => {
  const g = game(6, [0]);
  play(g, 1, 2);
  play(g, 2, 3);
  history.undo(g);
  assert.equal(g.history.redo.length, 1);
  // Erasing an empty cell changes nothing: no step.
  const before = history.snapshot(g);
  g.cur[2] = 0;
  g.notes[2] = 0;
  assert.equal(history.record(g, before, 2), false);
  assert.equal(g.history.undo.length, 1);
  assert.equal(g.history.redo.length, 1, "the redo is still there");
  // A real move ends the redo branch.
  assert.ok(play(g, 3, 4));
  assert.deepEqual(g.history.redo, []);
  assert.equal(history.redo(g), null);
  assert.equal(g.cur[2], 0, "the undone digit stays undone");
  assert.deepEqual(g.history.undo.map((s) => s[0]), [1, 3]);
});

test("the history keeps the latest steps up to its limit", () => {
  const g = game(9, []);
  const extra = 25;
  // Notes toggled on and off in the first cells, one step each.
  for (let k = 0; k < history.HISTORY_LIMIT + extra; k++) play(g, k % 80, (k % 9) + 1, true);
  assert.equal(g.history.undo.length, history.HISTORY_LIMIT);
  const last = board(g);
  let undone = 0;
  while (history.undo(g) !== null) undone++;
  assert.equal(undone, history.HISTORY_LIMIT);
  // The board as it stood after the steps that were dropped.
  const h = game(9, []);
  for (let k = 0; k < extra; k++) play(h, k % 80, (k % 9) + 1, true);
  assert.deepEqual(board(g), board(h));
  while (history.redo(g) !== null);
  assert.deepEqual(board(g), last);
});

// The draft keeps the history as JSON and reads it back onto the saved cells.
function reload(g, room = Infinity) {
  const kept = history.historyForDraft(g.history, room);
  const saved = JSON.parse(JSON.stringify({ cells: history.snapshot(g), undo: kept.undo, redo: kept.redo }));
  const h = game(g.n, g.p.grid.flatMap((v, i) => (v ? [i] : [])));
  saved.cells.forEach((v, i) => history.setCell(h, i, v));
  h.history = history.readHistory(h, saved.undo, saved.redo);
  return { h, kept };
}

test("a history saved and read back undoes and redoes as before", () => {
  const g = game(9, [0, 1, 2]);
  const moves = [[9, 4], [10, 7], [30, 2], [31, 6], [20, 9]];
  const boards = [board(g)];
  for (const [i, d] of moves) {
    play(g, i, d, i === 30);
    boards.push(board(g));
  }
  history.undo(g);
  history.undo(g);
  const { h } = reload(g);
  assert.deepEqual(board(h), boards[3]);
  assert.equal(h.history.undo.length, 3);
  assert.equal(h.history.redo.length, 2);
  history.redo(h);
  assert.deepEqual(board(h), boards[4]);
  for (const k of [3, 2, 1, 0]) {
    assert.notEqual(history.undo(h), null);
    assert.deepEqual(board(h), boards[k]);
  }
});

test("in little room the draft keeps the steps nearest to the board, and they still read back", () => {
  const g = game(9, []);
  for (let k = 0; k < 40; k++) play(g, k, (k % 9) + 1);
  for (let k = 0; k < 10; k++) history.undo(g);
  const full = history.historyForDraft(g.history, Infinity);
  assert.equal(full.undo.length, 30);
  assert.equal(full.redo.length, 10);
  assert.equal(full.used, [...full.undo, ...full.redo].reduce((t, s) => t + JSON.stringify(s).length + 1, 0));
  for (const room of [0, 40, 400, full.used - 1]) {
    const { h, kept } = reload(g, room);
    assert.ok(kept.used <= room, `${kept.used} within ${room}`);
    assert.deepEqual(kept.undo, g.history.undo.slice(g.history.undo.length - kept.undo.length), "the latest steps to undo");
    assert.deepEqual(kept.redo, g.history.redo.slice(g.history.redo.length - kept.redo.length), "the next steps to redo");
    assert.equal(h.history.undo.length, kept.undo.length, `room ${room}: the kept steps are read`);
    // Move k filled cell k alone: the kept steps reach back and forward as far as they go.
    const filled = () => h.cur.filter(Boolean).length;
    while (history.undo(h) !== null);
    assert.equal(filled(), 30 - kept.undo.length);
    while (history.redo(h) !== null);
    assert.equal(filled(), 30 + kept.redo.length);
  }
  assert.deepEqual(reload(g, 0).h.history, history.newHistory());
});

test("a history that does not belong to the board is not read", () => {
  const g = game(6, [0, 7]);
  play(g, 1, 2);
  play(g, 2, 3, true);
  play(g, 3, 4);
  history.undo(g);
  const kept = JSON.parse(JSON.stringify(history.historyForDraft(g.history, Infinity)));
  const read = (undo, redo) => history.readHistory(g, undo, redo);
  assert.equal(read(kept.undo, kept.redo).undo.length, 2, "its own history reads");
  const EMPTY = history.newHistory();
  const edit = (list, k, at, v) => list.map((s, j) => (j === k ? s.map((x, m) => (m === at ? v : x)) : s));
  const cases = [
    ["the board moved on since", edit(kept.undo, 1, 3, 0), kept.redo],
    ["a redo that starts elsewhere", kept.undo, edit(kept.redo, 0, 2, 5)],
    ["a cell off the board", edit(kept.undo, 0, 1, 36), kept.redo],
    ["a given changed", [[7, 7, 0, history.cellState(g, 7)]], []],
    ["a note of a digit the board lacks", [[2, 2, bits(7) << 4, history.cellState(g, 2)]], []],
    ["a digit the board lacks", [[1, 1, 7, history.cellState(g, 1)]], []],
    ["a step cut short", [kept.undo[0].slice(0, 3)], []],
    ["a step of no cell", [[1]], []],
    ["text for a number", [kept.undo[0].map(String)], []],
    ["not a list of steps", [5], []],
  ];
  for (const [what, undo, redo] of cases) assert.deepEqual(read(undo, redo), EMPTY, what);
  // A draft from before the history was kept has none, and reads as empty.
  assert.deepEqual(read(undefined, undefined), EMPTY);
  assert.deepEqual(read(null, "x"), EMPTY);
});

test("okState: what each cell of a 4×4 board can hold", () => {
  const g = game(4, [0]);
  const given = g.p.grid[0];
  const ok = [[0, given], [1, 0], [1, 4], [1, bits(1, 4) << 4], [1, (1 << 14) | 3], [1, (1 << 15) | (bits(2) << 4)]];
  const bad = [[0, 0], [0, given | (bits(1) << 4)], [1, 5], [1, bits(5) << 4], [1, 1 << 4], [1, 1 << 16], [1, -1], [1, 1.5]];
  for (const [i, v] of ok) assert.ok(history.okState(g, i, v), `cell ${i}: ${v}`);
  for (const [i, v] of bad) assert.ok(!history.okState(g, i, v), `cell ${i}: ${v}`);
});
