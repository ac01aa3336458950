// Undo and redo in the game, in a real chromium against the real program: by
// the buttons and by the keys (in a Hebrew keyboard layout too), over entries,
// erasures, notes and hint steps, kept in the draft across a reload.
import { test } from "node:test";
import assert from "node:assert/strict";
import { shareProgram, openPage, closePage, makeBatch, cell, selected, record, solve } from "./ui-page.mjs";
import { puzzle } from "./booklets.mjs";

const shared = shareProgram();

// Each cell as the player sees it: its digit, its notes, and "h" for a digit
// a hint placed.
const seen = (page) => page.locator("#gBoard .sc").evaluateAll((cs) => cs.map((c) => {
  const own = [...c.childNodes].filter((x) => x.nodeType === 3).map((x) => x.textContent).join("").trim();
  const notes = c.querySelector(".notes");
  return own + "|" + (notes ? notes.textContent : "") + (c.classList.contains("hinted") ? "|h" : "");
}));

const undoButton = (page) => page.getByRole("button", { name: "ביטול פעולה", exact: true });
const redoButton = (page) => page.getByRole("button", { name: "ביצוע מחדש", exact: true });
const canUndo = async (page) => !(await undoButton(page).isDisabled());
const canRedo = async (page) => !(await redoButton(page).isDisabled());

// The keys as a Hebrew layout sends them: the letter of the layout, the place
// of the key.
const HEBREW = {
  undo: { key: "ז", code: "KeyZ", ctrlKey: true },
  redoY: { key: "ט", code: "KeyY", ctrlKey: true },
  redoShiftZ: { key: "ז", code: "KeyZ", ctrlKey: true, shiftKey: true },
};
const hebrew = (page, which) => page.evaluate((init) => {
  document.dispatchEvent(new KeyboardEvent("keydown", { ...init, bubbles: true, cancelable: true }));
}, HEBREW[which]);

async function pressHint(page) {
  const before = await page.locator("#gCell").textContent();
  await page.getByRole("button", { name: "💡 רמז" }).click();
  await page.waitForFunction((b) => document.getElementById("gCell").textContent !== b, before);
}

async function openFirst(page) {
  await page.locator("[data-play='0']").click();
  await page.locator("#game").waitFor();
}

// Puts a board through `moves` (each a function of the page) and answers the
// board after each, the start first.
async function playAll(page, moves) {
  const boards = [await seen(page)];
  for (const m of moves) {
    await m();
    boards.push(await seen(page));
  }
  return boards;
}

test("entries, erasures, notes and a hint go back and forth by the buttons and the keys, and a reload keeps them", async () => {
  const page = await openPage(shared.browser, shared.app);
  const [p] = await makeBatch(page, { easy: 1, medium: 0, hard: 0, expert: 0 });
  await openFirst(page);
  assert.ok(!(await canUndo(page)) && !(await canRedo(page)), "nothing to undo in a fresh game");
  const empties = p.grid.flatMap((v, i) => (v ? [] : [i]));
  // Two empty cells of one row: a note in one, a digit in the other that
  // takes the same note away.
  const a = empties[0];
  const b = empties.find((i) => i !== a && Math.floor(i / 9) === Math.floor(a / 9));
  const d = p.solution[b];
  const other = d === 9 ? 1 : d + 1;
  const boards = await playAll(page, [
    async () => {
      await cell(page, a).click();
      await page.getByRole("button", { name: "✏️ טיוטה" }).click();
      await page.keyboard.press(String(d));
    },
    () => page.keyboard.press(String(other)),
    async () => {
      await page.getByRole("button", { name: "✏️ טיוטה" }).click();
      await cell(page, b).click();
      await page.keyboard.press(String(d));
    },
    () => page.getByRole("button", { name: "⌫ מחיקה" }).click(),
    async () => {
      // The hint's rungs until it places its digit: only that rung is a step.
      const before = (await seen(page)).join();
      for (let k = 0; k < 3 && (await seen(page)).join() === before; k++) await pressHint(page);
    },
  ]);
  const [, noted, twoNotes, placed, erased, hinted] = boards;
  assert.equal(noted[a], "|" + d);
  assert.equal(twoNotes[a], "|" + [d, other].sort().join(""));
  assert.equal(placed[b], d + "|");
  assert.equal(placed[a], "|" + other, "the digit took its note from its row");
  assert.equal(erased[b], "|");
  assert.equal(hinted.filter((v) => v.endsWith("|h")).length, 1, "the hint placed one digit");
  const hintCell = hinted.findIndex((v) => v.endsWith("|h"));

  // Back by the button, the selection on each step's cell.
  const undo = undoButton(page);
  assert.equal(await undo.textContent(), "↶");
  assert.equal(await redoButton(page).textContent(), "↷");
  const cells = [a, a, b, b, hintCell];
  for (let k = boards.length - 1; k > 0; k--) {
    await undo.click();
    assert.deepEqual(await seen(page), boards[k - 1], "undo to board " + (k - 1));
    assert.equal(await selected(page), cells[k - 1], "the undone step's cell is selected");
  }
  assert.ok(!(await canUndo(page)), "all undone");
  assert.equal(await page.evaluate(() => document.activeElement.id), "gBoard", "the focus goes to the board, not to a dead button");
  assert.match(await page.locator("#gCell").textContent(), /^בוטל\. שורה \d, עמודה \d: /);

  // Forward by the keys of a Hebrew layout, both ways of redo; back again by Ctrl+Z.
  await hebrew(page, "redoY");
  assert.deepEqual(await seen(page), noted);
  await hebrew(page, "redoShiftZ");
  assert.deepEqual(await seen(page), twoNotes);
  await page.keyboard.press("Control+KeyY");
  assert.deepEqual(await seen(page), placed);
  await hebrew(page, "undo");
  assert.deepEqual(await seen(page), twoNotes);
  for (let k = 0; k < 3; k++) await hebrew(page, "redoY");
  assert.deepEqual(await seen(page), hinted);
  assert.ok(!(await canRedo(page)));
  // A key that is no shortcut does nothing: Alt+Z (AltGr on Windows).
  await page.evaluate(() => document.dispatchEvent(new KeyboardEvent("keydown", { key: "ז", code: "KeyZ", ctrlKey: true, altKey: true, bubbles: true })));
  assert.deepEqual(await seen(page), hinted);

  // A new move after undo ends what could be redone.
  await hebrew(page, "undo");
  await hebrew(page, "undo");
  assert.deepEqual(await seen(page), placed);
  assert.ok(await canRedo(page));
  const c = empties.find((i) => i !== a && i !== b && i !== hintCell);
  // The draft that has this move in it.
  const saved = page.waitForResponse((r) => r.url().endsWith("/api/draft") &&
    JSON.parse(r.request().postData()).games?.[0]?.cells[c] === p.solution[c]);
  await cell(page, c).click();
  await page.keyboard.press(String(p.solution[c]));
  assert.ok(!(await canRedo(page)), "the new move ends the redo branch");
  const last = await seen(page);

  // The page reloads: the game is kept in the draft, with its history.
  assert.equal((await saved).status(), 200);
  await page.reload();
  await page.locator("body[data-state]").waitFor({ state: "attached" });
  assert.equal(await page.locator("[data-play='0']").textContent(), "▶ להמשיך");
  await openFirst(page);
  assert.deepEqual(await seen(page), last);
  assert.equal(await selected(page), c);
  assert.ok(await canUndo(page) && !(await canRedo(page)));
  await undo.click();
  assert.deepEqual(await seen(page), placed);
  await hebrew(page, "undo");
  assert.deepEqual(await seen(page), twoNotes);
  await hebrew(page, "redoY");
  assert.deepEqual(await seen(page), placed);
  await hebrew(page, "redoShiftZ");
  assert.deepEqual(await seen(page), last);
  await closePage(page);
});

// x-wing: the hint first notes the cells the elimination talks about, then
// takes the 8 out of cell 53; then a naked single opens at 62.
const XWING = [
  8, 0, 0, 9, 3, 6, 7, 2, 5, 0, 0, 5, 7, 8, 2, 9, 1, 4, 7, 2, 9, 5, 1, 4, 6, 8, 3, 0, 5, 0, 0, 0, 7, 4, 0, 0,
  9, 0, 0, 0, 5, 8, 0, 7, 2, 0, 0, 7, 4, 0, 9, 0, 5, 0, 5, 9, 3, 0, 7, 1, 2, 4, 0, 0, 7, 0, 2, 0, 3, 5, 0, 0,
  0, 0, 2, 0, 0, 5, 0, 0, 7,
];

test("the notes a hint fills in and the notes it takes out are steps of their own; its text-only rungs are none", async () => {
  const check = await shared.app.post("/api/check", { size: 9, grid: XWING });
  assert.equal(check.json.solutions, 1);
  const p = { size: 9, level: "hard", grid: XWING, solution: check.json.solution, seed: 7, clues: XWING.filter(Boolean).length };
  assert.equal((await shared.app.post("/api/draft", { puzzles: [p] })).status, 200);
  const page = await openPage(shared.browser, shared.app);
  await openFirst(page);
  const start = await seen(page);
  await pressHint(page);
  assert.ok(!(await canUndo(page)), "where to look changes no cell");
  await pressHint(page);
  const noted = await seen(page);
  assert.match(noted[53], /^\|.*8/, "the hint noted the cell that loses the 8");
  assert.ok(await canUndo(page));
  await pressHint(page);
  const cut = await seen(page);
  assert.doesNotMatch(cut[53], /8/);

  await undoButton(page).click();
  assert.deepEqual(await seen(page), noted, "the 8 is back");
  assert.equal(await page.locator("#gBoard .sc.hunit, #gBoard .sc.hproof, #gBoard .sc.hcut").count(), 0, "the hint's marks went");
  assert.ok(await page.locator("#gSay").isHidden(), "and its sentence");
  await undoButton(page).click();
  assert.deepEqual(await seen(page), start, "the hint's notes are gone");
  assert.equal(await page.locator("#gBoard .notes.byhint").count(), 0);
  await redoButton(page).click();
  await redoButton(page).click();
  assert.deepEqual(await seen(page), cut);
  // The hint asks again from its first rung, for the board as it stands.
  const asked = record(page, "/api/hint");
  await pressHint(page);
  assert.equal(asked.length, 1);
  assert.doesNotMatch(await page.locator("#gCell").textContent(), /הספרה/);
  // A hint taken back was still seen: the count at the win has both. The
  // solved game leaves the draft.
  const gone = page.waitForResponse((r) => r.url().endsWith("/api/draft") && !("games" in JSON.parse(r.request().postData())));
  await solve(page, p);
  await page.locator("#win").waitFor();
  assert.match(await page.locator("#winText").textContent(), / · עם 2 רמזים$/);
  assert.equal((await gone).status(), 200);
  await closePage(page);
});

// A cell's state as the draft keeps it: digit, then the notes from bit 4.
const kept = (digit, notes = []) => digit | notes.reduce((m, n) => m | (1 << (n + 4)), 0);

test("kept games of older drafts and odd ones: without a history, with one that does not fit, or not fitting their puzzle", async () => {
  const maker = await openPage(shared.browser, shared.app);
  const [p] = await makeBatch(maker, { easy: 1, medium: 0, hard: 0, expert: 0 });
  await closePage(maker);
  const e = p.grid.flatMap((v, i) => (v ? [] : [i]));
  const cells = (changes) => p.grid.map((v, i) => (i in changes ? changes[i] : v));
  const game = (i, changes, more = {}) => ({ i, cells: cells(changes), hints: 0, elapsed: 65000, sel: e[0], noteMode: false, ...more });
  const CASES = [
    // what, the kept game, whether its card says it goes on, whether undo is there
    ["a game kept before its history was", game(0, { [e[0]]: kept(p.solution[e[0]]) }), true, false],
    ["a history that leads elsewhere", game(1, { [e[0]]: kept(0, [1, 2]) }, { undo: [[e[1], e[1], 0, kept(3)]] }), true, false],
    ["a history of its own", game(2, { [e[1]]: kept(4) }, { undo: [[e[1], e[1], 0, kept(4)]], redo: [] }), true, true],
    ["a given changed", game(3, { [p.grid.findIndex(Boolean)]: 0 }), false, false],
    ["no such puzzle", game(9, { [e[0]]: kept(1) }), false, false],
    ["the board cut short", { ...game(4, {}), cells: [1, 2, 3] }, false, false],
  ];
  const draft = { puzzles: [p, p, p, p, p].map((q, k) => ({ ...q, seed: k })), games: CASES.map((c) => c[1]) };
  assert.equal((await shared.app.post("/api/draft", draft)).status, 200);
  const page = await openPage(shared.browser, shared.app);
  for (const [what, g, goesOn, undoes] of CASES) {
    if (g.i > 4) continue;
    const play = page.locator(`[data-play='${g.i}']`);
    assert.equal(await play.textContent(), goesOn ? "▶ להמשיך" : "▶ לשחק", what);
    if (!goesOn) continue;
    await play.click();
    await page.locator("#game").waitFor();
    const board = await seen(page);
    g.cells.forEach((v, i) => {
      const notes = [];
      for (let n = 1; n <= 9; n++) if (v & (1 << (n + 4))) notes.push(n);
      assert.equal(board[i], ((v & 15) || "") + "|" + notes.join(""), `${what}: cell ${i}`);
    });
    assert.match(await page.locator("#gClock").textContent(), /^01:0[5-9]$/, what);
    assert.equal(await canUndo(page), undoes, what);
    if (undoes) {
      await undoButton(page).click();
      assert.equal((await seen(page))[e[1]], "|", what);
    }
    // A move in it is a step of its own.
    const before = await seen(page);
    await cell(page, e[2]).click();
    await page.keyboard.press("5");
    assert.notDeepEqual(await seen(page), before, what);
    await undoButton(page).click();
    assert.deepEqual(await seen(page), before, what);
    await page.keyboard.press("Escape");
  }
  await closePage(page);
  // With no game left unsolved the draft has no games at all, as before.
  const fresh = await openPage(shared.browser, shared.app);
  const drafts = record(fresh, "/api/draft");
  await makeBatch(fresh, { easy: 1, medium: 0, hard: 0, expert: 0 });
  await fresh.waitForTimeout(700);
  assert.ok(drafts.length >= 1);
  assert.ok(!("games" in JSON.parse(drafts.at(-1))));
  await closePage(fresh);
});

test("sixty kept games with long histories still fit the draft; the game played last keeps the most", async () => {
  const puzzles = Array.from({ length: 60 }, (_, k) => puzzle(9, 5000 + k));
  assert.equal((await shared.app.post("/api/draft", { puzzles })).status, 200);
  const page = await openPage(shared.browser, shared.app);
  // Every game with its longest history, each step a note of 1 put in or
  // taken out of every empty cell at once; an odd count leaves the notes in.
  await page.evaluate(async () => {
    const { st } = await import(new URL("page/state.js", document.baseURI));
    const { restoreGames } = await import(new URL("page/game.js", document.baseURI));
    const { HISTORY_LIMIT } = await import(new URL("page/history.js", document.baseURI));
    const NOTE_1 = 1 << 5;
    restoreGames(st.puzzles.map((p, i) => {
      const empty = p.grid.flatMap((v, k) => (v ? [] : [k]));
      const undo = [];
      for (let s = 0; s < HISTORY_LIMIT - 1; s++) {
        const on = s % 2 === 0;
        undo.push([empty[0], ...empty.flatMap((k) => [k, on ? 0 : NOTE_1, on ? NOTE_1 : 0])]);
      }
      return { i, cells: p.grid.map((v) => v || NOTE_1), hints: 0, elapsed: 1000, sel: empty[0], noteMode: false, undo, redo: [] };
    }));
  });
  const last = 59, p = puzzles[last];
  await page.locator(`[data-play='${last}']`).click();
  assert.ok(await canUndo(page), "the history was read");
  const e = p.grid.indexOf(0);
  const saved = page.waitForResponse((r) => r.url().endsWith("/api/draft"));
  await cell(page, e).click();
  await page.keyboard.press(String(p.solution[e]));
  await page.keyboard.press("Escape");
  const res = await saved;
  assert.equal(res.status(), 200);
  const body = res.request().postData();
  assert.ok(Buffer.byteLength(body) <= 256 * 1024, `the draft is ${Buffer.byteLength(body)} bytes`);
  const draft = JSON.parse(body);
  assert.equal(draft.games.length, 60);
  const steps = draft.games.map((g) => g.undo.length);
  assert.ok(steps[last] > 50, `the game played last keeps ${steps[last]} steps`);
  assert.equal(draft.games[last].undo.at(-1)[0], e, "its latest step is the move just made");
  assert.ok(steps.every((k, i) => i === last || k <= steps[last]), JSON.stringify(steps));

  // After a reload that game still undoes the move, and the notes before it.
  await page.reload();
  await page.locator("body[data-state]").waitFor({ state: "attached" });
  await page.locator(`[data-play='${last}']`).click();
  assert.equal((await seen(page))[e], p.solution[e] + "|");
  await undoButton(page).click();
  assert.equal((await seen(page))[e], "|1");
  await undoButton(page).click();
  assert.equal((await seen(page))[e], "|");
  await closePage(page);
});
