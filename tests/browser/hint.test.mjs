// The hint button of the game in a real chromium against the real program: a
// wrong entry is corrected first, otherwise the next step is shown, applied
// and said. Set HINT_SHOTS to a folder to keep a screenshot of each hint.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { launch, startApp } from "./lib.mjs";
import { openPage, closePage, record, makeBatch, cell, selected, hasClass } from "./ui-page.mjs";

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const shots = process.env.HINT_SHOTS;
if (shots) mkdirSync(shots, { recursive: true });

async function withApp(draft, fn) {
  const app = await startApp();
  try {
    assert.equal((await app.post("/api/accept")).status, 200);
    if (draft) assert.equal((await app.post("/api/draft", draft)).status, 200);
    await fn(app);
  } finally {
    await app.stop();
    app.cleanup();
  }
}

// ---------- Boards ----------

const parse = (text) => text.split(/[\s;]+/).filter(Boolean).map(Number);
const shapeOf = (n) => (n === 6 ? { n, br: 2, bc: 3 } : { n, br: 3, bc: 3 });

// The one solution, by plain backtracking (the boards here are small work).
function solve(n, grid) {
  const { br, bc } = shapeOf(n);
  const g = grid.slice();
  const fits = (i, d) => {
    const r = Math.floor(i / n), c = i % n, r0 = r - (r % br), c0 = c - (c % bc);
    for (let k = 0; k < n; k++) {
      if (g[r * n + k] === d || g[k * n + c] === d) return false;
      if (g[(r0 + Math.floor(k / bc)) * n + c0 + (k % bc)] === d) return false;
    }
    return true;
  };
  const fill = (i) => {
    if (i === g.length) return true;
    if (g[i]) return fill(i + 1);
    for (let d = 1; d <= n; d++) {
      if (!fits(i, d)) continue;
      g[i] = d;
      if (fill(i + 1)) return true;
    }
    g[i] = 0;
    return false;
  };
  assert.ok(fill(0), "the board has a solution");
  return g;
}

function puzzle(n, text) {
  const grid = Array.isArray(text) ? text : parse(text);
  return { size: n, level: "easy", grid, solution: solve(n, grid), seed: 0, clues: grid.filter(Boolean).length };
}

const SINGLE = "1 0 2 3 4 0; 0 0 0 0 5 0; 5 1 6 4 0 0; 0 0 4 6 1 5; 0 2 0 0 0 0; 0 4 1 5 0 3";
const XWING = parse(
  "8 0 0 9 3 6 7 2 5; 0 0 5 7 8 2 9 1 4; 7 2 9 5 1 4 6 8 3; 0 5 0 0 0 7 4 0 0; 9 0 0 0 5 8 0 7 2;" +
  "0 0 7 4 0 9 0 5 0; 5 9 3 0 7 1 2 4 0; 0 7 0 2 0 3 5 0 0; 0 0 2 0 0 5 0 0 7");
const STUCK =
  "1 0 0 9 0 0 0 2 4; 6 9 7 2 0 0 0 3 0; 0 0 0 0 5 0 0 0 0; 0 0 0 0 0 0 0 8 0; 3 7 0 0 0 5 0 4 6;" +
  "0 2 8 0 1 0 0 0 0; 0 0 9 0 0 0 4 0 0; 0 0 0 4 6 0 0 7 0; 0 5 0 3 8 0 0 1 0";

const NAKED = (d) => "למשבצת הזו נשאר רק " + d + ": כל שאר המספרים כבר נמצאים בשורה, בעמודה או בתיבה שלה.";

// One board per technique: the sentences the hint says, the cell it fills,
// and where it marks the proof (a cell of it) and the cells that lose a candidate.
const CASES = [
  { name: "naked-single", p: puzzle(6, SINGLE), cell: 5, proof: 23, cut: [],
    say: [NAKED(6)] },
  { name: "hidden-single",
    p: puzzle(6, "3 4 5 1 2 6; 1 6 2 4 3 5; 6 1 0 0 5 0; 0 2 0 0 0 1; 0 3 1 0 0 0; 0 5 0 0 1 3"),
    cell: 18, proof: 16, cut: [], say: ["בשורה 4 רק המשבצת הזו יכולה להכיל 5."] },
  { name: "claiming",
    p: puzzle(6, "6 3 4 2 0 0; 0 0 0 0 0 0; 0 4 0 6 3 0; 3 0 6 0 2 0; 4 2 5 0 0 0; 1 6 3 5 4 2"),
    cell: 4, proof: 5, cut: [10, 11],
    say: ["בשורה 1 המספר 5 חייב להיות בתיבה הזו, לכן הוא לא יכול להיות במשבצות האלה.",
      "עכשיו בעמודה 5 רק המשבצת הזו יכולה להכיל 5."] },
  { name: "pointing",
    p: puzzle(9, "0 0 1 0 8 0 7 0 0; 7 2 0 5 3 4 0 6 1; 0 0 0 1 0 0 0 0 2; 1 0 3 9 0 0 0 2 4; 0 0 0 0 0 0 1 0 0;" +
      "4 7 0 0 0 1 3 0 9; 6 1 0 0 0 0 2 0 0; 5 9 0 7 2 0 0 1 0; 2 3 7 0 1 0 5 0 0"),
    cell: 11, proof: 56, cut: [20, 38, 47],
    // Cell 20 is noted 8 and 1: the step takes the 8.
    notes: { cell: 20, before: [1, 8], after: [1] },
    say: ["בתיבה הזו 8 חייב להיות בעמודה 3, לכן הוא לא יכול להיות במשבצות האלה.", "עכשיו " + NAKED(9)] },
  { name: "naked-pair",
    p: puzzle(9, "5 0 3 6 7 1 0 8 0; 0 6 0 9 0 0 0 7 0; 0 0 7 3 0 2 1 0 0; 0 5 4 7 0 3 6 1 9; 7 3 0 5 0 0 4 2 8;" +
      "9 0 0 0 0 0 5 3 7; 0 7 5 1 0 0 8 0 0; 0 0 0 0 0 7 0 5 0; 0 8 0 4 3 5 7 0 1"),
    cell: 14, proof: 31, cut: [49, 50],
    notes: { cell: 49, before: [2, 6, 8], after: [6] },
    say: ["בתיבה המסומנת שתי המשבצות המסומנות יכולות להכיל רק 2 ו־8, לכן 2 ו־8 לא יכולים להיות במשבצות האחרות.",
      "עכשיו בעמודה 6 רק המשבצת הזו יכולה להכיל 8."] },
  { name: "hidden-pair",
    p: puzzle(9, "7 0 8 0 0 6 2 0 0; 0 0 6 8 5 2 7 3 0; 0 2 0 0 4 7 6 8 0; 8 0 0 6 0 0 3 0 0; 0 1 0 5 7 8 4 6 0;" +
      "0 0 7 0 0 3 5 0 8; 0 7 4 0 8 9 1 5 0; 0 8 0 0 6 0 9 0 0; 0 0 2 7 0 0 8 4 0"),
    cell: 73, proof: 8, cut: [1, 8],
    notes: { cell: 8, before: [1, 4, 5, 9], after: [4, 5] },
    say: ["בשורה 1 המספרים 4 ו־5 יכולים להיות רק בשתי המשבצות האלה, לכן אין בהן מקום למספרים אחרים.",
      "עכשיו בעמודה 2 רק המשבצת הזו יכולה להכיל 3."] },
  { name: "x-wing", p: puzzle(9, XWING), cell: 62, proof: 71, cut: [53],
    say: ["המספר 8 יכול להיות בשורה 4 ובשורה 8 רק בעמודות 3 ו־9, לכן בעמודות האלה הוא לא יכול להיות בשורות אחרות.",
      "עכשיו " + NAKED(6)] },
  // An X-wing that stands on columns (an expert puzzle part of the way through).
  { name: "x-wing-columns",
    p: puzzle(9, "1 5 6 4 8 9 2 3 7; 2 9 7 0 0 3 0 8 4; 3 4 8 7 2 0 9 0 0; 0 2 5 0 1 0 3 7 0; 0 8 3 9 0 7 0 0 2;" +
      "0 7 1 2 3 0 8 0 0; 7 6 2 0 4 0 5 9 3; 8 3 9 0 7 0 4 2 1; 5 1 4 3 9 2 7 6 8"),
    cell: 36, proof: 42, cut: [12],
    say: ["המספר 6 יכול להיות בעמודה 5 ובעמודה 7 רק בשורות 2 ו־5, לכן בשורות האלה הוא לא יכול להיות בעמודות אחרות.",
      "עכשיו " + NAKED(4)] },
  { name: "naked-triple",
    p: puzzle(9, "3 2 1 0 5 0 8 6 7; 8 0 0 6 0 0 1 0 9; 6 0 0 0 0 8 5 0 2; 7 3 0 0 6 5 2 1 4; 4 0 6 0 0 0 7 5 3;" +
      "5 1 2 0 7 0 6 9 8; 9 7 4 5 8 6 3 2 1; 2 0 0 0 0 1 4 7 6; 1 6 3 0 4 0 9 8 5"),
    cell: 30, proof: 66, cut: [21, 39],
    say: ["בעמודה 4 שלוש המשבצות האלה יכולות להכיל רק 3, 4 ו־9, לכן המספרים האלה לא יכולים להיות במשבצות האחרות.",
      "עכשיו " + NAKED(8)] },
  { name: "chain",
    p: puzzle(9, "0 0 0 7 1 0 0 0 3; 0 0 3 0 9 2 6 7 0; 0 0 0 0 0 0 0 1 0; 0 0 4 1 2 7 8 6 5; 0 0 0 6 8 4 3 9 2;" +
      "2 6 8 3 5 9 7 4 1; 8 0 9 0 0 0 0 0 0; 0 0 6 0 0 1 0 2 0; 5 0 0 0 4 0 0 0 0"),
    cell: 60, proof: 64, cut: [69, 71, 55, 62, 80],
    say: ["בשורה 8 שלוש המשבצות האלה יכולות להכיל רק 3, 4 ו־7, לכן המספרים האלה לא יכולים להיות במשבצות האחרות.",
      "בשורה 8 המספר 4 חייב להיות בתיבה הזו, לכן הוא לא יכול להיות במשבצות האלה.",
      "בעמודה 9 המספרים 6 ו־7 יכולים להיות רק בשתי המשבצות האלה, לכן אין בהן מקום למספרים אחרים.",
      "עכשיו בשורה 7 רק המשבצת הזו יכולה להכיל 4."] },
];

// ---------- Driving the game ----------

async function openGame(page, i) {
  await page.locator(".card").nth(i).getByRole("button", { name: "▶ לשחק" }).click();
  await page.locator("#game").waitFor();
}

async function closeGame(page) {
  await page.keyboard.press("Escape");
  await page.locator("#game").waitFor({ state: "hidden" });
}

// Presses the hint button and waits until cell i holds digit d.
async function hint(page, i, d) {
  await page.getByRole("button", { name: "💡 רמז" }).click();
  await page.locator(`#gBoard .sc[data-i="${i}"]`).filter({ hasText: String(d) }).waitFor();
}

const digitOf = async (page, i) => (await cell(page, i).textContent()).trim();
const notesOf = async (page, i) => {
  const n = cell(page, i).locator(".notes");
  return (await n.count()) ? (await n.textContent()).split("").map(Number) : [];
};
const marked = (page, cls) => page.locator(`#gBoard .sc.${cls}`).evaluateAll((cs) => cs.map((c) => Number(c.dataset.i)));
const said = (page) => page.locator("#gCell").textContent();
const shown = async (page) => ((await page.locator("#gSay").isVisible()) ? page.locator("#gSay").innerText() : "");

async function setNotes(page, i, digits) {
  await cell(page, i).click();
  await page.keyboard.press("n");
  for (const d of digits) await page.keyboard.press(String(d));
  await page.keyboard.press("n");
}

// ---------- Tests ----------

test("a hint on a fresh easy puzzle names a single and places its digit", async () => {
  await withApp(null, async (app) => {
    const page = await openPage(browser, app);
    const [p] = await makeBatch(page, { easy: 1, medium: 0, hard: 0, expert: 0 });
    await openGame(page, 0);
    const asked = record(page, "/api/hint");
    await page.getByRole("button", { name: "💡 רמז" }).click();
    await page.locator("#gSay").waitFor();
    assert.equal(asked.length, 1);
    assert.deepEqual(Object.keys(JSON.parse(asked[0])), ["size", "givens", "current", "solution"]);

    const i = await selected(page);
    assert.equal(p.grid[i], 0, "an empty cell is filled");
    const d = p.solution[i];
    assert.equal(await digitOf(page, i), String(d));
    assert.ok(await hasClass(cell(page, i), "hinted"));
    assert.ok(!(await hasClass(cell(page, i), "mine")), "a hinted digit does not look typed");
    const text = await said(page);
    const singles = [NAKED(d), ...["בשורה", "בעמודה"].map((w) => new RegExp("^" + w + " [1-9] רק המשבצת הזו יכולה להכיל " + d + "\\.$")),
      "בתיבה המסומנת רק המשבצת הזו יכולה להכיל " + d + "."];
    assert.ok(singles.some((s) => (typeof s === "string" ? s === text : s.test(text))), text);
    assert.equal(await shown(page), text, "the same sentence stands beside the board");
    assert.ok((await marked(page, "hproof")).length > 0, "the proof is marked");
    assert.ok((await marked(page, "hunit")).includes(i), "the unit is marked");

    // Choosing another cell keeps the marks; the next move takes them away.
    const other = p.grid.findIndex((v, k) => v === 0 && k !== i);
    await cell(page, other).click();
    assert.ok((await marked(page, "hproof")).length > 0);
    assert.equal(await shown(page), text);
    await page.keyboard.press(String(p.solution[other]));
    assert.deepEqual(await marked(page, "hproof"), []);
    assert.deepEqual(await marked(page, "hunit"), []);
    assert.equal(await shown(page), "");
    assert.ok(await hasClass(cell(page, other), "mine"));
    // A hinted cell the player types over is the player's.
    await cell(page, i).click();
    await page.keyboard.press("Delete");
    await page.keyboard.press(String(d));
    assert.ok(await hasClass(cell(page, i), "mine"));
    assert.ok(!(await hasClass(cell(page, i), "hinted")));
    await closePage(page);
  });
});

test("a wrong entry is corrected first, the selected one before the first one", async () => {
  const p = puzzle(9, CASES[3].p.grid);
  await withApp({ puzzles: [p] }, async (app) => {
    const page = await openPage(browser, app);
    await openGame(page, 0);
    const asked = record(page, "/api/hint");
    const empties = p.grid.flatMap((v, i) => (v ? [] : [i]));
    const [a, b] = [empties[3], empties[7]];
    for (const k of [a, b]) {
      await cell(page, k).click();
      await page.keyboard.press(String((p.solution[k] % 9) + 1));
    }
    // The selected wrong cell first.
    await hint(page, b, p.solution[b]);
    assert.equal(await selected(page), b);
    // Then, with a given selected, the first wrong one.
    await cell(page, p.grid.findIndex((v) => v !== 0)).click();
    await hint(page, a, p.solution[a]);
    assert.equal(await selected(page), a);
    assert.ok(await hasClass(cell(page, a), "hinted"));
    assert.equal(await shown(page), "");
    assert.deepEqual(asked, [], "the page finds wrong entries itself");
    // Nothing wrong now: the next hint asks for a step.
    await page.getByRole("button", { name: "💡 רמז" }).click();
    await page.locator("#gSay").waitFor();
    assert.equal(asked.length, 1);
    await closePage(page);
  });
});

test("each technique: the step is marked, applied to the notes and said", async () => {
  await withApp({ puzzles: CASES.map((c) => c.p) }, async (app) => {
    const page = await openPage(browser, app);
    for (const [k, c] of CASES.entries()) {
      await openGame(page, k);
      if (c.notes) await setNotes(page, c.notes.cell, c.notes.before);
      await hint(page, c.cell, c.p.solution[c.cell]);
      if (shots) await page.screenshot({ path: join(shots, c.name + ".png") });
      assert.equal(await said(page), c.say.join(" "), c.name);
      assert.equal(await shown(page), c.say.join("\n"), c.name);
      assert.equal(await selected(page), c.cell, c.name);
      assert.ok(await hasClass(cell(page, c.cell), "hinted"), c.name);
      assert.ok((await marked(page, "hproof")).includes(c.proof), c.name);
      const cut = await marked(page, "hcut");
      for (const i of c.cut) assert.ok(cut.includes(i), `${c.name}: cell ${i} loses a candidate`);
      if (c.notes) assert.deepEqual(await notesOf(page, c.notes.cell), c.notes.after, c.name);
      await closeGame(page);
    }
    await closePage(page);
  });
});

test("with no step left, and when the program is gone, a cell is revealed", async () => {
  const start = puzzle(9, STUCK);
  // Two cells short of the solution: two hints win the game.
  const almost = puzzle(6, SINGLE);
  almost.grid = almost.solution.map((v, i) => (i === 7 || i === 30 ? 0 : v));
  const current = start.grid.slice();
  await withApp(null, async (app) => {
    // Where the techniques end on this board: follow the placements they name.
    for (;;) {
      const r = await app.post("/api/hint", { size: 9, givens: start.grid, current, solution: start.solution });
      assert.equal(r.status, 200, r.text);
      if (r.json.technique === "none") break;
      const last = r.json.steps.at(-1);
      current[last.cell] = last.digit;
    }
    const stuck = { ...start, grid: current, clues: current.filter(Boolean).length };
    assert.equal((await app.post("/api/draft", { puzzles: [stuck, almost] })).status, 200);

    const page = await openPage(browser, app);
    await openGame(page, 0);
    const first = current.indexOf(0);
    await hint(page, first, start.solution[first]);
    assert.equal(await said(page), "הפעם אין צעד פשוט, אז גילינו משבצת אחת.");
    assert.ok(await hasClass(cell(page, first), "hinted"));
    assert.deepEqual(await marked(page, "hproof"), []);
    if (shots) await page.screenshot({ path: join(shots, "none.png") });
    // The selected empty cell is the one revealed, as before.
    const chosen = current.lastIndexOf(0);
    await page.route("**/api/hint", (r) => r.abort());
    await cell(page, chosen).click();
    await hint(page, chosen, start.solution[chosen]);
    assert.equal(await shown(page), "");
    assert.match(await said(page), /^שורה \d, עמודה \d: \d$/);
    await closeGame(page);
    await page.unroute("**/api/hint");

    await openGame(page, 1);
    await hint(page, 7, almost.solution[7]);
    await hint(page, 30, almost.solution[30]);
    await page.locator("#win").waitFor();
    assert.match(await page.locator("#winText").textContent(), / · עם 2 רמזים$/);
    await closePage(page);
  });
});
