// The page's reading of the board catalogue (web/shared/catalogue.js) and the
// board geometry built on it (web/shared/board.js).
import "./catalogue-fixture.mjs";
import { test } from "node:test";
import assert from "node:assert/strict";
import { board, levelName, glyph, canShow, symbolsFor, isSymbolSet } from "../../web/shared/catalogue.js";
import { shape, cellAt } from "../../web/shared/board.js";

test("a size that no board has is read as 9×9, as the server reads it", () => {
  const cases = [[9, 9], [6, 6], [4, 4], [7, 9], ["6", 9], [undefined, 9], [0, 9]];
  for (const [size, n] of cases) assert.equal(board(size).size, n, String(size));
  assert.deepEqual(shape(6), { n: 6, br: 2, bc: 3 });
  assert.deepEqual(shape(4), { n: 4, br: 2, bc: 2 });
  assert.deepEqual(shape("4"), { n: 9, br: 3, bc: 3 });
});

test("a board shows the booklet's symbols where it can, else digits; never a mix", () => {
  const cases = [
    // board size, booklet's set, what the board shows
    [9, "shapes", "digits"], [6, "shapes", "shapes"], [4, "shapes", "shapes"],
    [9, "letters", "letters"], [4, "digits", "digits"], [6, "emoji", "digits"],
  ];
  for (const [size, set, shows] of cases) {
    assert.equal(symbolsFor({ size }, set), shows, `${size} ${set}`);
    assert.equal(canShow(size, set), shows === set, `${size} ${set}`);
  }
  assert.ok(isSymbolSet("letters") && !isSymbolSet("emoji") && !isSymbolSet("hasOwnProperty"));
});

test("glyphs and level names come from the catalogue; a digit without a glyph stays a digit", () => {
  assert.deepEqual([glyph(1, "letters"), glyph(5, "shapes"), glyph(7, "shapes"), glyph(3, "emoji")], ["א", "\u2666", "7", "3"]);
  assert.deepEqual(["easy", "expert", "nope"].map(levelName), ["קל", "מומחה", ""]);
});

test("a row read from the left starts at the board's last column: column 0 stands at the right", () => {
  assert.deepEqual([0, 1, 2, 3].map((c) => cellAt(4, 0, c)), [3, 2, 1, 0]);
  assert.equal(cellAt(9, 8, 0), 80);
  assert.equal(cellAt(6, 2, 5), 12);
});
