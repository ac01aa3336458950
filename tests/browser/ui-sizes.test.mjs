// The main page at the window sizes people have: a 1366×768 laptop less the
// window's bars (1366×680), a smaller one (1024×680) and 800×600. Every panel
// control is reached by Tab and is then in full view; the make button stays in
// view; notices never cover a button; the game and its dialogs fit.
import { test } from "node:test";
import assert from "node:assert/strict";
import { shareProgram, openPage, closePage, makeBatch, waitToast, solve } from "./ui-page.mjs";

const SIZES = [[1366, 680], [1024, 680], [800, 600]];

const shared = shareProgram();

// Runs in the page: whether element `e` is in full view, focus ring (5 px)
// included, inside the window and inside every box that clips it, and whether
// a click at its centre and near the middle of each edge reaches it.
function inView(e) {
  const ring = 5;
  const r = e.getBoundingClientRect();
  const box = { top: r.top - ring, bottom: r.bottom + ring, left: r.left - ring, right: r.right + ring };
  const why = [];
  if (box.top < 0 || box.left < 0 || box.bottom > innerHeight || box.right > innerWidth) why.push("outside the window");
  for (let p = e.parentElement; p; p = p.parentElement) {
    const s = getComputedStyle(p);
    if (s.overflowY === "visible" && s.overflowX === "visible") continue;
    const c = p.getBoundingClientRect();
    if (box.top < c.top || box.bottom > c.bottom || box.left < c.left || box.right > c.right) why.push("cut by " + (p.id || p.className));
  }
  const x = r.left + r.width / 2, y = r.top + r.height / 2;
  const points = [[x, y], [x, r.top + 3], [x, r.bottom - 3], [r.left + 3, y], [r.right - 3, y]];
  for (const [px, py] of points) {
    const hit = document.elementFromPoint(px, py);
    // A radio or check box is one with its label.
    const own = hit && (e.contains(hit) || hit.contains(e) || (e.labels && [...e.labels].some((l) => l.contains(hit))));
    if (!own) {
      why.push(`(${Math.round(px)},${Math.round(py)}) hits ${hit ? hit.id || hit.className || hit.tagName : "nothing"}`);
      break;
    }
  }
  return why;
}

// The panel's controls a keyboard user reaches: one stop per radio group.
function panelStops() {
  const all = [...document.querySelectorAll(".side :is(input, button, select, textarea, a[href], [tabindex])")]
    .filter((e) => !e.disabled && e.tabIndex >= 0 && e.getClientRects().length);
  const seen = new Set();
  return all.filter((e) => {
    if (e.type !== "radio") return true;
    if (seen.has(e.name)) return false;
    seen.add(e.name);
    return true;
  }).map((e) => (e.type === "radio" ? "radio:" + e.name : e.id || e.getAttribute("aria-label") || e.textContent));
}

const stopName = () => {
  const e = document.activeElement;
  if (!e.closest(".side")) return null;
  return e.type === "radio" ? "radio:" + e.name : e.id || e.getAttribute("aria-label") || e.textContent;
};

test("every panel control, reached by Tab, is in full view and not under anything", async () => {
  const page = await openPage(shared.browser, shared.app);
  await makeBatch(page, { easy: 2, medium: 2, hard: 1, expert: 1 });
  await page.locator("#toastX").click();
  for (const [width, height] of SIZES) {
    const at = `${width}×${height}`;
    await page.setViewportSize({ width, height });
    // From the top of the page: the about button comes before the panel.
    await page.evaluate(() => scrollTo(0, 0));
    await page.locator("#aboutBtn").focus();
    const want = await page.evaluate(panelStops);
    assert.ok(want.length >= 13, "the panel's controls at " + at + ": " + want);
    const reached = [];
    for (let k = 0; k < 60; k++) {
      await page.keyboard.press("Tab");
      const name = await page.evaluate(stopName);
      if (name === null) {
        if (reached.length) break;
        continue;
      }
      reached.push(name);
      const problems = await page.evaluateHandle(() => document.activeElement).then((h) => h.evaluate(inView));
      assert.deepEqual(problems, [], `${name} at ${at}`);
      // The make button stays in view while the panel is in use.
      assert.deepEqual(await page.locator("#make").evaluate(inView), [], `the make button, ${name} focused, at ${at}`);
    }
    assert.deepEqual(reached, want, "Tab reaches every panel control in order at " + at);
  }
  await closePage(page);
});

// Whether a notice covers any part of a button that would show without it:
// for each button that the notice box meets, the middle of the shared part is
// hit-tested with the notice out of the way.
function coveredButtons() {
  const t = document.getElementById("toast");
  const tr = t.getBoundingClientRect();
  const out = [];
  const hits = [];
  for (const b of document.querySelectorAll("button, a[href], input, [role=tab]")) {
    if (t.contains(b) || !b.getClientRects().length) continue;
    const r = b.getBoundingClientRect();
    const top = Math.max(r.top, tr.top), bottom = Math.min(r.bottom, tr.bottom);
    const left = Math.max(r.left, tr.left), right = Math.min(r.right, tr.right);
    if (top >= bottom || left >= right) continue;
    hits.push([b, (left + right) / 2, (top + bottom) / 2]);
  }
  t.style.visibility = "hidden";
  for (const [b, x, y] of hits) {
    const under = document.elementFromPoint(x, y);
    if (under && b.contains(under)) out.push(b.id || b.textContent.trim());
  }
  t.style.visibility = "";
  return out;
}

test("no notice covers a button: after making puzzles and after a save, at every size", async () => {
  const page = await openPage(shared.browser, shared.app);
  for (const [width, height] of SIZES) {
    const at = `${width}×${height}`;
    await page.setViewportSize({ width, height });
    await page.evaluate(() => scrollTo(0, 0));
    await makeBatch(page, { easy: 3, medium: 2, hard: 1, expert: 0 });
    await waitToast(page, "נוצרו 6 סודוקו חדשים ✓");
    for (const scroll of [0, 400, 100000]) {
      await page.evaluate((y) => scrollTo(0, y), scroll);
      assert.deepEqual(await page.evaluate(coveredButtons), [], `made, scrolled to ${scroll}, at ${at}`);
    }
    await page.getByRole("button", { name: "Word", exact: true }).click();
    await waitToast(page, "נשמר");
    for (const scroll of [0, 400, 100000]) {
      await page.evaluate((y) => scrollTo(0, y), scroll);
      assert.deepEqual(await page.evaluate(coveredButtons), [], `saved, scrolled to ${scroll}, at ${at}`);
    }
    // The page leaves room for the notice: the last card's buttons can be
    // scrolled clear of it.
    const last = page.locator(".card").last().locator("[data-other]");
    await last.scrollIntoViewIfNeeded();
    await page.evaluate(() => scrollTo(0, 100000));
    const [b, t] = [await last.boundingBox(), await page.locator("#toast").boundingBox()];
    assert.ok(b.y + b.height <= t.y, `the last card's button ends above the notice at ${at}`);
    await page.locator("#toastX").click();
  }
  await closePage(page);
});

// Runs in the page: whether the game dialog needs no scrolling and the named
// elements are wholly inside the window and reachable by a click.
function gameFits(sels) {
  const v = document.getElementById("game");
  const why = [];
  if (v.scrollHeight > v.clientHeight + 1 || v.scrollWidth > v.clientWidth + 1) why.push(`the game scrolls (${v.scrollWidth}×${v.scrollHeight})`);
  for (const s of sels) {
    const e = document.querySelector(s);
    const r = e.getBoundingClientRect();
    if (r.top < 0 || r.left < 0 || r.bottom > innerHeight || r.right > innerWidth) why.push(s + " outside the window");
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    if (!hit || !e.contains(hit)) why.push(s + " under " + (hit ? hit.id || hit.className : "nothing"));
    const side = e.closest(".gside");
    if (side) {
      const c = side.getBoundingClientRect();
      if (r.top < c.top - 1 || r.bottom > c.bottom + 1) why.push(s + " scrolled out of the side column");
    }
  }
  return why;
}

const PLAY = ["#gBoard", "#gPad button:first-child", "#gPad button:last-child", "#gNotes", "#gErase", "#gCheck", "#gHint", "#gRestart", "#gClose",
  "#gUndo", "#gRedo"];

test("the game fits every size for play, with the restart question and the win panel", async () => {
  const page = await openPage(shared.browser, shared.app);
  const [p] = await makeBatch(page, { easy: 1, medium: 0, hard: 0, expert: 0 });
  const empties = p.grid.flatMap((v, i) => (v ? [] : [i]));
  for (const [k, [width, height]] of SIZES.entries()) {
    const at = `${width}×${height}`;
    await page.setViewportSize({ width, height });
    await page.locator("[data-play='0']").click();
    await page.locator("#game").waitFor();
    assert.deepEqual(await page.evaluate(gameFits, PLAY), [], "playing at " + at);
    // Board and keypad side by side at 800×600: no digit needs a scroll.
    const [b, pad] = [await page.locator("#gBoard").boundingBox(), await page.locator("#gPad").boundingBox()];
    assert.ok(pad.x + pad.width <= b.x || pad.x >= b.x + b.width, "board and keypad side by side at " + at);
    // A digit entered, then the restart question with its two buttons.
    const empty = empties[k];
    await page.evaluate((i) => document.querySelector(`#gBoard .sc[data-i="${i}"]`).click(), empty);
    await page.keyboard.press(String(p.solution[empty]));
    await page.locator("#gRestart").click();
    await waitToast(page, "להתחיל מההתחלה?");
    assert.deepEqual(await page.evaluate(gameFits, [...PLAY, "#toastBtns button:first-child", "#toastBtns button:last-child", "#toastX"]), [],
      "the restart question at " + at);
    await page.locator("#toastBtns button").last().click();
    await page.keyboard.press("Escape");
  }
  // The win panel and its button, at the smallest size.
  await page.locator("[data-play='0']").click();
  await page.locator("#gRestart").click();
  await page.getByRole("button", { name: "↺ כן, מההתחלה" }).click();
  await solve(page, p);
  await page.locator("#winClose").waitFor();
  await page.waitForTimeout(500);
  assert.deepEqual(await page.evaluate(gameFits, ["#winClose", ".win .trophy"]), [], "the win panel at 800×600");
  await page.locator("#winClose").click();
  await closePage(page);
});
