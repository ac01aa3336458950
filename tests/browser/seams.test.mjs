// Where the page's parts meet, as a teacher or a parent meets them: a puzzle
// typed in on the smallest board, one typed from a book into a booklet of
// shapes, copies for a class across a reload, and saving with a double click.
// One short scenario per row, each on a program of its own.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readdirSync } from "node:fs";
import { launch, startApp } from "./lib.mjs";
import { openPage, closePage, record, makeBatch, boardDigits, sheetDrawn, waitToast, saveAs,
  openTypeIn, checkTypeIn } from "./ui-page.mjs";
import { GLYPHS } from "./booklets.mjs";
import { words } from "./pdf-words.mjs";

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const radio = (page, name, value) => page.locator(`label:has(input[name="${name}"][value="${value}"])`);
const stale = (page) => page.locator("#stale");

// A board's digits (or glyphs) as the user sees them: row by row from the
// top, each row from the left, by where each cell stands.
const asDrawn = (board) => board.locator(".sc").evaluateAll((cs) => cs
  .map((c) => ({ r: c.getBoundingClientRect(), t: [...c.childNodes].filter((x) => x.nodeType === 3).map((x) => x.textContent).join("").trim() }))
  .sort((a, b) => (Math.abs(a.r.top - b.r.top) > 2 ? a.r.top - b.r.top : a.r.left - b.r.left)).map((x) => x.t));
// A grid as a book prints it, in the same reading order: the page's cell 0
// stands at the right of the top row.
const readOrder = (grid, n) => grid.map((_, k) => grid[Math.floor(k / n) * n + (n - 1 - (k % n))]);
const lineOf = (grid, n) => readOrder(grid, n).map((d) => (d ? String(d) : ".")).join("");
const shown = (digits, set) => digits.map((d) => (d ? GLYPHS[set][d - 1] : ""));

async function generate(app, size, level, seed) {
  const r = await app.post("/api/generate", { size, items: [level], seed });
  assert.equal(r.status, 200, r.text);
  return r.json[0];
}

async function checkTyped(page) {
  await checkTypeIn(page);
  assert.match(await page.locator("#tResult").textContent(), /^סודוקו תקין/);
}

async function addTyped(page) {
  const cards = await page.locator(".card").count();
  await page.locator("#tAdd").click();
  await page.locator("#typein").waitFor({ state: "hidden" });
  await page.locator(".card").nth(cards).waitFor();
}

async function copies(page, card, k) {
  await page.locator(".card").nth(card).getByRole("button", { name: "👥 עותקים לכיתה" }).click();
  await page.getByLabel("כמה עותקים?").fill(String(k));
  const reply = page.waitForResponse((r) => r.url().endsWith("/api/variants"));
  await page.getByRole("button", { name: "יצירה", exact: true }).click();
  const made = await (await reply).json();
  await page.locator(".card").nth(card + k).waitFor();
  return made;
}

// The draft as the server keeps it, once the page's save has gone out.
async function savedDraft(page, app) {
  await page.waitForTimeout(700);
  return (await app.post("/api/state")).json.draft;
}

const SCENARIOS = [
  {
    name: "4×4 typed in by paste: the dialog offers 4×4, takes 16 characters and shows them as the line reads",
    async run(page, app) {
      const p = await generate(app, 4, "medium", 7);
      await radio(page, "size", "4").click();
      await makeBatch(page, { easy: 1, medium: 0 });
      await openTypeIn(page);
      assert.deepEqual(await page.locator('input[name="tSize"]').evaluateAll((rs) => rs.map((r) => r.value)), ["9", "6", "4"]);
      assert.ok(await page.locator('input[name="tSize"][value="4"]').isChecked());
      assert.equal(await page.locator("#tBoard .sc").count(), 16);
      assert.match(await page.locator("#tPasteLab").textContent(), /16 תווים/);
      const line = lineOf(p.grid, 4);
      await page.locator("#tPaste").fill(line);
      // Cell by cell, the board as drawn is the line as written.
      assert.deepEqual(await asDrawn(page.locator("#tBoard .sb")), [...line].map((ch) => (ch === "." ? "" : ch)));
      await checkTyped(page);
      await addTyped(page);
      // The card, the game and the sheets show the same board.
      const card = page.locator(".card").nth(1), cells = [...line].map((ch) => (ch === "." ? "" : ch));
      assert.deepEqual(await asDrawn(card.locator(".sb")), cells);
      assert.deepEqual(await boardDigits(page, card.locator(".sb")), p.grid.map((d) => (d ? String(d) : "")));
      await card.getByRole("button", { name: "▶ לשחק" }).click();
      await page.locator("#game").waitFor();
      assert.deepEqual((await asDrawn(page.locator("#gBoard"))).map((t) => t.replace(/\D/g, "")), cells);
      assert.equal(await page.locator("#gPad button").count(), 4);
      await page.keyboard.press("Escape");
      await page.getByRole("tab", { name: "תצוגת הדפים" }).click();
      const sheetBoard = page.frameLocator("#frame").locator(".sheet .sb").nth(1);
      await sheetBoard.waitFor();
      assert.deepEqual(await sheetDrawn(sheetBoard), cells);
      // A typed puzzle is no setting of the panel.
      assert.ok(await stale(page).isHidden());
    },
  },
  {
    name: "4×4 typed in by keys, then played with its own four keys",
    async run(page, app) {
      const p = await generate(app, 4, "easy", 3);
      await radio(page, "size", "4").click();
      await openTypeIn(page);
      for (let i = 0; i < 16; i++) {
        if (!p.grid[i]) continue;
        await page.locator(`#tBoard .sc[data-i="${i}"]`).click();
        await page.keyboard.press(String(p.grid[i]));
      }
      // "5" is no digit of a 4×4 board.
      await page.locator('#tBoard .sc[data-i="0"]').click();
      await page.keyboard.press("5");
      assert.deepEqual(await boardDigits(page, page.locator("#tBoard")), p.grid.map((d) => (d ? String(d) : "")));
      await checkTyped(page);
      await page.locator("#tPlay").click();
      await page.locator("#game").waitFor();
      assert.deepEqual(await page.locator("#gPad button").allTextContents(), ["1", "2", "3", "4"]);
    },
  },
  {
    name: "a typed 9×9 in a 4×4 shapes booklet shows digits on its own board, printed, saved and played",
    async run(page) {
      await radio(page, "size", "4").click();
      await radio(page, "symbols", "shapes").click();
      const made = await makeBatch(page, { easy: 2, medium: 0 });
      await openTypeIn(page);
      const book = "000710003003002670000000010000007860000600090200350001809000000006001020500040000";
      await page.locator("#tPaste").fill(book);
      await checkTyped(page);
      await addTyped(page);
      const boards = page.locator(".card .sb");
      for (let k = 0; k < 2; k++) assert.deepEqual(await boardDigits(page, boards.nth(k)), shown(made[k].grid, "shapes"));
      assert.deepEqual(await asDrawn(boards.nth(2)), [...book].map((ch) => (ch === "0" ? "" : ch)));
      // Played: digits on the board, the keypad and in the hints.
      await page.locator(".card").nth(2).getByRole("button", { name: "▶ לשחק" }).click();
      await page.locator("#game").waitFor();
      assert.deepEqual(await page.locator("#gPad button").allTextContents(), GLYPHS.digits);
      const heard = [];
      for (let k = 0; k < 3; k++) {
        const before = await page.locator("#gCell").textContent();
        await page.getByRole("button", { name: "💡 רמז" }).click();
        await page.waitForFunction((t) => document.getElementById("gCell").textContent !== t, before);
        heard.push(await page.locator("#gSay").textContent());
      }
      for (const t of heard) assert.ok(!/צור|[\u25CF\u25A0\u25B2\u2665\u2666\u2663]/.test(t), t);
      assert.match(heard[2], /^כתבנו במשבצת את הספרה [1-9]\.$/);
      const onBoard = (await asDrawn(page.locator("#gBoard"))).join("");
      assert.ok(!/[\u25CF\u25A0\u25B2\u2665\u2666\u2663]/.test(onBoard), onBoard);
      await page.keyboard.press("Escape");
      // The sheets: shapes on the small boards, digits on the big one.
      await page.getByRole("tab", { name: "תצוגת הדפים" }).click();
      const sheets = page.frameLocator("#frame").locator(".sheet");
      await sheets.first().waitFor();
      const sheetBoards = sheets.first().locator(".sb");
      for (let k = 0; k < 2; k++) {
        assert.deepEqual(await sheetDrawn(sheetBoards.nth(k)), readOrder(shown(made[k].grid, "shapes"), made[k].size));
      }
      assert.deepEqual(await sheetDrawn(sheetBoards.nth(2)), [...book].map((ch) => (ch === "0" ? "" : ch)));
      // Saved: the booklet keeps its shapes; the PDF has no shape on the 9×9.
      const sent = record(page, "/api/pdf");
      const pdf = await saveAs(page, "PDF");
      assert.equal(JSON.parse(sent[0]).symbols, "shapes");
      const first = words(pdf.path)[0].ws;
      const shapes = first.filter((w) => GLYPHS.shapes.includes(w.text)).length;
      assert.equal(shapes, made[0].clues + made[1].clues, "every shape on the sheet is a given of a 4×4 board");
      const docx = await saveAs(page, "Word");
      assert.match(docx.name, /\.docx$/);
      assert.ok(await stale(page).isHidden());
    },
  },
  {
    name: "copies keep their marks and their own codes across a reload, without the settings note",
    async run(page, app, reopen) {
      const made = await makeBatch(page, { easy: 1, medium: 1, hard: 0, expert: 0 });
      const got = await copies(page, 0, 3);
      assert.ok(await stale(page).isHidden());
      await savedDraft(page, app);
      page = await reopen(page);
      const marks = await page.locator(".card .lab").allTextContents();
      assert.deepEqual(marks.map((t) => t.includes("עותק של 1")), [false, true, true, true, false], marks.join(" | "));
      assert.ok(await stale(page).isHidden(), "nothing in the panel changed");
      // Each copy prints a code of its own, and that code makes it again.
      const kept = (await app.post("/api/state")).json.draft.puzzles;
      assert.equal(new Set(kept.map((p) => p.code)).size, 5);
      for (const [k, c] of got.entries()) {
        assert.deepEqual([kept[k + 1].copyOf, kept[k + 1].copy, kept[k + 1].code], [made[0].seed, k + 1, c.code]);
        const again = await app.post("/api/variants", { puzzle: made[0], count: 1, seed: c.seed });
        assert.deepEqual(again.json[0].grid, c.grid, `copy ${k + 1} from its seed`);
        const typed = await app.post("/api/puzzle", { code: c.code });
        assert.deepEqual(typed.json.grid, c.grid, `copy ${k + 1} from its code`);
      }
      // A change of a setting is what brings the note.
      await page.getByRole("button", { name: "עוד בינוני", exact: true }).click();
      assert.ok(await stale(page).isVisible());
      return page;
    },
  },
  {
    name: "\"🔄 אחר\" on a copy replaces it without the settings note",
    async run(page) {
      await makeBatch(page, { easy: 1, medium: 0, hard: 0, expert: 0 });
      await copies(page, 0, 2);
      const reply = page.waitForResponse((r) => r.url().endsWith("/api/generate"));
      await page.locator(".card").nth(1).getByRole("button", { name: "🔄 אחר" }).click();
      await reply;
      await page.locator(".card").nth(1).locator(".fresh", { hasText: "הוחלף" }).waitFor();
      const marks = await page.locator(".card .lab").allTextContents();
      assert.deepEqual(marks.map((t) => t.includes("עותק של 1")), [false, false, true], marks.join(" | "));
      assert.ok(await stale(page).isHidden());
    },
  },
  {
    name: "a double click on Word saves one file",
    async run(page, app) {
      await makeBatch(page, { easy: 1, medium: 0, hard: 0, expert: 0 });
      const sent = record(page, "/api/docx");
      const reply = page.waitForResponse((r) => r.url().endsWith("/api/docx"));
      await page.getByRole("button", { name: "Word", exact: true }).dblclick();
      const r = await (await reply).json();
      await waitToast(page, r.name);
      await page.waitForTimeout(500);
      assert.equal(sent.length, 1);
      assert.deepEqual(readdirSync(app.documents).filter((f) => f.endsWith(".docx")), [r.name]);
      // Two clicks that both reach the button before the busy overlay covers
      // it (a touch screen's, a key held down) save once too.
      const again = page.waitForResponse((x) => x.url().endsWith("/api/docx"));
      await page.evaluate(() => {
        const b = [...document.querySelectorAll(".outs button")].find((x) => x.textContent.trim() === "Word");
        b.click();
        b.click();
      });
      await waitToast(page, (await (await again).json()).name);
      await page.waitForTimeout(500);
      assert.equal(sent.length, 2);
      assert.equal(readdirSync(app.documents).filter((f) => f.endsWith(".docx")).length, 2);
    },
  },
];

for (const s of SCENARIOS) {
  test(s.name, async () => {
    const app = await startApp();
    let page;
    try {
      assert.equal((await app.post("/api/accept")).status, 200);
      page = await openPage(browser, app);
      // The same window opened again, as after closing the program and
      // starting it anew: the draft brings the booklet back.
      const reopen = async (old) => {
        await closePage(old);
        page = await openPage(browser, app);
        await page.locator(".card").first().waitFor();
        return page;
      };
      await s.run(page, app, reopen);
      await closePage(page);
    } finally {
      await app.stop();
      app.cleanup();
    }
  });
}
