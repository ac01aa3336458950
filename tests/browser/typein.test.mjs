// A puzzle typed in from a book, in a real chromium against the real program:
// typed or pasted, checked by the server, played with a hint and added to the
// booklet; a board with no solution or several cannot be. Set HINT_SHOTS to a
// folder to keep screenshots.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { launch, startApp } from "./lib.mjs";
import { openPage, closePage, openTypeIn, checkTypeIn } from "./ui-page.mjs";

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const shots = process.env.HINT_SHOTS;
if (shots) mkdirSync(shots, { recursive: true });

// A table of typed boards: what the page says of each, and whether it can be kept.
const BOARDS = [
  { name: "valid-9", size: 9,
    text: "000710003003002670000000010000007860000600090200350001809000000006001020500040000",
    says: /^סודוקו תקין: יש לו פתרון אחד בדיוק\. הרמה שלו לפי הבדיקה שלנו: מומחה\.$/, ok: true, level: "expert" },
  { name: "valid-6", size: 6, text: "634... ...... .4.63. 3...2. .2.... ...54.",
    says: /^סודוקו תקין: יש לו פתרון אחד בדיוק\. הרמה שלו לפי הבדיקה שלנו: קשה\.$/, ok: true, level: "hard" },
  { name: "two", size: 6, text: "...... ...... .4.63. 3...2. .2.... ...54.",
    says: /^לסודוקו הזה יש יותר מפתרון אחד, ולכן הוא לא סודוקו תקין/, ok: false },
  { name: "none", size: 9, text: "......................................................9............9..........123",
    says: /^לסודוקו הזה אין פתרון/, ok: false },
];

async function withApp(fn) {
  const app = await startApp();
  try {
    assert.equal((await app.post("/api/accept")).status, 200);
    await fn(app);
  } finally {
    await app.stop();
    app.cleanup();
  }
}

const result = (page) => page.locator("#tResult").textContent();
// The typed board's digits by cell index, and as the user sees them: row by
// row from the top, each row from the left, by where each cell stands.
const typedCells = (page) => page.locator("#tBoard .sc").evaluateAll((cs) => cs.map((c) => Number(c.textContent.trim() || 0)));
const asDrawn = (page, sel) => page.locator(sel + " .sc").evaluateAll((cs) => cs
  .map((c) => ({ r: c.getBoundingClientRect(), v: Number(c.textContent.trim() || 0) }))
  .sort((a, b) => (Math.abs(a.r.top - b.r.top) > 2 ? a.r.top - b.r.top : a.r.left - b.r.left)).map((x) => x.v));
// A pasted line as the grid it fills: each row read from the left, and the
// page's cell 0 stands at the right of the top row.
const gridOfLine = (digits, n) => digits.map((_, i) => digits[Math.floor(i / n) * n + (n - 1 - (i % n))]);


test("typed boards from a table: checked, and only a proper one offered to play and keep", async () => {
  await withApp(async (app) => {
    const page = await openPage(browser, app);
    await openTypeIn(page);
    for (const b of BOARDS) {
      await page.locator("#tPaste").fill(b.text);
      const want = [...b.text].filter((ch) => /[0-9.]/.test(ch)).map((ch) => (ch === "." ? 0 : Number(ch)));
      assert.deepEqual(await asDrawn(page, "#tBoard"), want, b.name + ": the line as the board shows it");
      assert.deepEqual(await typedCells(page), gridOfLine(want, b.size), b.name);
      assert.equal(await page.locator(`input[name="tSize"][value="${b.size}"]`).isChecked(), true, b.name);
      await checkTypeIn(page);
      assert.match(await result(page), b.says, b.name);
      assert.equal(await page.locator("#tPlay").isVisible(), b.ok, b.name);
      assert.equal(await page.locator("#tAdd").isVisible(), b.ok, b.name);
      if (shots && (b.name === "valid-9" || b.name === "none")) await page.screenshot({ path: join(shots, `typein-${b.name}.png`) });
      // A change after the check takes its answer away.
      await page.locator("#tBoard").focus();
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("Delete");
      if (gridOfLine(want, b.size)[b.size]) {
        assert.equal(await result(page), "", b.name);
        assert.equal(await page.locator("#tAdd").isVisible(), false, b.name);
      }
    }
    await closePage(page);
  });
});

test("a board typed digit by digit, a repeated digit marked and refused", async () => {
  await withApp(async (app) => {
    const page = await openPage(browser, app);
    await openTypeIn(page);
    await page.locator('input[name="tSize"][value="6"]').check({ force: true });
    assert.equal(await page.locator("#tBoard .sc").count(), 36);
    // 6 3 4 in the first row, from the right; then a second 6 in the same row.
    await page.locator('#tBoard .sc[data-i="0"]').click();
    for (const k of ["6", "ArrowLeft", "3", "ArrowLeft", "4", "ArrowLeft", "7", "6"]) await page.keyboard.press(k);
    const cells = await typedCells(page);
    assert.deepEqual(cells.slice(0, 6), [6, 3, 4, 6, 0, 0], "7 is not a digit of a 6×6 board");
    assert.deepEqual(await page.locator("#tBoard .sc.bad").evaluateAll((cs) => cs.map((c) => Number(c.dataset.i))), [0, 3]);
    assert.match(await result(page), /^ספרות שחוזרות באותה שורה, עמודה או ריבוע מסומנות באדום/);
    // The server says the same of such a board.
    const r = await app.post("/api/check", { size: 6, grid: cells });
    assert.equal(r.status, 400);
    assert.equal(r.text, "אותה ספרה מופיעה פעמיים באותה שורה, עמודה או ריבוע\n");
    // A paste of the wrong length leaves the board as it was.
    await page.locator("#tPaste").fill("12345");
    assert.match(await result(page), /צריך 36 תווים/);
    assert.deepEqual((await typedCells(page)).slice(0, 6), [6, 3, 4, 6, 0, 0]);
    await page.keyboard.press("Escape");
    await page.locator("#typein").waitFor({ state: "hidden" });
    await closePage(page);
  });
});

test("a proper typed puzzle is played with a hint and added to the booklet", async () => {
  await withApp(async (app) => {
    const page = await openPage(browser, app);
    await openTypeIn(page);
    const b = BOARDS[0];
    await page.locator("#tPaste").fill(b.text);
    await checkTypeIn(page);
    await page.locator("#tPlay").click();
    await page.locator("#game").waitFor();
    assert.equal(await page.locator("#gTitle").textContent(), "הסודוקו שהקלדתם");
    const empty = await page.locator("#gBoard .sc:not(.given)").count();
    for (let k = 0; k < 3; k++) {
      const before = await page.locator("#gCell").textContent();
      await page.getByRole("button", { name: "💡 רמז" }).click();
      await page.waitForFunction((t) => document.getElementById("gCell").textContent !== t, before);
    }
    assert.equal(await page.locator("#gBoard .sc.hinted").count(), 1, "the third press placed a digit");
    assert.ok(empty > 0);
    if (shots) await page.screenshot({ path: join(shots, "typein-played.png") });
    await page.keyboard.press("Escape");
    await page.locator("#game").waitFor({ state: "hidden" });
    assert.equal(await page.locator("#typein").isVisible(), true, "back to the typed board");

    await page.locator("#tAdd").click();
    await page.locator("#typein").waitFor({ state: "hidden" });
    await page.locator(".card").first().waitFor();
    assert.equal(await page.locator(".card").count(), 1);
    await page.waitForTimeout(600); // the draft is saved a moment later
    const state = await app.post("/api/state");
    const kept = state.json.draft.puzzles;
    assert.equal(kept.length, 1);
    const grid = gridOfLine([...b.text].map(Number), 9);
    assert.deepEqual(kept[0].grid, grid);
    assert.equal(kept[0].seed, 0);
    assert.equal(kept[0].clues, grid.filter(Boolean).length);
    assert.equal(kept[0].level, b.level);
    assert.equal(kept[0].size, 9);
    assert.equal(kept[0].solution.length, 81);
    // And it plays from its card like any other.
    await page.locator(".card").first().getByRole("button", { name: "▶ לשחק" }).click();
    await page.locator("#game").waitFor();
    assert.equal(await page.locator("#gTitle").textContent(), "סודוקו 1");
    await closePage(page);
  });
});
