// Helpers for driving the main page the way a user does: open it, set the
// panel, make puzzles, find the cells of the game board.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { before, after } from "node:test";
import { createRequire } from "node:module";
import { launch, startApp } from "./lib.mjs";

export const VIEW = { width: 1280, height: 860 };

// One program with its terms accepted and one browser for a whole test file:
// `const shared = shareProgram();` at the top, then `shared.app` and
// `shared.browser` in its tests.
export function shareProgram() {
  const shared = {};
  before(async () => {
    shared.browser = await launch();
    shared.app = await startApp();
    assert.equal((await shared.app.post("/api/accept")).status, 200);
  });
  after(async () => {
    await shared.browser.close();
    await shared.app.stop();
    shared.app.cleanup();
  });
  return shared;
}

// Opens the main page of a running app in a fresh context and waits until the
// saved state has been applied. `setup(page)` runs before the page loads
// (routes, a fake clock, init scripts).
export async function openPage(browser, app, opts = {}) {
  const ctx = await browser.newContext({ viewport: opts.viewport || VIEW, reducedMotion: opts.reducedMotion || "no-preference" });
  const page = await ctx.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  if (opts.setup) await opts.setup(page);
  await page.goto(app.launchUrl);
  await page.locator("body[data-state]").waitFor({ state: "attached" });
  page.errors = errors;
  return page;
}

// Closes a page's context and asserts that its script never threw.
export async function closePage(page) {
  const errors = page.errors || [];
  await page.context().close();
  assert.deepEqual(errors, [], "the page's script threw");
}

// Records the POST bodies the page sends to one API path (under its base).
export function record(page, path) {
  const bodies = [];
  page.on("request", (r) => {
    if (new URL(r.url()).pathname.endsWith(path) && r.method() === "POST") bodies.push(r.postData());
  });
  return bodies;
}

export const LEVELS = { easy: "קל", medium: "בינוני", hard: "קשה", expert: "מומחה" };

export async function countOf(page, id) {
  return Number(await page.locator("#n-" + id).textContent());
}

// Clicks the steppers until each named level shows the wanted count.
export async function setCounts(page, counts) {
  for (const [id, want] of Object.entries(counts)) {
    let have = await countOf(page, id);
    while (have !== want) {
      const name = (have < want ? "עוד " : "פחות ") + LEVELS[id];
      await page.getByRole("button", { name, exact: true }).click();
      const next = await countOf(page, id);
      assert.notEqual(next, have, "the stepper did not move: " + name);
      have = next;
    }
  }
}

export const sum = (page) => page.locator("#sum").textContent();

// Sets the counts, presses the make button and returns the puzzles the server
// answered, once the cards are drawn.
export async function makeBatch(page, counts, opts = {}) {
  if (counts) await setCounts(page, counts);
  const reply = page.waitForResponse((r) => r.url().endsWith("/api/generate"), { timeout: 60000 });
  await page.locator("#make").click();
  const res = await reply;
  assert.equal(res.status(), 200, await res.text());
  const puzzles = await res.json();
  if (!opts.noWait) await page.locator(".card").nth(puzzles.length - 1).waitFor();
  return puzzles;
}

// The digits a board element shows, one entry per cell ("" when empty).
export function boardDigits(page, board) {
  return board.locator(".sc").evaluateAll((cells) => cells.map((c) => {
    const own = [...c.childNodes].filter((x) => x.nodeType === 3).map((x) => x.textContent).join("");
    return own.trim();
  }));
}

// A printed board's glyphs (one picture of it), row by row from the top, each
// row from the left, "" where a cell shows none: by where each glyph stands.
export function sheetDrawn(board) {
  return board.evaluate((svg) => {
    const n = Number(/sb--(\d)/.exec(svg.getAttribute("class"))[1]), cell = svg.width.baseVal.value / n;
    const out = new Array(n * n).fill("");
    for (const t of svg.querySelectorAll("text")) {
      for (let k = 0; k < t.getNumberOfChars(); k++) {
        const e = t.getExtentOfChar(k);
        out[Math.floor((e.y + e.height / 2) / cell) * n + Math.floor((e.x + e.width / 2) / cell)] = t.textContent[k];
      }
    }
    return out;
  });
}

// Fills every empty cell of the open game with its digit: a click on the cell
// and the digit's key, sent straight to the page (quicker than pointer moves).
export async function solve(page, p) {
  for (let k = 0; k < p.grid.length; k++) {
    if (p.grid[k]) continue;
    await page.evaluate((i) => document.querySelector(`#gBoard .sc[data-i="${i}"]`).click(), k);
    await page.keyboard.press(String(p.solution[k]));
  }
}

export const cell = (page, i) => page.locator(`#gBoard .sc[data-i="${i}"]`);

export async function selected(page) {
  return Number(await page.locator("#gBoard .sc.sel").getAttribute("data-i"));
}

export async function hasClass(loc, cls) {
  return ((await loc.getAttribute("class")) || "").split(/\s+/).includes(cls);
}

export const toastText = (page) => page.locator("#toastText").textContent();

export async function toastShown(page) {
  return !(await hasClass(page.locator("#toast"), "off"));
}

// Waits until the notice shows `text`.
export async function waitToast(page, text) {
  await page.locator("#toastText").filter({ hasText: text }).waitFor();
  await page.locator("#toast:not(.off)").waitFor();
}

// The typing dialog, opened from the panel's footer.
export async function openTypeIn(page) {
  await page.getByRole("button", { name: "⌨️ הקלדת סודוקו" }).click();
  await page.locator("#typein").waitFor();
}

// Presses the dialog's check and waits for its answer to show.
export async function checkTypeIn(page) {
  const reply = page.waitForResponse((r) => r.url().endsWith("/api/check"));
  await page.locator("#tCheck").click();
  const r = await reply;
  assert.equal(r.status(), 200, await r.text());
  await page.locator("#tResult:not(:empty)").waitFor();
}

// Saves the booklet with the button named `button` (PDF or Word) and waits for
// the saved-file notice; returns the route's reply (path and name).
export async function saveAs(page, button) {
  const reply = page.waitForResponse((r) => /\/api\/(pdf|docx)$/.test(r.url()), { timeout: 90000 });
  await page.getByRole("button", { name: button, exact: true }).click();
  const res = await reply;
  assert.equal(res.status(), 200, await res.text());
  const r = await res.json();
  await waitToast(page, r.name);
  return r;
}

// Peers share a row, a column or a box; a cell is its own peer.
export function peers(n, a, b) {
  const [br, bc] = n === 6 ? [2, 3] : [3, 3];
  const ra = Math.floor(a / n), ca = a % n, rb = Math.floor(b / n), cb = b % n;
  return ra === rb || ca === cb ||
    (Math.floor(ra / br) === Math.floor(rb / br) && Math.floor(ca / bc) === Math.floor(cb / bc));
}

// axe-core's findings on the page as it stands (frames left out: the print page
// is checked on its own). Returns the violations of the given impacts.
const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");
export async function axe(page, impacts = ["critical", "serious"]) {
  if (!(await page.evaluate(() => !!window.axe))) await page.addScriptTag({ content: axeSource });
  const r = await page.evaluate(() => window.axe.run(document, { iframes: false, resultTypes: ["violations"] }));
  return r.violations.filter((v) => impacts.includes(v.impact))
    .map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.length, first: v.nodes[0].target.join(" ") }));
}
