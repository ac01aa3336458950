// The main page as people meet it: laptop window sizes, the keyboard and focus,
// Hebrew counts, the keypad, games kept when closed, the undo of a new batch and
// where notices go. One program and one browser for the whole file.
import { test } from "node:test";
import assert from "node:assert/strict";
import { startApp } from "./lib.mjs";
import {
  shareProgram, openPage, closePage, makeBatch, setCounts, cell, selected, boardDigits, waitToast, toastShown, solve,
} from "./ui-page.mjs";

const shared = shareProgram();

const digitsOf = (p) => p.grid.map((v) => (v ? String(v) : ""));
const focused = (page) => page.evaluate(() => document.activeElement.id || document.activeElement.textContent);

// Whether the centre of an element is inside the window and the element itself
// (or something in it) is what a click there would hit.
function hittable(sel) {
  const e = document.querySelector(sel);
  const r = e.getBoundingClientRect();
  const x = r.left + r.width / 2, y = r.top + r.height / 2;
  const inside = r.top >= 0 && r.bottom <= innerHeight && r.left >= 0 && r.right <= innerWidth;
  return inside && e.contains(document.elementFromPoint(x, y));
}

test("the make button and its summary stay in sight at laptop sizes; the game fits", async () => {
  const page = await openPage(shared.browser, shared.app);
  await makeBatch(page, { easy: 2, medium: 1, hard: 0, expert: 0 });
  for (const [width, height] of [[1366, 680], [1280, 720], [1024, 680]]) {
    await page.setViewportSize({ width, height });
    const at = `${width}×${height}`;
    assert.ok(await page.evaluate(hittable, "#make"), "make button at " + at);
    assert.ok(await page.evaluate(hittable, "#sum"), "summary at " + at);
    // With the results scrolled down too: the panel does not move away.
    await page.mouse.wheel(0, 2000);
    await page.waitForTimeout(100);
    assert.ok(await page.evaluate(hittable, "#make"), "make button after scrolling at " + at);
    await page.mouse.wheel(0, -2000);
  }
  // 1024×680: the game needs no scrolling, the notice goes beside the board.
  await page.locator("[data-play='0']").click();
  await page.getByRole("button", { name: "✓ בדיקה" }).click();
  await waitToast(page, "הכול נכון עד עכשיו! 👍");
  const fits = await page.evaluate(() => {
    const v = document.getElementById("game");
    return v.scrollHeight <= v.clientHeight && v.scrollWidth <= v.clientWidth;
  });
  assert.ok(fits, "the game scrolls at 1024×680");
  for (const sel of ["#gBoard", "#gRestart", "#gClose", "#toastX"]) assert.ok(await page.evaluate(hittable, sel), sel);
  const [b, t] = [await page.locator("#gBoard").boundingBox(), await page.locator("#toast").boundingBox()];
  assert.ok(t.x + t.width <= b.x || t.x >= b.x + b.width || t.y >= b.y + b.height || t.y + t.height <= b.y,
    "the notice covers the board");
  await page.keyboard.press("Escape");

  // 800×600: one column; everything can be scrolled to and pressed.
  await page.setViewportSize({ width: 800, height: 600 });
  for (const sel of ["#make", "#sols", "#title", ".card:last-child [data-other]"]) {
    await page.locator(sel).scrollIntoViewIfNeeded();
    assert.ok(await page.evaluate(hittable, sel), sel + " at 800×600");
  }
  await page.locator("[data-play='0']").click();
  for (const sel of ["#gRestart", "#gHint", "#gClose"]) {
    await page.locator(sel).scrollIntoViewIfNeeded();
    assert.ok(await page.evaluate(hittable, sel), sel + " in the game at 800×600");
  }
  await closePage(page);
});

test("focus lands on something useful after every dialog, batch and tab", async () => {
  const fresh = await startApp();
  try {
    const page = await openPage(shared.browser, fresh);
    await page.locator("#agree").check();
    await page.locator("#start").click();
    await page.locator("#about").waitFor({ state: "hidden" });
    assert.equal(await focused(page), "title", "after the terms");

    await makeBatch(page, { easy: 1, medium: 1, hard: 0, expert: 0 });
    assert.equal(await focused(page), "resultsH", "after a batch");

    // The tabs: one tab stop, arrows switch the view (left is next, right to left).
    const tabs = page.locator('[role="tab"]');
    assert.deepEqual(await tabs.evaluateAll((ts) => ts.map((t) => t.tabIndex)), [0, -1]);
    await tabs.first().focus();
    await page.keyboard.press("ArrowLeft");
    assert.equal(await focused(page), "tab-pages");
    assert.equal(await page.locator('[role="tabpanel"]').getAttribute("aria-labelledby"), "tab-pages");
    assert.deepEqual(await tabs.evaluateAll((ts) => ts.map((t) => t.tabIndex)), [-1, 0]);
    await page.keyboard.press("ArrowLeft"); // wraps to the first
    assert.equal(await focused(page), "tab-cards");
    await page.keyboard.press("End");
    assert.equal(await focused(page), "tab-pages");
    await page.keyboard.press("Home");
    assert.equal(await page.locator(".card").count(), 2);

    // A failed batch gives the focus back to the make button.
    await page.route("**/api/generate", (r) => r.fulfill({ status: 400, body: "לא הפעם" }));
    await page.locator("#make").focus();
    await page.keyboard.press("Enter");
    await waitToast(page, "לא הפעם");
    assert.equal(await focused(page), "make", "after a failed batch");
    await closePage(page);
  } finally {
    await fresh.stop();
    fresh.cleanup();
  }
});

test("counts read right for one and for many", async () => {
  const page = await openPage(shared.browser, shared.app, {
    setup: (pg) => pg.route("**/api/pdf", (r) => r.fulfill({
      status: 400, contentType: "text/plain; charset=utf-8",
      body: 'לא הצלחנו ליצור PDF. אפשר להשתמש בכפתור ההדפסה ולבחור "שמירה כ-PDF".',
    })),
  });
  await page.locator('label:has(input[name="per"][value="4"])').click();
  await page.locator("#sols").check();
  const [p] = await makeBatch(page, { easy: 1, medium: 0, hard: 0, expert: 0 });
  await waitToast(page, "נוצר סודוקו חדש ✓");
  // The saved file has the puzzle's page and the solutions' page.
  const cases = [
    [true, "לוח אחד · 2 דפים עם הפתרונות", "סודוקו אחד · 2 דפים עם הפתרונות"],
    [false, "לוח אחד · דף אחד", "סודוקו אחד · דף אחד"],
  ];
  for (const [sols, bar, sum] of cases) {
    await page.locator("#sols").setChecked(sols);
    assert.equal(await page.locator(".bar .cnt").textContent(), bar);
    assert.equal(await page.locator("#sum").textContent(), sum);
  }
  // "כ-PDF" stays on one line.
  await page.getByRole("button", { name: "PDF", exact: true }).click();
  await waitToast(page, "שמירה כ-PDF");
  assert.ok((await page.locator("#toastText .nw").allTextContents()).some((t) => t.startsWith("כ-PDF")));
  await page.locator("#toastX").click();

  // Mistakes: one, then two.
  await page.locator("[data-play='0']").click();
  const empties = p.grid.flatMap((v, i) => (v ? [] : [i]));
  for (const [k, want] of [[0, "יש טעות אחת, היא מסומנת באדום"], [1, "יש 2 טעויות, הן מסומנות באדום"]]) {
    await cell(page, empties[k]).click();
    await page.keyboard.press(String((p.solution[empties[k]] % 9) + 1));
    await page.getByRole("button", { name: "✓ בדיקה" }).click();
    await waitToast(page, want);
  }
  await closePage(page);
});

test("keypad and pencil marks read 1-2-3 from the left", async () => {
  const page = await openPage(shared.browser, shared.app);
  const [p] = await makeBatch(page, { easy: 1, medium: 0, hard: 0, expert: 0 });
  await page.locator("[data-play='0']").click();
  const at = (loc) => loc.evaluateAll((es) => es.map((e) => {
    const r = e.getBoundingClientRect();
    return [Math.round(r.left), Math.round(r.top)];
  }));
  const pad = await at(page.locator("#gPad button"));
  const marks = [];
  await page.keyboard.press("n");
  for (let d = 1; d <= 9; d++) await page.keyboard.press(String(d));
  marks.push(...await at(cell(page, p.grid.indexOf(0)).locator(".notes span")));
  for (const [what, pos] of [["keypad", pad], ["pencil marks", marks]]) {
    for (let k = 0; k < 9; k++) {
      const [x, y] = pos[k];
      if (k % 3) assert.ok(x > pos[k - 1][0] && y === pos[k - 1][1], `${what}: ${k + 1} right of ${k}`);
      else if (k) assert.ok(y > pos[k - 3][1] && x === pos[k - 3][0], `${what}: ${k + 1} under ${k - 2}`);
    }
  }
  await closePage(page);
});

test("a closed game is kept until its puzzle goes; restart asks; confetti ends with a new game", async () => {
  const page = await openPage(shared.browser, shared.app, { setup: (pg) => pg.clock.install() });
  const puzzles = await makeBatch(page, { easy: 2, medium: 0, hard: 0, expert: 0 });
  const p = puzzles[0];
  const [a, b] = p.grid.flatMap((v, i) => (v ? [] : [i]));
  await page.locator("[data-play='0']").click();
  await cell(page, a).click();
  await page.keyboard.press(String(p.solution[a]));
  await cell(page, b).click();
  await page.keyboard.press("n");
  await page.keyboard.press("4");
  await page.clock.fastForward(75000);
  await page.keyboard.press("Escape");
  assert.equal(await page.locator("[data-play='0']").textContent(), "▶ להמשיך");

  await page.clock.fastForward(600000); // time away from the game does not count
  await page.locator("[data-play='0']").click();
  assert.equal((await cell(page, a).textContent()).trim(), String(p.solution[a]));
  assert.equal(await cell(page, b).locator(".notes").textContent(), "4");
  assert.equal(await page.locator("#gNotes").getAttribute("aria-pressed"), "true");
  assert.equal(await selected(page), b);
  // 75 seconds of play (and the few the test itself takes), not the ten minutes away.
  assert.match(await page.locator("#gClock").textContent(), /^01:[1-5]\d$/);
  await page.getByRole("button", { name: "סגירה" }).first().click();

  // A replaced puzzle ends its game, and its card says it was replaced.
  await page.locator("[data-other='0']").click();
  await page.locator(".card.fresh .fresh").filter({ hasText: "הוחלף" }).waitFor();
  assert.equal(await page.locator("[data-play='0']").textContent(), "▶ לשחק");
  // The page's clock is the test's: its draft, which no longer keeps the game,
  // goes out when the clock moves on, as it would by itself.
  const saved = page.waitForResponse((r) => r.url().endsWith("/api/draft"));
  await page.clock.fastForward(1000);
  await saved;
  await closePage(page);

  // Confetti of a win stops when the next game starts.
  const page2 = await openPage(shared.browser, shared.app);
  await page2.locator("[data-play='1']").click();
  await solve(page2, puzzles[1]);
  await page2.locator("#win").waitFor();
  await page2.waitForFunction(() => {
    const c = document.getElementById("fx");
    return c.getContext("2d").getImageData(0, 0, c.width, c.height).data.some((v, i) => i % 4 === 3 && v);
  });
  await page2.locator("#winClose").click();
  await page2.locator("[data-play='1']").click();
  await page2.waitForTimeout(200);
  assert.ok(await page2.evaluate(() => {
    const c = document.getElementById("fx");
    return !c.getContext("2d").getImageData(0, 0, c.width, c.height).data.some((v) => v);
  }), "confetti still falls");
  await closePage(page2);
});

test("a new batch over picked or played puzzles can be undone; the results say when the panel differs", async () => {
  const page = await openPage(shared.browser, shared.app);
  const first = await makeBatch(page, { easy: 2, medium: 0, hard: 0, expert: 0 });
  await waitToast(page, "נוצרו 2 סודוקו חדשים ✓");
  assert.equal(await page.locator("#toastBtns button").count(), 0, "nothing to undo yet");
  assert.ok(await page.locator("#stale").isHidden());

  // The panel no longer matches: the results say so beside the save buttons.
  for (const [counts, stale] of [[{ easy: 3 }, true], [{ easy: 2 }, false], [{ medium: 1 }, true], [{ medium: 0 }, false]]) {
    await setCounts(page, counts);
    assert.equal(await page.locator("#stale").isVisible(), stale, JSON.stringify(counts));
  }

  // Pick another puzzle 2 and play puzzle 1, then make a new batch.
  const reply = page.waitForResponse((r) => r.url().endsWith("/api/generate"));
  await page.locator("[data-other='1']").click();
  const picked = (await (await reply).json())[0];
  await page.locator(".card.fresh").waitFor();
  await page.locator("[data-play='0']").click();
  const e = first[0].grid.indexOf(0);
  await page.keyboard.press(String(first[0].solution[e]));
  await page.keyboard.press("Escape");
  const second = await makeBatch(page, null);
  await waitToast(page, "נוצרו 2 סודוקו חדשים ✓");
  assert.deepEqual(await boardDigits(page, page.locator(".card .sb").first()), digitsOf(second[0]));
  assert.equal(await page.locator(".card.fresh").count(), 0);

  await page.getByRole("button", { name: "↶ להחזיר את הקודמים" }).click();
  assert.ok(!(await toastShown(page)));
  assert.deepEqual(await boardDigits(page, page.locator(".card .sb").first()), digitsOf(first[0]));
  assert.deepEqual(await boardDigits(page, page.locator(".card .sb").nth(1)), digitsOf(picked));
  assert.equal(await page.locator(".card.fresh").count(), 1);
  assert.equal(await page.locator("[data-play='0']").textContent(), "▶ להמשיך");
  await page.locator("[data-play='0']").click();
  assert.equal((await cell(page, e).textContent()).trim(), String(first[0].solution[e]));
  await page.keyboard.press("Escape");
  // The draft has the old puzzles again.
  await page.waitForTimeout(600);
  assert.deepEqual((await shared.app.post("/api/state")).json.draft.puzzles, [first[0], picked]);
  await closePage(page);
});

// Runs in the page: the contrast ratio of an element's text colour on the
// background of the cell it stands in.
function contrastInCell(sel) {
  const e = document.querySelector(sel);
  const rgb = (c) => c.match(/[\d.]+/g).slice(0, 3).map(Number);
  const lum = (c) => {
    const [r, g, b] = rgb(c).map((v) => {
      const s = v / 255;
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const cellOf = e.closest(".sc");
  const [a, b] = [lum(getComputedStyle(e).color), lum(getComputedStyle(cellOf).backgroundColor)];
  return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
}

test("pencil marks and wrong digits keep 4.5:1 on every cell; the notes key works on a Hebrew keyboard", async () => {
  const page = await openPage(shared.browser, shared.app, { reducedMotion: "reduce" });
  const [p] = await makeBatch(page, { easy: 1, medium: 0, hard: 0, expert: 0 });
  await page.locator("[data-play='0']").click();
  const empties = p.grid.flatMap((v, i) => (v ? [] : [i]));
  const peer = empties.find((i) => i !== empties[0] && Math.floor(i / 9) === Math.floor(empties[0] / 9));
  // The N key as a Hebrew layout sends it: "מ" on the key whose place is N.
  const hebrewN = () => page.evaluate(() => document.dispatchEvent(new KeyboardEvent("keydown", { key: "מ", code: "KeyN", bubbles: true })));
  await hebrewN();
  assert.equal(await page.locator("#gNotes").getAttribute("aria-pressed"), "true", "notes on from the Hebrew layout");
  for (const i of [empties[0], peer]) {
    await cell(page, i).click();
    await page.keyboard.press("5");
  }
  await hebrewN();
  assert.equal(await page.locator("#gNotes").getAttribute("aria-pressed"), "false", "and off again");
  assert.match(await page.locator("#gKeys").textContent(), /N טיוטה \(בכל שפת מקלדת\)/);
  // Notes in the selected cell and in a lit peer.
  await cell(page, peer).click();
  for (const [what, sel] of [["selected", ".sc.sel .notes"], ["lit peer", ".sc.hl .notes"]]) {
    const r = await page.evaluate(contrastInCell, sel);
    assert.ok(r >= 4.5, `pencil marks on the ${what} cell: ${r.toFixed(2)}:1`);
  }
  // A wrong digit, selected and not.
  await cell(page, empties[0]).click();
  await page.keyboard.press(String(p.solution[empties[0]] % 9 + 1));
  await page.getByRole("button", { name: "✓ בדיקה" }).click();
  for (const [what, sel] of [["selected", ".sc.bad.sel"], ["not selected", ".sc.bad:not(.sel)"]]) {
    if (what === "not selected") await cell(page, peer).click();
    const r = await page.evaluate(contrastInCell, sel);
    assert.ok(r >= 4.5, `a wrong digit, ${what}: ${r.toFixed(2)}:1`);
  }
  await closePage(page);
});
