// Sheets for the youngest and for a class, the way a teacher makes them in the
// page: shapes or letters instead of digits on the cards, in the game and in
// the saved files; a name line; level labels left off; remembered in the draft.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launch, startApp } from "./lib.mjs";
import { openPage, closePage, record, makeBatch, boardDigits, cell, selected, saveAs } from "./ui-page.mjs";
import { GLYPHS } from "./booklets.mjs";
import { words, key } from "./pdf-words.mjs";

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

async function withApp(fn) {
  let app = await startApp();
  try {
    assert.equal((await app.post("/api/accept")).status, 200);
    await fn(app, (next) => { app = next; });
  } finally {
    await app.stop();
    app.cleanup();
  }
}

const radio = (page, name, value) => page.locator(`label:has(input[name="${name}"][value="${value}"])`);
const shown = (grid, set) => grid.map((v) => (v ? GLYPHS[set][v - 1] : ""));

// Each keypad key: the glyph it enters and the digit key that types it.
const keys = (page) => page.locator("#gPad button").evaluateAll((bs) => bs.map((b) => ({
  glyph: [...b.childNodes].filter((x) => x.nodeType === 3).map((x) => x.textContent).join(""),
  key: b.querySelector("small")?.textContent ?? "",
})));

test("shapes on a 6×6 card and in the game, typed with digit keys; the choice in the booklet and the draft", async () => {
  await withApp(async (app, setApp) => {
    let page = await openPage(browser, app);
    await radio(page, "size", "6").click();
    const [p] = await makeBatch(page, { easy: 1, medium: 0, hard: 0 });
    // Digits until asked otherwise.
    assert.deepEqual(await boardDigits(page, page.locator(".card .sb").first()), shown(p.grid, "digits"));
    await radio(page, "symbols", "shapes").click();
    assert.deepEqual(await boardDigits(page, page.locator(".card .sb").first()), shown(p.grid, "shapes"));

    await page.locator(".card").first().getByRole("button", { name: "▶ לשחק" }).click();
    await page.locator("#game").waitFor();
    assert.deepEqual(await keys(page), GLYPHS.shapes.map((g, k) => ({ glyph: g, key: String(k + 1) })));
    const empty = p.grid.indexOf(0);
    await cell(page, empty).click();
    assert.equal(await selected(page), empty);
    await page.keyboard.press("3");
    assert.equal((await cell(page, empty).textContent()).trim(), GLYPHS.shapes[2]);
    // Notes show the shapes too.
    await page.keyboard.press("3");
    await page.keyboard.press("n");
    await page.keyboard.press("2");
    await page.keyboard.press("5");
    assert.equal(await cell(page, empty).locator(".notes").textContent(), GLYPHS.shapes[1] + GLYPHS.shapes[4]);
    await page.keyboard.press("n");
    // The keypad enters the shape of its digit.
    await page.locator('#gPad button[data-d="6"]').click();
    assert.equal((await cell(page, empty).textContent()).trim(), GLYPHS.shapes[5]);
    await page.keyboard.press("Escape");

    await page.locator("#nameLine").check();
    await page.locator("#showLevels").uncheck();
    const sent = record(page, "/api/docx");
    const word = await saveAs(page, "Word");
    const b = JSON.parse(sent[0]);
    assert.deepEqual([b.symbols, b.nameLine, b.showLevels], ["shapes", true, false]);
    assert.ok(word.name.endsWith(".docx"));
    await page.waitForTimeout(700);  // the draft is saved 400 ms after the last change
    await closePage(page);

    setApp(app = await app.restart());
    page = await openPage(browser, app);
    assert.ok(await page.locator('input[name="symbols"][value="shapes"]').isChecked());
    assert.ok(await page.locator("#nameLine").isChecked());
    assert.ok(!(await page.locator("#showLevels").isChecked()));
    assert.deepEqual(await boardDigits(page, page.locator(".card .sb").first()), shown(p.grid, "shapes"));
    // 9×9 has no shapes: the choice falls back to digits and says why.
    assert.ok(await page.locator("#shapesNote").isHidden());
    await radio(page, "size", "9").click();
    assert.ok(await page.locator('input[name="symbols"][value="shapes"]').isDisabled());
    assert.ok(await page.locator('input[name="symbols"][value="digits"]').isChecked());
    assert.ok(await page.locator("#shapesNote").isVisible());
    await closePage(page);
  });
});

test("a 9×9 letters booklet with a name line and no levels, saved as PDF", async () => {
  await withApp(async (app) => {
    const page = await openPage(browser, app);
    await page.locator("#title").fill("אותיות");
    const puzzles = await makeBatch(page, { easy: 1, medium: 1, hard: 0, expert: 0 });
    await radio(page, "symbols", "letters").click();
    assert.deepEqual(await boardDigits(page, page.locator(".card .sb").nth(1)), shown(puzzles[1].grid, "letters"));
    await page.locator("#nameLine").check();
    await page.locator("#showLevels").uncheck();
    const pdf = await saveAs(page, "PDF");
    const [first, solutions] = words(pdf.path);
    // Readers store Hebrew in logical or visual order: words compare by their letters.
    const texts = (p) => p.ws.map((w) => key(w.text));
    assert.ok(texts(first).includes(key("שם:")), "the name line");
    assert.ok(!texts(solutions).includes(key("שם:")), "no name line on the solution sheet");
    for (const level of ["קל", "בינוני"]) assert.ok(!texts(first).includes(key(level)), level);
    // Every given of both boards is its letter, and no digit stands in a board.
    const letters = texts(first).filter((t) => GLYPHS.letters.includes(t)).length;
    assert.equal(letters, puzzles.reduce((n, p) => n + p.grid.filter(Boolean).length, 0));
    assert.ok(!texts(first).some((t) => /^[1-9]$/.test(t) && !["1", "2"].includes(t)));
    await closePage(page);
  });
});

test("a 4×4 shapes booklet: made, played with the keypad, five copies of a card for a class, saved as Word and PDF", async () => {
  await withApp(async (app) => {
    const page = await openPage(browser, app);
    await page.locator("#title").fill("צורות לגן");
    await radio(page, "size", "4").click();
    // Only the two levels a 4×4 board has.
    assert.deepEqual(await page.locator("#levels .lvl b").allTextContents(), ["קל", "בינוני"]);
    await radio(page, "symbols", "shapes").click();
    const made = await makeBatch(page, { easy: 2, medium: 1 });
    assert.deepEqual(made.map((p) => [p.size, p.level]), [[4, "easy"], [4, "easy"], [4, "medium"]]);
    assert.deepEqual(await boardDigits(page, page.locator(".card .sb").first()), shown(made[0].grid, "shapes"));

    // Played with the keypad alone: four keys of shapes, each cell its shape.
    await page.locator(".card").first().getByRole("button", { name: "▶ לשחק" }).click();
    await page.locator("#game").waitFor();
    assert.deepEqual((await keys(page)).map((k) => k.glyph), GLYPHS.shapes.slice(0, 4));
    const p = made[0];
    for (let k = 0; k < 16; k++) {
      if (p.grid[k]) continue;
      await cell(page, k).click();
      await page.locator(`#gPad button[data-d="${p.solution[k]}"]`).click();
      assert.equal((await cell(page, k).textContent()).trim(), GLYPHS.shapes[p.solution[k] - 1]);
    }
    await page.locator("#win").waitFor();
    await page.locator("#winClose").click();

    // Five copies of the first card, right after it.
    const variants = record(page, "/api/variants");
    await page.locator(".card").first().getByRole("button", { name: "👥 עותקים לכיתה" }).click();
    assert.equal(await page.getByLabel("כמה עותקים?").inputValue(), "5");
    const reply = page.waitForResponse((r) => r.url().endsWith("/api/variants"));
    await page.getByRole("button", { name: "יצירה", exact: true }).click();
    const copies = await (await reply).json();
    const sent = JSON.parse(variants[0]);
    assert.equal(sent.count, 5);
    assert.deepEqual(sent.puzzle, made[0]);
    await page.locator(".card").nth(7).waitFor();
    assert.equal(await page.locator(".card").count(), 8);
    for (let k = 1; k <= 5; k++) {
      const card = page.locator(".card").nth(k);
      assert.ok((await card.textContent()).includes("עותק של 1"), `card ${k + 1} is a copy of 1`);
      assert.deepEqual(await boardDigits(page, card.locator(".sb")), shown(copies[k - 1].grid, "shapes"));
    }
    // The copies keep the size, the level and the number of givens, and differ.
    const grids = new Set([made[0], ...copies].map((c) => c.grid.join("")));
    assert.equal(grids.size, 6);
    for (const c of copies) assert.deepEqual([c.size, c.level, c.clues], [4, made[0].level, made[0].clues]);
    // The next puzzles moved on, unchanged.
    assert.deepEqual(await boardDigits(page, page.locator(".card .sb").nth(6)), shown(made[1].grid, "shapes"));

    const sentDocx = record(page, "/api/docx");
    await saveAs(page, "Word");
    const b = JSON.parse(sentDocx[0]);
    assert.deepEqual([b.symbols, b.puzzles.length], ["shapes", 8]);
    // Each copy goes with the seed of its original and its number among its copies.
    assert.deepEqual(b.puzzles.slice(1, 6), copies.map((c, k) => ({ ...c, copyOf: made[0].seed, copy: k + 1 })));
    const pdf = await saveAs(page, "PDF");
    const pages = words(pdf.path);
    // Four to a sheet: two puzzle sheets, then the solutions of all eight.
    assert.equal(pages.length, 3);
    const glyphs = (pg) => pg.ws.filter((w) => GLYPHS.shapes.includes(w.text)).length;
    const given = b.puzzles.reduce((n, q) => n + q.grid.filter(Boolean).length, 0);
    assert.equal(glyphs(pages[0]) + glyphs(pages[1]), given);
    assert.equal(glyphs(pages[2]), 8 * 16);
    await closePage(page);
  });
});
