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

const NAKED = (d) => "למשבצת הזו נשארה רק הספרה " + d + ": כל שאר הספרות כבר נמצאות בשורה, בעמודה או בריבוע שלה.";

// One board per technique: the reasons the hint gives, one per step (the
// second rung of each), the cell it fills, and where it marks the proof (a
// cell of it) and the cells that lose a candidate.
const CASES = [
  { name: "naked-single", p: puzzle(6, SINGLE), cell: 5, proof: 23, cut: [],
    say: [NAKED(6)] },
  { name: "hidden-single",
    p: puzzle(6, "3 4 5 1 2 6; 1 6 2 4 3 5; 6 1 0 0 5 0; 0 2 0 0 0 1; 0 3 1 0 0 0; 0 5 0 0 1 3"),
    cell: 18, proof: 16, cut: [], say: ["בשורה 4 הספרה 5 יכולה להיות רק במשבצת הזו."] },
  { name: "claiming",
    p: puzzle(6, "6 3 4 2 0 0; 0 0 0 0 0 0; 0 4 0 6 3 0; 3 0 6 0 2 0; 4 2 5 0 0 0; 1 6 3 5 4 2"),
    cell: 4, proof: 5, cut: [10, 11],
    say: ["בשורה 1 הספרה 5 יכולה להיות רק בריבוע המסומן, לכן היא לא יכולה להיות במשבצות האחרות של הריבוע.",
      "עכשיו בעמודה 5 הספרה 5 יכולה להיות רק במשבצת הזו."] },
  { name: "pointing",
    p: puzzle(9, "0 0 1 0 8 0 7 0 0; 7 2 0 5 3 4 0 6 1; 0 0 0 1 0 0 0 0 2; 1 0 3 9 0 0 0 2 4; 0 0 0 0 0 0 1 0 0;" +
      "4 7 0 0 0 1 3 0 9; 6 1 0 0 0 0 2 0 0; 5 9 0 7 2 0 0 1 0; 2 3 7 0 1 0 5 0 0"),
    cell: 11, proof: 56, cut: [20, 38, 47],
    // Cell 20 is noted 8 and 1: the step takes the 8.
    notes: { cell: 20, before: [1, 8], after: [1] },
    say: ["בריבוע המסומן הספרה 8 יכולה להיות רק בעמודה 3, לכן היא לא יכולה להיות במשבצות האחרות של העמודה.",
      "עכשיו " + NAKED(9)] },
  { name: "naked-pair",
    p: puzzle(9, "5 0 3 6 7 1 0 8 0; 0 6 0 9 0 0 0 7 0; 0 0 7 3 0 2 1 0 0; 0 5 4 7 0 3 6 1 9; 7 3 0 5 0 0 4 2 8;" +
      "9 0 0 0 0 0 5 3 7; 0 7 5 1 0 0 8 0 0; 0 0 0 0 0 7 0 5 0; 0 8 0 4 3 5 7 0 1"),
    cell: 14, proof: 31, cut: [49, 50],
    notes: { cell: 49, before: [2, 6, 8], after: [6] },
    say: ["בריבוע המסומן שתי המשבצות המסומנות יכולות להכיל רק את הספרות 2 ו־8, לכן הספרות האלה לא יכולות להיות במשבצות האחרות של הריבוע.",
      "עכשיו בעמודה 6 הספרה 8 יכולה להיות רק במשבצת הזו."] },
  { name: "hidden-pair",
    p: puzzle(9, "7 0 8 0 0 6 2 0 0; 0 0 6 8 5 2 7 3 0; 0 2 0 0 4 7 6 8 0; 8 0 0 6 0 0 3 0 0; 0 1 0 5 7 8 4 6 0;" +
      "0 0 7 0 0 3 5 0 8; 0 7 4 0 8 9 1 5 0; 0 8 0 0 6 0 9 0 0; 0 0 2 7 0 0 8 4 0"),
    cell: 73, proof: 8, cut: [1, 8],
    notes: { cell: 8, before: [1, 4, 5, 9], after: [4, 5] },
    say: ["בשורה 1 הספרות 4 ו־5 יכולות להיות רק בשתי המשבצות המסומנות, לכן אין בהן מקום לספרות אחרות.",
      "עכשיו בעמודה 2 הספרה 3 יכולה להיות רק במשבצת הזו."] },
  { name: "x-wing", p: puzzle(9, XWING), cell: 62, proof: 71, cut: [53],
    say: ["הספרה 8 יכולה להיות בשורה 4 ובשורה 8 רק בעמודות 3 ו־9, לכן בעמודות האלה היא לא יכולה להיות בשורות אחרות.",
      "עכשיו " + NAKED(6)] },
  // An X-wing that stands on columns (an expert puzzle part of the way through).
  { name: "x-wing-columns",
    p: puzzle(9, "1 5 6 4 8 9 2 3 7; 2 9 7 0 0 3 0 8 4; 3 4 8 7 2 0 9 0 0; 0 2 5 0 1 0 3 7 0; 0 8 3 9 0 7 0 0 2;" +
      "0 7 1 2 3 0 8 0 0; 7 6 2 0 4 0 5 9 3; 8 3 9 0 7 0 4 2 1; 5 1 4 3 9 2 7 6 8"),
    cell: 36, proof: 42, cut: [12],
    say: ["הספרה 6 יכולה להיות בעמודה 5 ובעמודה 7 רק בשורות 2 ו־5, לכן בשורות האלה היא לא יכולה להיות בעמודות אחרות.",
      "עכשיו " + NAKED(4)] },
  { name: "naked-triple",
    p: puzzle(9, "3 2 1 0 5 0 8 6 7; 8 0 0 6 0 0 1 0 9; 6 0 0 0 0 8 5 0 2; 7 3 0 0 6 5 2 1 4; 4 0 6 0 0 0 7 5 3;" +
      "5 1 2 0 7 0 6 9 8; 9 7 4 5 8 6 3 2 1; 2 0 0 0 0 1 4 7 6; 1 6 3 0 4 0 9 8 5"),
    cell: 30, proof: 66, cut: [21, 39],
    say: ["בעמודה 4 שלוש המשבצות המסומנות יכולות להכיל רק את הספרות 3, 4 ו־9, לכן הספרות האלה לא יכולות להיות במשבצות האחרות של העמודה.",
      "עכשיו " + NAKED(8)] },
  { name: "chain",
    p: puzzle(9, "0 0 0 7 1 0 0 0 3; 0 0 3 0 9 2 6 7 0; 0 0 0 0 0 0 0 1 0; 0 0 4 1 2 7 8 6 5; 0 0 0 6 8 4 3 9 2;" +
      "2 6 8 3 5 9 7 4 1; 8 0 9 0 0 0 0 0 0; 0 0 6 0 0 1 0 2 0; 5 0 0 0 4 0 0 0 0"),
    cell: 60, proof: 64, cut: [69, 71, 55, 62, 80],
    say: ["בשורה 8 שלוש המשבצות המסומנות יכולות להכיל רק את הספרות 3, 4 ו־7, לכן הספרות האלה לא יכולות להיות במשבצות האחרות של השורה.",
      "בשורה 8 הספרה 4 יכולה להיות רק בריבוע המסומן, לכן היא לא יכולה להיות במשבצות האחרות של הריבוע.",
      "בעמודה 9 הספרות 6 ו־7 יכולות להיות רק בשתי המשבצות המסומנות, לכן אין בהן מקום לספרות אחרות.",
      "עכשיו בשורה 7 הספרה 4 יכולה להיות רק במשבצת הזו."] },
];
// The longest chain found on generated expert puzzles part of the way
// through: seven steps, six eliminations before a single opens.
const LONG = puzzle(9, "0 3 0 0 6 2 0 4 0; 0 0 0 3 1 7 2 0 6; 0 0 6 0 8 0 0 0 3; 3 1 5 0 9 0 8 0 0; 6 8 0 0 5 1 4 3 9; 0 0 9 0 3 0 1 0 0; 5 0 0 0 7 0 6 0 0; 7 0 1 6 2 5 3 0 0; 0 6 0 1 4 0 0 2 0");
const LONG_STEPS = 7;
// Screenshots of every rung for these.
const RUNG_SHOTS = new Set(["hidden-single", "pointing", "x-wing"]);

// ---------- Driving the game ----------

async function openGame(page, i) {
  await page.locator(".card").nth(i).getByRole("button", { name: /^▶ / }).click();
  await page.locator("#game").waitFor();
}

async function closeGame(page) {
  await page.keyboard.press("Escape");
  await page.locator("#game").waitFor({ state: "hidden" });
}

const said = (page) => page.locator("#gCell").textContent();
const shown = async (page) => ((await page.locator("#gSay").isVisible()) ? page.locator("#gSay").innerText() : "");

// One press of the hint button: waits until the page has said something new.
async function press(page) {
  const before = await said(page);
  await page.getByRole("button", { name: "💡 רמז" }).click();
  await page.waitForFunction((b) => document.getElementById("gCell").textContent !== b, before);
  return said(page);
}

// Presses the hint button until cell i holds digit d (at most `most` presses).
async function hint(page, i, d, most = 3) {
  for (let k = 0; k < most; k++) {
    await press(page);
    if ((await digitOf(page, i)) === String(d)) return k + 1;
  }
  assert.fail(`cell ${i} did not get ${d} in ${most} presses`);
}

const digitOf = async (page, i) => {
  const own = await cell(page, i).evaluate((c) => [...c.childNodes].filter((x) => x.nodeType === 3).map((x) => x.textContent).join(""));
  return own.trim();
};
const notesOf = async (page, i) => {
  const n = cell(page, i).locator(".notes");
  return (await n.count()) ? (await n.textContent()).split("").map(Number) : [];
};
const marked = (page, cls) => page.locator(`#gBoard .sc.${cls}`).evaluateAll((cs) => cs.map((c) => Number(c.dataset.i)));
const byHint = (page) => page.locator("#gBoard .notes.byhint").evaluateAll((ns) => ns.map((n) => Number(n.parentElement.dataset.i)));

async function setNotes(page, i, digits) {
  await cell(page, i).click();
  await page.keyboard.press("n");
  for (const d of digits) await page.keyboard.press(String(d));
  await page.keyboard.press("n");
}

// The game dialog and the hint's box lie inside the window.
async function inWindow(page, what) {
  const { h, dlg, say } = await page.evaluate(() => {
    const r = (el) => { const b = el.getBoundingClientRect(); return { top: b.top, bottom: b.bottom }; };
    return { h: innerHeight, dlg: r(document.querySelector("#game .dlg")), say: r(document.getElementById("gSay")) };
  });
  assert.ok(dlg.top >= 0 && dlg.bottom <= h, `${what}: the game (${dlg.top}..${dlg.bottom}) fits ${h}`);
  assert.ok(say.bottom <= h, `${what}: the hint ends at ${say.bottom} of ${h}`);
}

// ---------- Tests ----------

test("a hint on a fresh puzzle: where, then why, then the digit", async () => {
  await withApp(null, async (app) => {
    const page = await openPage(browser, app);
    const [p] = await makeBatch(page, { easy: 1, medium: 0, hard: 0, expert: 0 });
    await openGame(page, 0);
    const asked = record(page, "/api/hint");
    const board = async () => Promise.all(p.grid.map((v, i) => digitOf(page, i)));
    const start = await board();

    // Where: a cell and its unit are marked, without the digit.
    const look = await press(page);
    assert.equal(asked.length, 1);
    assert.deepEqual(Object.keys(JSON.parse(asked[0])), ["size", "givens", "current", "solution"]);
    const i = await selected(page);
    assert.equal(p.grid[i], 0, "an empty cell is shown");
    const d = p.solution[i];
    assert.deepEqual(await board(), start, "nothing is placed on the first press");
    assert.ok(!look.includes("הספרה"), look);
    assert.ok((await marked(page, "hunit")).includes(i), "the cell is marked");
    assert.deepEqual(await marked(page, "hproof"), [], "the proof waits for the second press");
    assert.equal(await shown(page), look, "the same sentence stands beside the board");

    // Why: the technique's sentence with the digit, and its proof marked.
    const why = await press(page);
    assert.equal(asked.length, 1, "the step is the one already named");
    assert.deepEqual(await board(), start, "nothing is placed on the second press");
    const singles = [NAKED(d), ...["בשורה [1-9]", "בעמודה [1-9]", "בריבוע המסומן"].map((w) =>
      new RegExp("^" + w + " הספרה " + d + " יכולה להיות רק במשבצת הזו\\.$"))];
    assert.ok(singles.some((s) => (typeof s === "string" ? s === why : s.test(why))), why);
    assert.ok((await marked(page, "hproof")).length > 0, "the proof is marked");
    assert.equal(await selected(page), i);

    // The step: the digit is placed.
    const done = await press(page);
    assert.equal(done, "כתבנו במשבצת את הספרה " + d + ".");
    assert.equal(await digitOf(page, i), String(d));
    assert.ok(await hasClass(cell(page, i), "hinted"));
    assert.ok(!(await hasClass(cell(page, i), "mine")), "a hinted digit does not look typed");
    assert.equal((await board()).filter((v, k) => v !== start[k]).length, 1, "one digit is placed");

    // Choosing another cell keeps the marks; the next move takes them away.
    const other = p.grid.findIndex((v, k) => v === 0 && k !== i);
    await cell(page, other).click();
    assert.ok((await marked(page, "hproof")).length > 0);
    assert.equal(await shown(page), done);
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
    // A move in the middle of a ladder starts the next hint from its first rung.
    await press(page);
    await press(page);
    const j = await selected(page);
    await cell(page, other).click();
    await page.keyboard.press("Delete");
    await page.keyboard.press(String(p.solution[other]));
    const again = await press(page);
    assert.ok(!again.includes("הספרה"), again);
    assert.equal(await digitOf(page, j), "");
    await closePage(page);
  });
});

test("a wrong digit is named first, then corrected, the selected one before the first one", async () => {
  const p = puzzle(9, CASES[3].p.grid);
  await withApp({ puzzles: [p] }, async (app) => {
    const page = await openPage(browser, app);
    await openGame(page, 0);
    const asked = record(page, "/api/hint");
    const empties = p.grid.flatMap((v, i) => (v ? [] : [i]));
    const [a, b] = [empties[3], empties[7]];
    const bad = (k) => String((p.solution[k] % 9) + 1);
    for (const k of [a, b]) {
      await cell(page, k).click();
      await page.keyboard.press(bad(k));
    }
    // The selected wrong cell first: named and marked, still wrong.
    assert.equal(await press(page), "הספרה כאן לא נכונה. לחצו שוב על „רמז” כדי לתקן אותה.");
    assert.equal(await shown(page), "הספרה כאן לא נכונה. לחצו שוב על „רמז” כדי לתקן אותה.");
    assert.deepEqual(await marked(page, "hwrong"), [b]);
    assert.equal(await digitOf(page, b), bad(b));
    if (shots) await page.screenshot({ path: join(shots, "wrong-named.png") });
    // The next press corrects it.
    assert.equal(await press(page), "תיקנו: כאן צריכה להיות הספרה " + p.solution[b] + ".");
    assert.equal(await digitOf(page, b), String(p.solution[b]));
    assert.equal(await selected(page), b);
    assert.deepEqual(await marked(page, "hwrong"), []);
    if (shots) await page.screenshot({ path: join(shots, "wrong-fixed.png") });
    // Then, with a given selected, the first wrong one.
    await cell(page, p.grid.findIndex((v) => v !== 0)).click();
    await press(page);
    assert.equal(await selected(page), a);
    assert.deepEqual(await marked(page, "hwrong"), [a]);
    await press(page);
    assert.equal(await digitOf(page, a), String(p.solution[a]));
    assert.ok(await hasClass(cell(page, a), "hinted"));
    assert.deepEqual(asked, [], "the page finds wrong digits itself");
    // Nothing wrong now: the next hint asks for a step.
    await press(page);
    assert.equal(asked.length, 1);
    // A wrong digit typed in the middle of a ladder comes first.
    const c = empties.find((k) => k !== a && k !== b && p.grid[k] === 0);
    await cell(page, c).click();
    await page.keyboard.press(bad(c));
    await press(page);
    assert.deepEqual(await marked(page, "hwrong"), [c]);
    await closePage(page);
  });
});

test("each technique: a ladder per step, the notes it talks about shown, then its step applied", async () => {
  await withApp({ puzzles: CASES.map((c) => c.p) }, async (app) => {
    const page = await openPage(browser, app);
    for (const [k, c] of CASES.entries()) {
      await openGame(page, k);
      if (c.notes) await setNotes(page, c.notes.cell, c.notes.before);
      const whys = [], proof = new Set(), cut = new Set();
      for (let step = 0; step < c.say.length; step++) {
        const last = step === c.say.length - 1;
        for (let rung = 1; rung <= 3; rung++) {
          const text = await press(page);
          if (shots && RUNG_SHOTS.has(c.name)) await page.screenshot({ path: join(shots, `${c.name}-${step + 1}-${rung}.png`) });
          if (rung < 3 || !last) assert.equal(await digitOf(page, c.cell), "", `${c.name}: placed too soon`);
          if (rung === 1) assert.ok(!text.includes("הספרה"), `${c.name}: ${text}`);
          if (rung !== 2) continue;
          whys.push(text);
          (await marked(page, "hproof")).forEach((i) => proof.add(i));
          const cells = await marked(page, "hcut");
          cells.forEach((i) => cut.add(i));
          if (last) continue;
          // The cells the elimination takes from show their notes, and the
          // ones the hint filled in are marked as its own.
          for (const i of cells) assert.ok((await notesOf(page, i)).length > 0, `${c.name}: cell ${i} shows notes`);
          const filled = await byHint(page);
          for (const i of cells) if (!c.notes || i !== c.notes.cell) assert.ok(filled.includes(i), `${c.name}: ${i} filled by the hint`);
          if (c.notes) assert.ok(!filled.includes(c.notes.cell), `${c.name}: the player's own notes stay theirs`);
        }
      }
      assert.deepEqual(whys, c.say, c.name);
      assert.equal(await digitOf(page, c.cell), String(c.p.solution[c.cell]), c.name);
      assert.equal(await said(page), "כתבנו במשבצת את הספרה " + c.p.solution[c.cell] + ".", c.name);
      assert.equal(await selected(page), c.cell, c.name);
      assert.ok(await hasClass(cell(page, c.cell), "hinted"), c.name);
      assert.ok(proof.has(c.proof), c.name);
      for (const i of c.cut) assert.ok(cut.has(i), `${c.name}: cell ${i} loses a candidate`);
      if (c.notes) assert.deepEqual(await notesOf(page, c.notes.cell), c.notes.after, c.name);
      await closeGame(page);
    }
    await closePage(page);
  });
});

// In a booklet of letters or shapes the hint names what the board shows,
// with the noun that fits: never a digit the child cannot see.
test("the hint names letters and shapes as the board shows them", async () => {
  const c = CASES.find((x) => x.name === "claiming");
  for (const [symbols, noun] of [["letters", "האות"], ["shapes", "הצורה"]]) {
    await withApp({ size: 6, puzzles: [c.p], symbols }, async (app) => {
      const page = await openPage(browser, app);
      const glyphs = await page.evaluate((s) => JSON.parse(document.getElementById("catalogue").textContent).symbolSets[s], symbols);
      await openGame(page, 0);
      const heard = [];
      for (let k = 0; k < 6; k++) heard.push(await press(page));
      assert.equal(await digitOf(page, c.cell), glyphs[c.p.solution[c.cell] - 1], symbols);
      assert.ok(heard[1].startsWith("בשורה 1 " + noun + " " + glyphs[4] + " יכולה להיות רק בריבוע המסומן"), heard[1]);
      assert.equal(heard[5], "כתבנו במשבצת את " + noun + " " + glyphs[4] + ".");
      for (const t of heard) assert.ok(!/ספר/.test(t), `${symbols}: ${t}`);
      await closePage(page);
    });
  }
});

test("an elimination's notes: shown on the second press, thinned on the third", async () => {
  const c = CASES.find((x) => x.name === "x-wing");
  await withApp({ puzzles: [c.p] }, async (app) => {
    const page = await openPage(browser, app);
    await openGame(page, 0);
    await press(page);
    assert.deepEqual(await byHint(page), [], "no notes on the first press");
    await press(page);
    const filled = await byHint(page);
    assert.ok(filled.includes(53), "the cell that loses the 8 shows its notes");
    assert.ok((await notesOf(page, 53)).includes(8));
    assert.match(await cell(page, 53).getAttribute("aria-label"), /טיוטה מהרמז/);
    assert.equal(await press(page), "מחקנו את הספרה 8 מהטיוטה של המשבצות המקווקוות. לחצו שוב על „רמז” לצעד הבא.");
    assert.ok(!(await notesOf(page, 53)).includes(8), "the 8 is taken out");
    assert.equal(await shown(page), "מחקנו את הספרה 8 מהטיוטה של המשבצות המקווקוות.\nלחצו שוב על „רמז” לצעד הבא.");
    // Notes the player changes are theirs.
    await cell(page, 53).click();
    await page.keyboard.press("n");
    await page.keyboard.press("1");
    assert.ok(!(await byHint(page)).includes(53));
    await closePage(page);
  });
});

for (const view of [{ width: 1366, height: 680 }, { width: 1024, height: 680 }]) {
  test(`the hint stays inside a ${view.width}×${view.height} window on the longest chain`, async () => {
    await withApp({ puzzles: [LONG] }, async (app) => {
      const page = await openPage(browser, app, { viewport: view });
      await openGame(page, 0);
      const asked = record(page, "/api/hint");
      await inWindow(page, "before");
      const start = await page.locator("#gBoard .sc.hinted").count();
      for (let k = 0; k < LONG_STEPS * 3; k++) {
        await press(page);
        await inWindow(page, "press " + (k + 1));
        if (k < LONG_STEPS * 3 - 1) assert.equal(await page.locator("#gBoard .sc.hinted").count(), start, "press " + (k + 1));
      }
      assert.equal(asked.length, 1, "one chain, taken a step at a time");
      assert.equal(JSON.parse(asked[0]).current.filter(Boolean).length, LONG.clues);
      assert.equal(await page.locator("#gBoard .sc.hinted").count(), start + 1, "the last press placed the digit");
      if (shots) await page.screenshot({ path: join(shots, `chain-${view.width}x${view.height}.png`) });
      await closePage(page);
    });
  });
}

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
    assert.equal(await hint(page, first, start.solution[first], 1), 1);
    assert.equal(await said(page), "הפעם אין צעד פשוט, אז גילינו משבצת אחת.");
    assert.ok(await hasClass(cell(page, first), "hinted"));
    assert.deepEqual(await marked(page, "hproof"), []);
    if (shots) await page.screenshot({ path: join(shots, "none.png") });
    // The selected empty cell is the one revealed, as before.
    const chosen = current.lastIndexOf(0);
    await page.route("**/api/hint", (r) => r.abort());
    await cell(page, chosen).click();
    await hint(page, chosen, start.solution[chosen], 1);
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

test("a killer puzzle: the hint names the cage and its sum, marks the cage, and places the digit it leads to", async () => {
  await withApp(null, async (app) => {
    const made = await app.post("/api/generate", { size: 6, items: ["easy"], seed: 4, variant: "killer" });
    assert.equal(made.status, 200, made.text);
    const [p] = made.json;
    assert.equal(p.variant, "killer");
    assert.equal((await app.post("/api/draft", { puzzles: [p] })).status, 200);
    const page = await openPage(browser, app);
    await openGame(page, 0);
    const asked = record(page, "/api/hint");
    const board = async () => Promise.all(p.grid.map((v, i) => digitOf(page, i)));
    const start = await board();
    // The first step on this board is a cage's sets, then the single they open.
    const look = await press(page);
    assert.match(look, /^הסתכלו על הכלוב וסכומו: בכלוב המסומן (\S+ )?משבצות? שסכומ[הן] \d+\.$/);
    const req = JSON.parse(asked[0]);
    assert.equal(req.variant, "killer");
    assert.deepEqual(req.cages, p.cages, "the hint is asked under the puzzle's cages");
    const cage = p.cages.find((c) => look.endsWith(" " + c.sum + ".") && c.cells.length > 1);
    assert.ok(cage, look);
    const units = await marked(page, "hunit");
    assert.ok(p.cages.some((c) => c.cells.length === units.length && c.cells.every((i) => units.includes(i))),
      "a whole cage is marked: " + units);
    if (shots) await page.screenshot({ path: join(shots, "killer-cage.png") });
    const why = await press(page);
    assert.match(why, /המשבצות הריקות של הכלוב משלימות \d+: זה אפשרי רק עם הספר/);
    if (shots) await page.screenshot({ path: join(shots, "killer-cage-why.png") });
    const cut = await press(page);
    assert.ok(cut.startsWith("מחקנו את "), cut);
    // Then the placement it opened (after any more cuts the chain needs).
    for (let k = 0; k < 12 && (await board()).every((v, i) => v === start[i]); k++) await press(page);
    const now = await board();
    const placed = now.findIndex((v, i) => v !== start[i]);
    assert.ok(placed >= 0, "a digit was placed");
    assert.equal(now[placed], String(p.solution[placed]));
    await closePage(page);
  });
});

// X and jigsaw: a board on which the next hint is a single in a diagonal or
// a region (found by following the program's hints through a puzzle, the
// board at that point given as a puzzle of its own), hinted in the game.
for (const [variant, kind, where] of [["x", "diagonal", "באלכסון המסומן"], ["jigsaw", "region", "באזור המסומן"]]) {
  test(`a ${variant} puzzle: the hint names the ${kind} and marks its cells`, async () => {
    await withApp(null, async (app) => {
      let p = null, unit = null;
      for (let seed = 1; seed < 10 && !p; seed++) {
        const [made] = (await app.post("/api/generate", { size: 9, items: ["medium"], seed, variant })).json;
        const ask = { size: 9, givens: made.grid, current: made.grid.slice(), solution: made.solution, variant };
        if (made.regions) ask.regions = made.regions;
        for (let k = 0; k < 81 && !p; k++) {
          const steps = (await app.post("/api/hint", ask)).json.steps;
          if (!steps.length) break;
          const last = steps[steps.length - 1];
          if (steps.length === 1 && last.technique === "hiddenSingle" && last.units[0].kind === kind) {
            p = { ...made, grid: ask.current.slice(), clues: ask.current.filter(Boolean).length };
            unit = last.units[0];
          }
          ask.current[last.cell] = last.digit;
        }
      }
      assert.ok(p, `some board's next step is a hidden single in a ${kind}`);
      assert.equal((await app.post("/api/draft", { puzzles: [p] })).status, 200);
      const page = await openPage(browser, app);
      await openGame(page, 0);
      const asked = record(page, "/api/hint");
      assert.equal(await press(page), where + " יש ספרה שיכולה להיות רק במשבצת המסומנת.");
      const req = JSON.parse(asked[0]);
      assert.equal(req.variant, variant);
      if (variant === "jigsaw") assert.deepEqual(req.regions, p.regions);
      const cells = [...Array(81).keys()].filter((i) => kind === "diagonal"
        ? (unit.index === 0 ? i % 10 === 0 : i % 8 === 0 && i > 0 && i < 80)
        : p.regions[i] === unit.index);
      assert.deepEqual((await marked(page, "hunit")).sort((a, b) => a - b), cells);
      if (shots) await page.screenshot({ path: join(shots, `${variant}-${kind}.png`) });
      assert.match(await press(page), new RegExp("^" + where + " הספרה \\d יכולה להיות רק במשבצת הזו\\.$"));
      await closePage(page);
    });
  });
}
