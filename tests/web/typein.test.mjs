// A pasted line (web/page/typein.js) as the board it fills: its length picks
// the board from the catalogue, and it reads the board as printed, each row
// from the left, while the page's cell 0 stands at the right of the top row.
import "./catalogue-fixture.mjs";
import { test } from "node:test";
import assert from "node:assert/strict";
import { pastedGrid } from "../../web/page/typein.js";

test("a pasted line fills its board row by row, each row from the left", () => {
  const cases = [
    // line, the board it names, the grid by cell index
    { line: "1234 3412 2143 4321", n: 4, grid: [4, 3, 2, 1, 2, 1, 4, 3, 3, 4, 1, 2, 1, 2, 3, 4] },
    { line: "1..2|....|....|..3.", n: 4, grid: [2, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0] },
    { line: "1".padEnd(36, "0"), n: 6, grid: [0, 0, 0, 0, 0, 1].concat(new Array(30).fill(0)) },
    { line: "0".repeat(80) + "9", n: 9, grid: new Array(72).fill(0).concat([9], new Array(8).fill(0)) },
  ];
  for (const c of cases) assert.deepEqual(pastedGrid(c.line), { n: c.n, grid: c.grid }, c.line);
});

test("a line of no board's length, or with a digit its board lacks, fills nothing", () => {
  for (const line of ["", "12345", "1".repeat(17), "5".padEnd(16, "."), "7".padEnd(36, "."), "1".repeat(82)]) {
    assert.equal(pastedGrid(line), null, JSON.stringify(line));
  }
});
