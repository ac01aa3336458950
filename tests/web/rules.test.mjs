// The game's rules (web/page/rules.js), imported as the page imports them.
import { test } from "node:test";
import assert from "node:assert/strict";
import * as rules from "../../web/page/rules.js";

const SHAPES = { 9: { n: 9, br: 3, bc: 3 }, 6: { n: 6, br: 2, bc: 3 } };

// A game record as the page keeps it, on a solved grid with some cells given.
function game(n, givenCells) {
  const s = SHAPES[n];
  const solution = [];
  for (let r = 0; r < n; r++) {
    for (let c = 0; c < n; c++) solution.push(((r * s.bc + Math.floor(r / s.br) + c) % n) + 1);
  }
  const grid = solution.map((v, i) => (givenCells.includes(i) ? v : 0));
  return { ...s, p: { grid, solution }, cur: grid.slice(), notes: new Array(n * n).fill(0), noteMode: false };
}

const peersOf = (g, i) => [...Array(g.n * g.n).keys()].filter((k) => k !== i && rules.peers(g, i, k));

test("the solved grid of the fixture breaks no rule", () => {
  for (const n of [9, 6]) {
    const g = game(n, []);
    for (let i = 0; i < n * n; i++) {
      for (const k of peersOf(g, i)) assert.notEqual(g.p.solution[i], g.p.solution[k], `${n}: cells ${i}, ${k}`);
    }
  }
});

test("peers: row, column and box, on 9x9 and on 6x6 with boxes of 2 rows by 3 columns", () => {
  const cases = [
    // n, cell, peers that must be there, cells that must not be peers
    { n: 9, i: 0, yes: [8, 72, 10, 20], no: [30, 12, 28, 80] },
    { n: 9, i: 40, yes: [30, 50, 36, 44, 4, 76], no: [0, 20, 60, 80] },
    { n: 6, i: 0, yes: [5, 30, 7, 8], no: [15, 9, 13, 35] },
    { n: 6, i: 14, yes: [12, 17, 2, 32, 20, 19], no: [9, 27, 0, 35] },
  ];
  for (const { n, i, yes, no } of cases) {
    const g = game(n, []);
    const all = peersOf(g, i);
    // Each cell has n-1 in its row, n-1 in its column and the rest of its box.
    assert.equal(all.length, 2 * (n - 1) + (n - SHAPES[n].bc - (SHAPES[n].br - 1)), `${n}: ${i}`);
    for (const k of yes) assert.ok(rules.peers(g, i, k) && rules.peers(g, k, i), `${n}: ${i} and ${k}`);
    for (const k of no) assert.ok(!rules.peers(g, i, k) && !rules.peers(g, k, i), `${n}: ${i} not ${k}`);
    assert.ok(rules.peers(g, i, i));
  }
});

test("a check marks only the player's digits that differ from the solution", () => {
  const g = game(9, [0, 1]);
  g.cur[2] = g.p.solution[2];
  g.cur[3] = (g.p.solution[3] % 9) + 1;
  const wrong = [...g.cur.keys()].filter((i) => rules.wrong(g, i));
  assert.deepEqual(wrong, [3]);
  assert.ok(rules.isGiven(g, 0) && !rules.isGiven(g, 2));
  assert.ok(!rules.solved(g));
});

test("a placed digit clears that digit's marks from its peers and all marks of its cell", () => {
  for (const n of [9, 6]) {
    const g = game(n, []);
    const i = n + 1;
    g.notes.fill((1 << 1) | (1 << 2));
    rules.putDigit(g, i, 2);
    assert.equal(g.cur[i], 2);
    assert.equal(g.notes[i], 0);
    for (let k = 0; k < n * n; k++) {
      if (k === i) continue;
      const want = rules.peers(g, k, i) ? 1 << 1 : (1 << 1) | (1 << 2);
      assert.equal(g.notes[k], want, `${n}: cell ${k}`);
    }
    rules.putDigit(g, i, 2); // the same digit again empties the cell
    assert.equal(g.cur[i], 0);
  }
});

test("in note mode a digit toggles its mark, empties the cell and leaves the peers alone", () => {
  const g = game(9, []);
  g.cur[10] = 4;
  g.notes[11] = 1 << 5;
  g.noteMode = true;
  rules.putDigit(g, 10, 5);
  assert.equal(g.cur[10], 0);
  assert.equal(g.notes[10], 1 << 5);
  assert.equal(g.notes[11], 1 << 5);
  rules.putDigit(g, 10, 5);
  assert.equal(g.notes[10], 0);
});

test("the board is solved when every cell holds the solution's digit", () => {
  const g = game(6, []);
  g.cur = g.p.solution.slice();
  assert.ok(rules.solved(g));
  g.cur[35] = 0;
  assert.ok(!rules.solved(g));
});

test("peers follow the variant: both diagonals on x, the regions instead of the boxes on jigsaw, cages", () => {
  const x = { ...game(9, []), p: { ...game(9, []).p, variant: "x" } };
  assert.ok(rules.peers(x, 10, 70), "down the top-left to bottom-right diagonal");
  assert.ok(rules.peers(x, 8, 72) && rules.peers(x, 16, 40), "the other diagonal");
  assert.ok(!rules.peers(x, 1, 70), "off the diagonals nothing more");
  assert.ok(!rules.peers(game(9, []), 10, 70), "classic has no diagonals");
  // 6×6 regions of 2 columns by 3 rows.
  const regions = [];
  for (let i = 0; i < 36; i++) regions.push(Math.floor(i / 18) * 3 + Math.floor((i % 6) / 2));
  const j = { ...game(6, []), p: { ...game(6, []).p, variant: "jigsaw", regions } };
  assert.ok(rules.peers(j, 0, 13), "rows 1 and 3 of one region");
  assert.ok(!rules.peers(j, 0, 8), "the same box, another region");
  assert.ok(rules.peers(j, 0, 5) && rules.peers(j, 0, 30), "rows and columns still");
  // A cage across two boxes: its corner cells share nothing else.
  const k = { ...game(6, []), p: { ...game(6, []).p, variant: "killer", cages: [{ cells: [2, 3, 9], sum: 6 }] } };
  assert.ok(rules.peers(k, 2, 9) && !rules.peers(game(6, []), 2, 9));
  assert.ok(!rules.peers(k, 2, 10));
});
