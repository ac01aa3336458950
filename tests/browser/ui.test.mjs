// The main page in a real chromium against the real program: the panel, the
// draft, the results, the game and the exports, the way a user meets them.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { basename, join } from "node:path";
import { launch, startApp } from "./lib.mjs";
import {
  openPage, closePage, record, setCounts, countOf, sum, makeBatch, boardDigits,
  cell, selected, hasClass, toastText, toastShown, waitToast, peers,
} from "./ui-page.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

// One fresh program per test; `accepted` skips the first-run dialog.
async function withApp(opts, fn) {
  let app = await startApp(opts.app);
  try {
    if (opts.accepted !== false) assert.equal((await app.post("/api/accept")).status, 200);
    if (opts.draft !== undefined) assert.equal((await app.post("/api/draft", opts.draft)).status, 200);
    await fn(app, (next) => { app = next; });
  } finally {
    await app.stop();
    app.cleanup();
  }
}

const visible = (page, sel) => page.locator(sel).isVisible();

// ---------- Frame, first run, draft ----------

test("first run: the terms dialog cannot be passed without ticking the box", async () => {
  await withApp({ accepted: false }, async (app, setApp) => {
    let page = await openPage(browser, app);
    assert.ok(await visible(page, "#about"));
    assert.ok(await visible(page, "#firstRun"));
    assert.ok(!(await visible(page, "#aboutX")), "no way out but the start button");
    assert.ok(await page.locator("#start").isDisabled());

    await page.keyboard.press("Escape");
    assert.ok(await visible(page, "#about"), "Escape does not close the first-run dialog");

    // The page under the dialog takes no clicks or keys.
    assert.equal(await page.locator("#app").evaluate((e) => e.inert), true);

    await page.locator("#agree").check();
    assert.ok(await page.locator("#start").isEnabled());
    await page.locator("#agree").uncheck();
    assert.ok(await page.locator("#start").isDisabled());

    await page.locator("#agree").check();
    const accepted = page.waitForResponse((r) => r.url().endsWith("/api/accept"));
    await page.locator("#start").click();
    await accepted;
    await page.locator("#about").waitFor({ state: "hidden" });
    assert.equal((await app.post("/api/state")).json.accepted, true);
    await closePage(page);

    // The next run does not ask again.
    setApp(app = await app.restart());
    page = await openPage(browser, app);
    assert.ok(!(await visible(page, "#about")));
    await closePage(page);
  });
});

test("the about dialog opens from the ? button and closes with × or Escape", async () => {
  await withApp({}, async (app) => {
    const page = await openPage(browser, app);
    const btn = page.getByRole("button", { name: "אודות ותנאי שימוש" });
    assert.equal(await btn.getAttribute("title"), "אודות ותנאי שימוש");
    await btn.click();
    assert.ok(await visible(page, "#aboutX"));
    assert.ok(!(await visible(page, "#firstRun")));
    assert.match(await page.locator("#about").textContent(), /1\.0\.0\s*$/m);
    await page.keyboard.press("Escape");
    await page.locator("#about").waitFor({ state: "hidden" });
    // Focus goes back to the button that opened it.
    assert.equal(await page.evaluate(() => document.activeElement.id), "aboutBtn");

    await btn.click();
    await page.locator("#aboutX").click();
    await page.locator("#about").waitFor({ state: "hidden" });
    await closePage(page);
  });
});

test("the start values stand until the user changes something", async () => {
  await withApp({}, async (app) => {
    const page = await openPage(browser, app);
    assert.equal(await page.locator("#title").inputValue(), "");
    assert.equal(await page.locator("#title").getAttribute("maxlength"), "80");
    assert.equal(await page.locator("#title").getAttribute("placeholder"), "למשל: סודוקו לחנוכה");
    assert.ok(await page.locator('input[name="size"][value="9"]').isChecked());
    assert.ok(await page.locator('input[name="per"][value="4"]').isChecked());
    assert.ok(await page.locator("#sols").isChecked());
    for (const [id, n] of [["easy", 2], ["medium", 2], ["hard", 1], ["expert", 1]]) {
      assert.equal(await countOf(page, id), n, id);
    }
    assert.equal(await sum(page), "6 סודוקו · 3 דפים עם הפתרונות");
    // The empty state and nothing else: no tabs, no output buttons.
    await page.getByText('בוחרים, ולוחצים "יצירת סודוקו"').waitFor();
    assert.equal(await page.locator("#results .sb .sc").count(), 81);
    assert.equal(await page.locator('#results [role="tab"]').count(), 0);
    assert.equal(await page.getByRole("button", { name: "Word" }).count(), 0);
    await closePage(page);
  });
});

test("the draft comes back after a restart of the program", async () => {
  await withApp({}, async (app, setApp) => {
    let page = await openPage(browser, app);
    const drafts = record(page, "/api/draft");
    await page.locator("#title").fill("חוברת לכיתה ב");
    await page.locator('label:has(input[name="size"][value="6"])').click();
    await setCounts(page, { easy: 3, medium: 0, hard: 2 });
    await page.locator('label:has(input[name="per"][value="2"])').click();
    await page.locator("#sols").uncheck();
    const puzzles = await makeBatch(page, null);
    await page.waitForTimeout(700);
    assert.ok(drafts.length >= 1);
    await closePage(page);

    setApp(app = await app.restart());
    page = await openPage(browser, app);
    assert.equal(await page.locator("#title").inputValue(), "חוברת לכיתה ב");
    assert.ok(await page.locator('input[name="size"][value="6"]').isChecked());
    assert.ok(await page.locator('input[name="per"][value="2"]').isChecked());
    assert.ok(!(await page.locator("#sols").isChecked()));
    assert.equal(await countOf(page, "easy"), 3);
    assert.equal(await countOf(page, "hard"), 2);
    assert.equal(await page.locator(".card").count(), puzzles.length);
    assert.equal(await sum(page), "5 סודוקו · 3 דפים");
    const first = await boardDigits(page, page.locator(".card .sb").first());
    assert.deepEqual(first, puzzles[0].grid.map((v) => (v ? String(v) : "")));
    await closePage(page);
  });
});

test("a draft with missing or null fields keeps the start values", async () => {
  const cases = [
    { draft: {}, title: "" },
    { draft: { title: null, size: null, counts: null, per: null, sols: null, puzzles: null }, title: "" },
    { draft: { title: "רק כותרת" }, title: "רק כותרת" },
    { draft: null, title: "" },
    // The field holds 80 UTF-16 units: an emoji across the cut goes whole, never half.
    { draft: { title: "א".repeat(79) + "😀x" }, title: "א".repeat(79) },
    { draft: { title: "א".repeat(78) + "😀x" }, title: "א".repeat(78) + "😀" },
    // A hand-edited settings file: fields of the wrong kind are passed over.
    { draft: { title: 7, size: "6", per: 3, sols: "no", counts: [5], puzzles: [{ size: 9, grid: [1, 2] }] }, title: "" },
  ];
  for (const c of cases) {
    await withApp({ draft: c.draft }, async (app) => {
      const page = await openPage(browser, app);
      const what = JSON.stringify(c.draft);
      assert.equal(await page.locator("#title").inputValue(), c.title, what);
      assert.ok(await page.locator('input[name="size"][value="9"]').isChecked(), what);
      assert.ok(await page.locator('input[name="per"][value="4"]').isChecked(), what);
      assert.ok(await page.locator("#sols").isChecked(), what);
      assert.equal(await sum(page), "6 סודוקו · 3 דפים עם הפתרונות", what);
      assert.equal(await page.locator(".card").count(), 0, what);
      assert.ok(!(await toastShown(page)), what);
      await closePage(page);
    });
  }
});

test("a draft without some counts reads them as 0", async () => {
  await withApp({ draft: { counts: { hard: 4 } } }, async (app) => {
    const page = await openPage(browser, app);
    assert.equal(await countOf(page, "easy"), 0);
    assert.equal(await countOf(page, "hard"), 4);
    assert.equal(await sum(page), "4 סודוקו · 2 דפים עם הפתרונות");
    await page.getByRole("button", { name: "עוד קל", exact: true }).click();
    assert.equal(await countOf(page, "easy"), 1);
    await closePage(page);
  });
});

// ---------- Settings panel ----------

test("6×6 hides expert and leaves it out of the total, but keeps its count", async () => {
  await withApp({}, async (app) => {
    const page = await openPage(browser, app);
    await setCounts(page, { expert: 3 });
    assert.equal(await sum(page), "8 סודוקו · 3 דפים עם הפתרונות");
    await page.locator('label:has(input[name="size"][value="6"])').click();
    assert.equal(await page.locator("#levels .lvl").count(), 3);
    assert.equal(await page.getByRole("button", { name: "עוד מומחה" }).count(), 0);
    assert.equal(await sum(page), "5 סודוקו · 3 דפים עם הפתרונות");

    // The batch leaves expert out too.
    const gen = record(page, "/api/generate");
    await setCounts(page, { easy: 1, medium: 0, hard: 2 });
    await makeBatch(page, null);
    const body = JSON.parse(gen[0]);
    assert.deepEqual(body.items, ["easy", "hard", "hard"]);
    assert.equal(body.size, 6);
    assert.ok(Number.isInteger(body.seed) && body.seed >= 0 && body.seed < 1e12);

    await page.locator('label:has(input[name="size"][value="9"])').click();
    assert.equal(await page.locator("#levels .lvl").count(), 4);
    assert.equal(await countOf(page, "expert"), 3);
    assert.equal(await sum(page), "6 סודוקו · 3 דפים עם הפתרונות");
    await closePage(page);
  });
});

test("no more than 60 at a time, and no count below 0", async () => {
  await withApp({ draft: { counts: { easy: 57, medium: 1, hard: 1, expert: 0 } } }, async (app) => {
    const page = await openPage(browser, app);
    const plus = page.getByRole("button", { name: "עוד מומחה", exact: true });
    await plus.click();
    assert.equal(await countOf(page, "expert"), 1);
    assert.equal(await sum(page), "60 סודוקו · 20 דפים עם הפתרונות");
    await plus.click();
    await waitToast(page, "אפשר עד 60 בכל פעם");
    assert.ok(await hasClass(page.locator("#toast"), "err"));
    assert.equal(await countOf(page, "expert"), 1);
    await page.getByRole("button", { name: "עוד קל", exact: true }).click();
    assert.equal(await countOf(page, "easy"), 57);

    await setCounts(page, { easy: 0, medium: 0, hard: 0, expert: 0 });
    await page.getByRole("button", { name: "פחות קשה", exact: true }).click();
    assert.equal(await countOf(page, "hard"), 0);
    assert.equal(await sum(page), "בחרו לפחות סודוקו אחד");

    // Nothing to make: a notice, no request.
    const gen = record(page, "/api/generate");
    await page.locator("#make").click();
    await waitToast(page, "בחרו כמה סודוקו ליצור");
    assert.ok(await hasClass(page.locator("#toast"), "err"));
    assert.equal(gen.length, 0);
    await closePage(page);
  });
});

test("the summary line counts puzzles and pages", async () => {
  const cases = [
    { counts: { easy: 7, medium: 0, hard: 0, expert: 0 }, per: 2, sols: true, want: "7 סודוקו · 6 דפים עם הפתרונות" },
    { counts: { easy: 1, medium: 0, hard: 0, expert: 0 }, per: 4, sols: false, want: "סודוקו אחד · דף אחד" },
    { counts: { easy: 2, medium: 2, hard: 1, expert: 1 }, per: 6, sols: false, want: "6 סודוקו · דף אחד" },
    { counts: { easy: 0, medium: 3, hard: 0, expert: 0 }, per: 1, sols: true, want: "3 סודוקו · 4 דפים עם הפתרונות" },
  ];
  await withApp({}, async (app) => {
    const page = await openPage(browser, app);
    for (const c of cases) {
      await setCounts(page, c.counts);
      await page.locator(`label:has(input[name="per"][value="${c.per}"])`).click();
      await page.locator("#sols").setChecked(c.sols);
      assert.equal(await sum(page), c.want);
    }
    await closePage(page);
  });
});

test("the page icons show as many boards as the layout holds", async () => {
  await withApp({}, async (app) => {
    const page = await openPage(browser, app);
    for (const n of [1, 2, 4, 6]) {
      const lab = page.locator(`label:has(input[name="per"][value="${n}"])`);
      assert.equal(await lab.locator("svg rect").count(), n + 1, "page outline and squares");
      assert.equal((await lab.textContent()).trim(), n + " בדף");
    }
    // Six boards: two columns of three rows of squares, all inside the page.
    const six = await page.locator('label:has(input[name="per"][value="6"]) svg rect').evaluateAll((rs) =>
      rs.slice(1).map((r) => ["x", "y", "width"].map((k) => Number(r.getAttribute(k)))));
    assert.equal(new Set(six.map(([x]) => x.toFixed(3))).size, 2);
    assert.equal(new Set(six.map(([, y]) => y.toFixed(3))).size, 3);
    for (const [x, y, w] of six) assert.ok(x >= 4 && y >= 4 && x + w <= 26 && y + w <= 34);
    await closePage(page);
  });
});

test("ten quick changes send one draft, with the last state", async () => {
  await withApp({}, async (app) => {
    const page = await openPage(browser, app);
    const drafts = record(page, "/api/draft");
    await page.locator("#title").pressSequentially("0123456789", { delay: 60 });
    await page.waitForTimeout(1000);
    assert.equal(drafts.length, 1);
    const d = JSON.parse(drafts[0]);
    assert.equal(d.title, "0123456789");
    assert.deepEqual(Object.keys(d).sort(), ["counts", "made", "nameLine", "per", "puzzles", "seed", "showLevels", "size", "sols", "symbols", "title", "variant"]);
    // The server holds it as sent.
    assert.deepEqual((await app.post("/api/state")).json.draft, d);
    await closePage(page);
  });
});

// ---------- Results ----------

test("a batch draws one card per puzzle with its givens", async () => {
  await withApp({}, async (app) => {
    const page = await openPage(browser, app);
    const gen = record(page, "/api/generate");
    const puzzles = await makeBatch(page, { easy: 2, medium: 1, hard: 0, expert: 1 });
    assert.deepEqual(JSON.parse(gen[0]).items, ["easy", "easy", "medium", "expert"]);
    assert.equal(puzzles.length, 4);
    await waitToast(page, "נוצרו 4 סודוקו חדשים ✓");
    assert.ok(!(await visible(page, "#busy")));
    const cards = page.locator(".card");
    assert.equal(await cards.count(), 4);
    const names = ["קל", "קל", "בינוני", "מומחה"];
    for (let i = 0; i < 4; i++) {
      const c = cards.nth(i);
      const text = await c.locator(".lab").textContent();
      assert.ok(text.startsWith("סודוקו " + (i + 1)), text);
      assert.equal(await c.locator(".pill").textContent(), names[i]);
      assert.equal(await c.locator(".giv").textContent(), puzzles[i].clues + " נתונות");
      const digits = await boardDigits(page, c.locator(".sb"));
      assert.deepEqual(digits, puzzles[i].grid.map((v) => (v ? String(v) : "")));
      assert.equal(await c.locator(".sc.given").count(), puzzles[i].clues);
    }
    assert.equal(await page.locator(".bar .cnt").textContent(), "4 לוחות · 2 דפים עם הפתרונות");
    assert.equal(await page.locator('[role="tab"][aria-selected="true"]').textContent(), "הלוחות");
    const outs = await page.locator(".outs .btn").allTextContents();
    assert.deepEqual(outs.map((t) => t.trim()), ["הדפסה", "PDF", "Word"]);
    await closePage(page);
  });
});

test("a 6×6 card names its size in the pill", async () => {
  await withApp({}, async (app) => {
    const page = await openPage(browser, app);
    await page.locator('label:has(input[name="size"][value="6"])').click();
    await makeBatch(page, { easy: 1, medium: 0, hard: 0 });
    assert.equal(await page.locator(".card .pill").textContent(), "קל · 6×6");
    assert.equal(await page.locator(".card .sc").count(), 36);
    await closePage(page);
  });
});

test("replacing puzzle 3 of 6 leaves the other five in place and saves", async () => {
  await withApp({}, async (app) => {
    const page = await openPage(browser, app);
    const before = await makeBatch(page, { easy: 2, medium: 4, hard: 0, expert: 0 });
    await page.waitForTimeout(600);
    const drafts = record(page, "/api/draft");
    const gen = record(page, "/api/generate");
    const reply = page.waitForResponse((r) => r.url().endsWith("/api/generate"));
    const other = page.locator(".card").nth(2).getByRole("button", { name: "🔄 אחר" });
    assert.equal(await other.getAttribute("title"), "להחליף את הלוח הזה בלוח חדש באותה רמה");
    await other.click();
    const fresh = (await (await reply).json())[0];
    const body = JSON.parse(gen[0]);
    assert.deepEqual(body.items, ["medium"]);
    assert.equal(body.size, 9);
    assert.ok(Number.isInteger(body.seed) && body.seed >= 0 && body.seed < 1e12);
    await page.waitForTimeout(700);

    const cards = page.locator(".card");
    assert.equal(await cards.count(), 6);
    for (let i = 0; i < 6; i++) {
      const want = i === 2 ? fresh : before[i];
      assert.deepEqual(await boardDigits(page, cards.nth(i).locator(".sb")), want.grid.map((v) => (v ? String(v) : "")), "card " + i);
    }
    assert.notDeepEqual(fresh.grid, before[2].grid);
    assert.equal(drafts.length, 1);
    const saved = JSON.parse(drafts[0]).puzzles;
    assert.deepEqual(saved, [before[0], before[1], fresh, before[3], before[4], before[5]]);
    await closePage(page);
  });
});

// The print page opens its print dialog by itself only when asked; a stub
// counts the calls in every frame and window.
async function countPrints(page) {
  await page.context().addInitScript(() => {
    window.print = () => {
      window.top.__prints = (window.top.__prints || 0) + 1;
    };
  });
}

test("the pages view shows the preview without printing and follows the layout", async () => {
  await withApp({}, async (app) => {
    const page = await openPage(browser, app, { setup: countPrints });
    await makeBatch(page, { easy: 3, medium: 0, hard: 0, expert: 0 });
    const prints = record(page, "/api/print");

    const loaded = () => page.waitForResponse((r) => new URL(r.url()).pathname === `${app.base}/print`);
    let load = loaded();
    await page.getByRole("tab", { name: "תצוגת הדפים" }).click();
    await load;
    assert.equal(prints.length, 1);
    const b = JSON.parse(prints[0]);
    assert.deepEqual([b.title, b.perPage, b.solutions, b.puzzles.length], ["", 4, true, 3]);
    const frame = page.frameLocator("#frame");
    // 3 puzzles at 4 a page, solutions at 12 a page.
    await frame.locator(".sheet").nth(1).waitFor();
    assert.equal(await frame.locator(".sheet").count(), 2);
    const src = await page.locator("#frame").getAttribute("src");
    assert.ok(src.startsWith("print?k=" + app.token), src);
    assert.ok(!src.includes("auto=1"), src);
    assert.equal(await page.locator("#frame").getAttribute("title"), "תצוגת הדפים");

    load = loaded();
    await page.locator('label:has(input[name="per"][value="1"])').click();
    await load;
    assert.equal(prints.length, 2);
    assert.equal(JSON.parse(prints[1]).perPage, 1);
    await frame.locator(".sheet").nth(3).waitFor();
    assert.equal(await frame.locator(".sheet").count(), 4);
    assert.equal(await page.locator(".bar .cnt").textContent(), "3 לוחות · 4 דפים עם הפתרונות");

    load = loaded();
    await page.locator("#sols").uncheck();
    await load;
    assert.equal(prints.length, 3);
    assert.equal(JSON.parse(prints[2]).solutions, false);
    await page.waitForFunction(() => document.querySelector("#frame").contentDocument.querySelectorAll(".sheet").length === 3);

    await page.waitForTimeout(800);
    assert.equal(await page.evaluate(() => window.__prints || 0), 0, "no print dialog");

    // Back to the cards: a change of layout asks for no preview.
    await page.getByRole("tab", { name: "הלוחות" }).click();
    await page.locator('label:has(input[name="per"][value="2"])').click();
    await page.waitForTimeout(300);
    assert.equal(prints.length, 3);
    await closePage(page);
  });
});

test("print opens the print page in the window named print", async () => {
  await withApp({}, async (app) => {
    const page = await openPage(browser, app, { setup: countPrints });
    await makeBatch(page, { easy: 1, medium: 0, hard: 0, expert: 0 });
    const popup = page.waitForEvent("popup");
    await page.getByRole("button", { name: "הדפסה" }).click();
    const win = await popup;
    await win.waitForLoadState();
    assert.equal(win.url(), `${app.site}/print?k=${app.token}&auto=1`);
    assert.equal(await win.evaluate(() => window.name), "print");
    await win.waitForFunction(() => window.__prints === 1);
    await closePage(page);
  });
});

// ---------- Game ----------

// Whether anything is painted on the confetti canvas.
function confettiDrawn() {
  const c = document.getElementById("fx");
  const px = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
  for (let i = 3; i < px.length; i += 4) if (px[i]) return true;
  return false;
}

async function openGame(page, i) {
  await page.locator(".card").nth(i).getByRole("button", { name: "▶ לשחק" }).click();
  await page.locator("#game").waitFor();
}

async function select(page, i) {
  await cell(page, i).click();
  assert.equal(await selected(page), i);
}

const notesOf = async (page, i) => {
  const n = cell(page, i).locator(".notes");
  return (await n.count()) ? (await n.textContent()).split("").map(Number) : [];
};

test("a whole game: check, notes, hint and the win", async () => {
  await withApp({}, async (app) => {
    const page = await openPage(browser, app);
    const [p] = await makeBatch(page, { easy: 1, medium: 0, hard: 0, expert: 0 });
    await openGame(page, 0);
    const n = 9, sol = p.solution;
    assert.equal(await page.locator("#gTitle").textContent(), "סודוקו 1");
    assert.equal(await page.locator("#gLevel").textContent(), "קל");
    assert.equal(await page.locator("#gLeft").textContent(), "נשארו " + (81 - p.clues) + " משבצות");
    assert.match(await page.locator("#gClock").textContent(), /^00:0\d$/);
    assert.equal(await page.locator("#gPad button").count(), 9);
    const empties = p.grid.flatMap((v, i) => (v ? [] : [i]));

    // Nothing entered yet: check finds nothing wrong.
    await page.getByRole("button", { name: "✓ בדיקה" }).click();
    await waitToast(page, "הכול נכון עד עכשיו! 👍");
    assert.ok(!(await hasClass(page.locator("#toast"), "err")));

    // A wrong digit is marked by check, and the mark goes with the next entry.
    const a = empties[0];
    const wrongDigit = (sol[a] % 9) + 1;
    await select(page, a);
    await page.keyboard.press(String(wrongDigit));
    assert.equal((await cell(page, a).textContent()).trim(), String(wrongDigit));
    assert.ok(await hasClass(cell(page, a), "mine"));
    await page.getByRole("button", { name: "✓ בדיקה" }).click();
    await waitToast(page, "יש טעות אחת, היא מסומנת באדום");
    assert.ok(await hasClass(page.locator("#toast"), "err"));
    assert.ok(await hasClass(cell(page, a), "bad"));
    assert.equal(await page.locator("#gBoard .sc.bad").count(), 1);
    // The same digit again empties the cell, and clears the marks.
    await page.keyboard.press(String(wrongDigit));
    assert.equal((await cell(page, a).textContent()).trim(), "");
    assert.equal(await page.locator("#gBoard .sc.bad").count(), 0);

    // Notes: a digit placed in a cell leaves the notes of its peers, and only theirs.
    // The puzzle is new every run: take an empty cell that has an empty peer in
    // its box (off its row and column) and an empty cell it does not see.
    const boxPeerOf = (b) => empties.find((k) => k !== b && peers(n, k, b) &&
      Math.floor(k / n) !== Math.floor(b / n) && k % n !== b % n);
    const b = empties.find((k) => k !== a && boxPeerOf(k) !== undefined &&
      empties.some((j) => j !== k && !peers(n, j, k)));
    assert.ok(b !== undefined);
    const boxPeer = boxPeerOf(b);
    const far = empties.find((k) => k !== b && !peers(n, k, b));
    const d = sol[b];
    await page.keyboard.press("n");
    assert.equal(await page.locator("#gNotes").getAttribute("aria-pressed"), "true");
    for (const k of [boxPeer, far]) {
      await select(page, k);
      await page.keyboard.press(String(d));
      await page.keyboard.press(String(d === 1 ? 2 : 1));
    }
    assert.deepEqual(await notesOf(page, boxPeer), [d, d === 1 ? 2 : 1].sort());
    await page.getByRole("button", { name: "✏️ טיוטה" }).click();
    assert.equal(await page.locator("#gNotes").getAttribute("aria-pressed"), "false");
    await select(page, b);
    await page.keyboard.press(String(d));
    assert.deepEqual(await notesOf(page, boxPeer), [d === 1 ? 2 : 1]);
    assert.deepEqual(await notesOf(page, far), [d, d === 1 ? 2 : 1].sort());
    // The peers of the selection are lit, and so is every other cell with its digit.
    assert.ok(await hasClass(cell(page, boxPeer), "hl"));
    assert.ok(!(await hasClass(cell(page, far), "hl")));
    const sameDigit = p.grid.findIndex((v) => v === d);
    if (sameDigit >= 0) assert.ok(await hasClass(cell(page, sameDigit), "same"));

    // A hint with a given cell selected names the first wrong cell, and the
    // next one corrects it.
    await select(page, a);
    await page.keyboard.press(String(wrongDigit));
    const given = p.grid.findIndex((v) => v !== 0);
    await select(page, given);
    await page.getByRole("button", { name: "💡 רמז" }).click();
    assert.equal(await selected(page), a);
    assert.ok(await hasClass(cell(page, a), "hwrong"));
    assert.equal((await cell(page, a).textContent()).trim(), String(wrongDigit));
    await page.getByRole("button", { name: "💡 רמז" }).click();
    assert.equal((await cell(page, a).textContent()).trim(), String(sol[a]));

    // Fill the rest, by keypad and keyboard.
    let usePad = false;
    for (const k of empties) {
      if (k === a || k === b) continue;
      await select(page, k);
      if (usePad) await page.locator(`#gPad button[data-d="${sol[k]}"]`).click();
      else await page.keyboard.press(String(sol[k]));
      usePad = !usePad;
    }
    await page.locator("#win").waitFor();
    assert.ok(await page.waitForFunction(confettiDrawn), "confetti");
    assert.equal(await page.locator("#win h3").textContent(), "פתרתם!");
    const clock = await page.locator("#gClock").textContent();
    assert.equal(await page.locator("#winText").textContent(), "בזמן \u2066" + clock + "\u2069 · עם רמז אחד");
    assert.equal(await page.evaluate(() => document.activeElement.id), "winClose");
    assert.equal(await page.locator("#gBoard .sc.won").count(), 81);
    assert.equal(await page.locator("#gLeft").textContent(), "נפתר! ✓");
    // Done: keys change nothing, the clock stands still.
    const last = await selected(page);
    await page.keyboard.press("Backspace");
    await page.keyboard.press(String((sol[last] % 9) + 1));
    assert.equal((await cell(page, last).textContent()).trim(), String(sol[last]));
    await page.waitForTimeout(1100);
    assert.equal(await page.locator("#gClock").textContent(), clock);

    await page.locator("#winClose").click();
    await page.locator("#game").waitFor({ state: "hidden" });
    await closePage(page);
  });
});

test("a win without hints says so", async () => {
  await withApp({}, async (app) => {
    const page = await openPage(browser, app, { reducedMotion: "reduce" });
    const [p] = await makeBatch(page, { easy: 1, medium: 0, hard: 0, expert: 0 });
    await openGame(page, 0);
    for (let k = 0; k < 81; k++) {
      if (p.grid[k]) continue;
      await select(page, k);
      await page.keyboard.press(String(p.solution[k]));
    }
    await page.locator("#win").waitFor();
    assert.match(await page.locator("#winText").textContent(), /^בזמן \u2066\d\d:\d\d\u2069 · בלי רמזים!$/);
    // Reduced motion: no confetti.
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(confettiDrawn), false);
    await page.keyboard.press("Escape");
    await page.locator("#game").waitFor({ state: "hidden" });
    await closePage(page);
  });
});

test("arrows move the selection the way they point and wrap around", async () => {
  await withApp({}, async (app) => {
    const page = await openPage(browser, app);
    await makeBatch(page, { easy: 1, medium: 0, hard: 0, expert: 0 });
    await openGame(page, 0);
    const x = async (i) => (await cell(page, i).boundingBox()).x;
    const y = async (i) => (await cell(page, i).boundingBox()).y;

    await select(page, 40); // row 4, column 4
    await page.keyboard.press("ArrowLeft");
    assert.equal(await selected(page), 41);
    assert.ok((await x(41)) < (await x(40)), "left is left on screen");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowRight");
    assert.equal(await selected(page), 39);
    assert.ok((await x(39)) > (await x(40)), "right is right on screen");
    await page.keyboard.press("ArrowUp");
    assert.equal(await selected(page), 30);
    assert.ok((await y(30)) < (await y(39)));
    await page.keyboard.press("ArrowDown");
    assert.equal(await selected(page), 39);

    const wraps = [
      [36, "ArrowRight", 44], // column 0 to column 8
      [44, "ArrowLeft", 36], // column 8 to column 0
      [4, "ArrowUp", 76], // row 0 to row 8
      [76, "ArrowDown", 4], // row 8 to row 0
    ];
    for (const [from, key, to] of wraps) {
      await select(page, from);
      await page.keyboard.press(key);
      assert.equal(await selected(page), to, `${key} from ${from}`);
    }
    // The arrow keys do not scroll the page behind.
    assert.equal(await page.evaluate(() => scrollY), 0);
    await closePage(page);
  });
});

test("the game opens on its first empty cell, and a digit typed at once goes in", async () => {
  await withApp({}, async (app) => {
    const page = await openPage(browser, app);
    const [p] = await makeBatch(page, { easy: 1, medium: 0, hard: 0, expert: 0 });
    await openGame(page, 0);
    const first = p.grid.indexOf(0);
    assert.equal(await selected(page), first);
    assert.equal(await page.evaluate(() => document.activeElement.id), "gBoard");
    await page.keyboard.press("5");
    assert.equal((await cell(page, first).textContent()).trim(), "5");
    // A grid of rows and cells that points at the selected one, which says what it holds.
    const board = page.locator("#gBoard");
    assert.equal(await board.getAttribute("role"), "grid");
    assert.equal(await page.locator('#gBoard [role="row"]').count(), 9);
    assert.equal(await page.locator('#gBoard [role="row"]').first().locator('[role="gridcell"]').count(), 9);
    assert.equal(await board.getAttribute("aria-activedescendant"), "gc" + first);
    assert.equal(await cell(page, first).getAttribute("aria-label"),
      `שורה ${Math.floor(first / 9) + 1}, עמודה ${(first % 9) + 1}: 5`);
    assert.equal(await page.locator("#gCell").textContent(), await cell(page, first).getAttribute("aria-label"));
    // The keys are written beside the board and announced with it.
    assert.equal(await board.getAttribute("aria-describedby"), "gKeys");
    assert.match(await page.locator("#gKeys").textContent(), /N.*טיוטה.*Delete.*Esc/);
    await closePage(page);
  });
});

test("6×6: six keypad buttons, 7 to 9 ignored, and a digit dims when it is full", async () => {
  await withApp({}, async (app) => {
    const page = await openPage(browser, app);
    await page.locator('label:has(input[name="size"][value="6"])').click();
    const [p] = await makeBatch(page, { easy: 1, medium: 0, hard: 0 });
    await openGame(page, 0);
    assert.equal(await page.locator("#gLevel").textContent(), "קל · 6×6");
    assert.deepEqual(await page.locator("#gPad button").allTextContents(), ["1", "2", "3", "4", "5", "6"]);
    const empties = p.grid.flatMap((v, i) => (v ? [] : [i]));
    await select(page, empties[0]);
    for (const k of ["7", "8", "9"]) {
      await page.keyboard.press(k);
      assert.equal((await cell(page, empties[0]).textContent()).trim(), "", k);
    }
    assert.equal(await page.locator("#gLeft").textContent(), "נשארו " + empties.length + " משבצות");

    // Fill a digit up to six places on the board, right or wrong.
    const d = 3;
    let have = p.grid.filter((v) => v === d).length;
    const pad = page.locator('#gPad button[data-d="3"]');
    let k = 0;
    while (have < 6) {
      assert.ok(!(await hasClass(pad, "dim")), "dim too early at " + have);
      await select(page, empties[k++]);
      await page.keyboard.press(String(d));
      have++;
    }
    assert.ok(await hasClass(pad, "dim"));
    // 0, Backspace and Delete all erase.
    for (const key of ["0", "Backspace", "Delete"]) {
      await select(page, empties[0]);
      await page.keyboard.press("1");
      await page.keyboard.press(key);
      assert.equal((await cell(page, empties[0]).textContent()).trim(), "", key);
    }
    await closePage(page);
  });
});

test("erase, a note on a filled cell, and restart", async () => {
  await withApp({}, async (app) => {
    const page = await openPage(browser, app);
    const [p] = await makeBatch(page, { easy: 1, medium: 0, hard: 0, expert: 0 });
    await openGame(page, 0);
    const empties = p.grid.flatMap((v, i) => (v ? [] : [i]));
    const [a, b] = empties;

    // A note on a cell that holds a digit empties it and keeps the note.
    await select(page, a);
    await page.keyboard.press("5");
    await page.evaluate(() => document.dispatchEvent(new KeyboardEvent("keydown", { key: "ט", bubbles: true })));
    await page.keyboard.press("4");
    assert.deepEqual(await notesOf(page, a), [4]);
    assert.ok(!(await hasClass(cell(page, a), "mine")));
    await page.keyboard.press("N");

    // Erase clears digit and notes; a given cannot be erased.
    await page.getByRole("button", { name: "⌫ מחיקה" }).click();
    assert.deepEqual(await notesOf(page, a), []);
    const given = p.grid.findIndex((v) => v !== 0);
    await select(page, given);
    await page.keyboard.press("Delete");
    assert.equal((await cell(page, given).textContent()).trim(), String(p.grid[given]));
    await page.keyboard.press("1");
    assert.equal((await cell(page, given).textContent()).trim(), String(p.grid[given]));

    await select(page, b);
    await page.keyboard.press(String(p.solution[b]));
    await page.getByRole("button", { name: "💡 רמז" }).click();
    // Starting over asks first; "ביטול" keeps everything.
    await page.getByRole("button", { name: "↺ התחלה מחדש" }).click();
    await waitToast(page, "להתחיל מההתחלה?");
    assert.equal(await page.evaluate(() => document.activeElement.textContent), "ביטול");
    await page.getByRole("button", { name: "ביטול", exact: true }).click();
    assert.equal((await cell(page, b).textContent()).trim(), String(p.solution[b]));
    await page.getByRole("button", { name: "↺ התחלה מחדש" }).click();
    await page.getByRole("button", { name: "↺ כן, מההתחלה" }).click();
    assert.equal(await page.locator("#gBoard .sc.mine").count(), 0);
    assert.equal(await selected(page), empties[0]);
    assert.equal(await page.locator("#gLeft").textContent(), "נשארו " + empties.length + " משבצות");
    assert.equal(await page.locator("#gNotes").getAttribute("aria-pressed"), "false");

    // Closing with × gives the focus back to the card; the keys reach the page again.
    await page.getByRole("button", { name: "סגירה" }).first().click();
    await page.locator("#game").waitFor({ state: "hidden" });
    assert.equal(await page.evaluate(() => document.activeElement.textContent), "▶ לשחק");
    await closePage(page);
  });
});

test("the clock counts minutes past 59", async () => {
  await withApp({}, async (app) => {
    const page = await openPage(browser, app, { setup: (pg) => pg.clock.install() });
    await makeBatch(page, { easy: 1, medium: 0, hard: 0, expert: 0 });
    await openGame(page, 0);
    assert.equal(await page.locator("#gClock").textContent(), "00:00");
    await page.clock.fastForward(65 * 1000);
    await page.locator("#gClock").filter({ hasText: "01:05" }).waitFor();
    await page.clock.fastForward(60 * 60 * 1000 - 5 * 1000);
    await page.locator("#gClock").filter({ hasText: "61:00" }).waitFor();
    await closePage(page);
  });
});

// ---------- Export ----------

async function saveAndWait(page, button, prefix) {
  const reply = page.waitForResponse((r) => /\/api\/(pdf|docx)$/.test(r.url()), { timeout: 90000 });
  await page.getByRole("button", { name: button, exact: true }).click();
  const res = await reply;
  assert.equal(res.status(), 200, await res.text());
  const r = await res.json();
  // The name is isolated in its own direction, so that "(2).pdf" stays at its
  // end in a Hebrew line.
  await waitToast(page, prefix + " נשמר: \u2068" + r.name + "\u2069");
  assert.ok(!(await visible(page, "#busy")));
  return r;
}

test("Word and PDF saves show their notices, and the second gets (2)", async () => {
  await withApp({}, async (app) => {
    const page = await openPage(browser, app);
    await page.locator("#title").fill("חוברת");
    await makeBatch(page, { easy: 2, medium: 0, hard: 0, expert: 0 });
    const opens = record(page, "/api/open");

    const w1 = await saveAndWait(page, "Word", "קובץ ה-Word");
    assert.equal(w1.name, "חוברת.docx");
    assert.equal(await toastText(page), "קובץ ה-Word נשמר: \u2068חוברת.docx\u2069");
    assert.deepEqual(await page.locator("#toastBtns button").allTextContents(), ["פתיחה", "התיקייה"]);
    assert.ok(existsSync(w1.path));
    assert.equal(basename(w1.path), w1.name);
    const w2 = await saveAndWait(page, "Word", "קובץ ה-Word");
    assert.equal(w2.name, "חוברת (2).docx");

    const p1 = await saveAndWait(page, "PDF", "ה-PDF");
    assert.equal(p1.name, "חוברת.pdf");
    assert.equal(readFileSync(p1.path).subarray(0, 5).toString(), "%PDF-");
    const p2 = await saveAndWait(page, "PDF", "ה-PDF");
    assert.equal(p2.name, "חוברת (2).pdf");

    // The notice's buttons open the file and the folder.
    await page.getByRole("button", { name: "פתיחה" }).click();
    await page.getByRole("button", { name: "התיקייה" }).click();
    await page.waitForTimeout(500);
    assert.deepEqual(opens.map((b) => JSON.parse(b)), [{ path: p2.path }, {}]);
    const opened = readFileSync(join(app.dir, "opened.log"), "utf8").split("\n").filter(Boolean);
    // Each open starts its own process, so the two lines may land in either order.
    assert.deepEqual([...opened].sort(), [p2.path, app.documents].sort());
    // The notice with buttons stays 15 seconds.
    assert.ok(await toastShown(page));
    await page.getByRole("button", { name: "סגירת ההודעה" }).click();
    assert.ok(!(await toastShown(page)));
    await closePage(page);
  });
});

test("a notice stays 6 seconds, 15 with buttons, a failure until closed", async () => {
  await withApp({ draft: { counts: {} } }, async (app) => {
    const page = await openPage(browser, app, {
      setup: async (pg) => {
        await pg.clock.install();
        await pg.route("**/api/docx", (route) => route.fulfill({
          status: 200, contentType: "application/json", body: JSON.stringify({ name: "a.docx", path: "/x/a.docx" }),
        }));
        await pg.route("**/api/pdf", (route) => route.fulfill({ status: 400, body: "לא הצלחנו ליצור PDF.\n" }));
      },
    });
    // The page's own word about the panel goes after its time.
    await page.locator("#make").click();
    await waitToast(page, "בחרו כמה סודוקו ליצור");
    await page.clock.fastForward(4500);
    assert.ok(await toastShown(page), "shown for 6 seconds");
    await page.clock.fastForward(1600);
    assert.ok(!(await toastShown(page)), "gone after 6 seconds");

    await setCounts(page, { easy: 1 });
    await makeBatch(page, null);
    await waitToast(page, "נוצר סודוקו חדש ✓");
    await page.clock.fastForward(4000);
    await page.getByRole("button", { name: "🔄 אחר" }).click(); // no notice of its own
    await page.clock.fastForward(2100);
    assert.ok(!(await toastShown(page)));

    await page.getByRole("button", { name: "Word", exact: true }).click();
    await waitToast(page, "קובץ ה-Word נשמר: \u2068a.docx\u2069");
    await page.clock.fastForward(14000);
    assert.ok(await toastShown(page));
    await page.clock.fastForward(1100);
    assert.ok(!(await toastShown(page)));
    assert.equal(await page.locator("#toastBtns button").count(), 0);

    // A save that failed waits for the user.
    await page.getByRole("button", { name: "PDF", exact: true }).click();
    await waitToast(page, "לא הצלחנו ליצור PDF.");
    await page.clock.fastForward(60000);
    assert.ok(await toastShown(page), "a failure waits for the user");
    await page.getByRole("button", { name: "סגירת ההודעה" }).click();
    assert.ok(!(await toastShown(page)));
    await closePage(page);
  });
});

// ---------- Bad input ----------

test("a refused batch shows the server's text, with the busy overlay gone", async () => {
  await withApp({ draft: { counts: { easy: 61 } } }, async (app) => {
    const page = await openPage(browser, app);
    const reply = page.waitForResponse((r) => r.url().endsWith("/api/generate"));
    await page.locator("#make").click();
    const res = await reply;
    assert.equal(res.status(), 400);
    const text = (await res.text()).trim();
    assert.equal(text, "בחרו כמה סודוקו ליצור (עד 60)");
    await waitToast(page, text);
    assert.equal(await toastText(page), text);
    assert.ok(await hasClass(page.locator("#toast"), "err"));
    assert.ok(!(await visible(page, "#busy")));
    assert.equal(await page.locator(".card").count(), 0);
    await closePage(page);
  });
});

test("export failures show the server's text or the fallback, and hide the overlay", async () => {
  const pdfText = 'לא הצלחנו ליצור PDF. אפשר להשתמש בכפתור ההדפסה ולבחור "שמירה כ-PDF".';
  await withApp({}, async (app) => {
    let release;
    const held = new Promise((r) => { release = r; });
    const page = await openPage(browser, app, {
      setup: async (pg) => {
        await pg.route("**/api/pdf", async (route) => {
          await held;
          await route.fulfill({ status: 400, contentType: "text/plain; charset=utf-8", body: pdfText + "\n" });
        });
        await pg.route("**/api/docx", (route) => route.fulfill({ status: 500, body: "   " }));
        await pg.route("**/api/print", (route) => route.abort());
      },
    });
    await makeBatch(page, { easy: 1, medium: 0, hard: 0, expert: 0 });
    const before = await boardDigits(page, page.locator(".card .sb"));

    await page.getByRole("button", { name: "PDF", exact: true }).click();
    await page.locator("#busy").waitFor();
    assert.equal(await page.locator("#busyText").textContent(), "יוצרים PDF...");
    release();
    await waitToast(page, pdfText);
    assert.ok(!(await visible(page, "#busy")));
    assert.ok(await hasClass(page.locator("#toast"), "err"));

    await page.getByRole("button", { name: "Word", exact: true }).click();
    // An empty reply gets the Hebrew sentence for its status.
    await waitToast(page, "קרתה תקלה בתוכנה");
    assert.equal(await toastText(page), "קרתה תקלה בתוכנה והפעולה לא בוצעה. נסו שוב.");
    assert.ok(!(await visible(page, "#busy")));

    // No answer while the window's line to the program stands: a passing
    // fault, to try again (the program's end is said when the line ends).
    await page.getByRole("button", { name: "הדפסה", exact: true }).click();
    await waitToast(page, "הפעולה לא בוצעה. נסו שוב.");
    assert.deepEqual(await boardDigits(page, page.locator(".card .sb")), before);
    await closePage(page);
  });
});

test("a failing replacement leaves the puzzle where it was", async () => {
  await withApp({}, async (app) => {
    const page = await openPage(browser, app);
    const [p] = await makeBatch(page, { easy: 1, medium: 0, hard: 0, expert: 0 });
    await page.route("**/api/generate", (route) =>
      route.fulfill({ status: 400, contentType: "text/plain; charset=utf-8", body: "הסודוקו לא תקין\n" }));
    await page.getByRole("button", { name: "🔄 אחר" }).click();
    await waitToast(page, "הסודוקו לא תקין");
    assert.deepEqual(await boardDigits(page, page.locator(".card .sb")), p.grid.map((v) => (v ? String(v) : "")));
    assert.ok(await page.getByRole("button", { name: "🔄 אחר" }).isEnabled());
    await closePage(page);
  });
});

// While the window's line stands, a failed ping is a passing fault.
test("a refused draft is said until a try gets through; failing pings stay silent", async () => {
  await withApp({}, async (app) => {
    let refuse = true;
    const page = await openPage(browser, app, {
      setup: async (pg) => {
        await pg.clock.install();
        await pg.route("**/api/draft", (route) => (refuse
          ? route.fulfill({ status: 400, contentType: "text/plain; charset=utf-8", body: "לא הצלחנו לשמור את ההגדרות כי הדיסק מלא.\n" })
          : route.continue()));
        await pg.route("**/api/ping", (route) => route.abort());
      },
    });
    const pings = record(page, "/api/ping");
    const drafts = record(page, "/api/draft");
    await page.locator("#title").fill("x");
    await page.clock.fastForward(500);
    await waitToast(page, "לא הצלחנו לשמור את ההגדרות כי הדיסק מלא. מה שעל המסך לא יישמר לפעם הבאה עד שהשמירה תצליח.");
    // Tried again every few seconds, the notice staying all along. A retry is
    // set only once the refusal has come back, so each step of the clock waits
    // for the try it set off.
    for (let want = 2; want <= 3; want++) {
      await page.clock.fastForward(10000);
      for (let k = 0; k < 100 && drafts.length < want; k++) await page.waitForTimeout(50);
      assert.ok(drafts.length >= want, "drafts: " + drafts.length);
    }
    assert.ok(await toastShown(page));
    assert.ok(pings.length >= 2, "pings: " + pings.length);
    assert.ok((await toastText(page)).startsWith("לא הצלחנו לשמור את ההגדרות"), "the failing pings said nothing");
    // The disk takes it again: the next try saves the draft and the notice goes.
    refuse = false;
    await page.clock.fastForward(6000);
    await page.locator("#toast.off").waitFor({ state: "attached" });
    assert.equal((await app.post("/api/state")).json.draft.title, "x");
    await closePage(page);
  });
});

// A refusal of the token: what answers on this port now is not this window's
// program (a newer run, or another program).
test("a state call refused as foreign says the program is gone and leaves the start values", async () => {
  await withApp({}, async (app) => {
    const page = await openPage(browser, app, {
      setup: (pg) => pg.route("**/api/state", (route) =>
        route.fulfill({ status: 403, contentType: "text/plain; charset=utf-8", body: "forbidden\n" })),
    });
    assert.equal(await page.locator("body").getAttribute("data-state"), "failed");
    // The server's own "forbidden" is not for a child to read.
    await waitToast(page, "התוכנה נסגרה");
    assert.ok(!(await toastText(page)).includes("forbidden"));
    assert.equal(await sum(page), "6 סודוקו · 3 דפים עם הפתרונות");
    assert.ok(!(await visible(page, "#about")));
    await closePage(page);
  });
});

// ---------- Keyboard ----------

test("every control of the panel is reachable and usable by keyboard", async () => {
  await withApp({}, async (app) => {
    const page = await openPage(browser, app);
    const seen = new Set();
    for (let k = 0; k < 40; k++) {
      await page.keyboard.press("Tab");
      const id = await page.evaluate(() => {
        const e = document.activeElement;
        return e.id || e.getAttribute("aria-label") || e.name || e.textContent.trim();
      });
      seen.add(id);
    }
    for (const want of ["aboutBtn", "title", "size", "עוד קל", "פחות מומחה", "per", "sols", "make", "credit"]) {
      assert.ok(seen.has(want) || [...seen].some((s) => s.startsWith(want)), want + " not reached: " + [...seen]);
    }
    // The focus ring is drawn.
    await page.locator("#make").focus();
    await page.keyboard.press("Shift+Tab");
    await page.keyboard.press("Tab");
    const ring = await page.locator("#make").evaluate((e) => getComputedStyle(e).outlineStyle);
    assert.equal(ring, "solid");
    // Space on a stepper button counts up.
    await page.getByRole("button", { name: "עוד קשה", exact: true }).focus();
    await page.keyboard.press("Space");
    assert.equal(await countOf(page, "hard"), 2);
    // Arrows move between the size radios.
    await page.locator('input[name="size"][value="9"]').focus();
    await page.keyboard.press("ArrowLeft");
    assert.ok(await page.locator('input[name="size"][value="6"]').isChecked());
    assert.equal(await page.locator("#levels .lvl").count(), 3);
    await closePage(page);
  });
});
