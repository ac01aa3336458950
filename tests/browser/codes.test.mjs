// The code printed beside a board, in a real chromium against the real
// program: the card shows it, and typed into the typing dialog it adds the same
// puzzle to the booklet (a copy's code its copy, an X puzzle's its X puzzle);
// a mistyped one is refused in Hebrew and adds nothing. Set CODE_SHOTS to a
// folder to keep screenshots.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { shareProgram, openPage, closePage, makeBatch, openTypeIn } from "./ui-page.mjs";

const shared = shareProgram();
const shots = process.env.CODE_SHOTS;
if (shots) mkdirSync(shots, { recursive: true });

const SAME = ["size", "level", "grid", "solution", "seed", "clues", "variant", "regions", "cages", "code"];
const same = (a, b, what) => { for (const k of SAME) assert.deepEqual(a[k], b[k], what + ": " + k); };

// The draft as the server keeps it, once the page's save has gone out.
async function savedPuzzles(page, app) {
  await page.waitForTimeout(700);
  return (await app.post("/api/state")).json.draft.puzzles;
}

async function typeCode(page, code) {
  await openTypeIn(page);
  await page.getByLabel(/יש לכם קוד של לוח מודפס/).fill(code);
  const reply = page.waitForResponse((r) => r.url().endsWith("/api/puzzle"));
  await page.getByRole("button", { name: "+ לוח מהקוד" }).click();
  return reply;
}

test("a code typed in adds the same puzzle, its copy's code the copy, an X puzzle's the X puzzle", async () => {
  const { app, browser } = shared;
  const page = await openPage(browser, app);
  const made = await makeBatch(page, { easy: 1, medium: 1, hard: 0, expert: 0 });
  // The card shows the code the puzzle carries, left to right.
  const shown = await page.locator(".card .code bdi").allTextContents();
  assert.deepEqual(shown, made.map((p) => p.code));
  for (const c of shown) assert.match(c, /^\d{4}(-\d{1,4})+$/);
  if (shots) await page.locator(".card").first().screenshot({ path: join(shots, "card.png") });

  // Typed as read aloud: groups apart, no hyphens.
  let res = await typeCode(page, made[1].code.replaceAll("-", " "));
  assert.equal(res.status(), 200, await res.text());
  await page.locator("#typein").waitFor({ state: "hidden" });
  await page.locator(".card").nth(2).waitFor();
  assert.match(await page.locator("#toastText").textContent(), /הסודוקו נוסף לחוברת, סודוקו 3/);
  let kept = await savedPuzzles(page, app);
  assert.equal(kept.length, 3);
  same(kept[2], made[1], "the puzzle the code names");

  // Copies for a class: each prints a code of its own, which makes that copy.
  await page.locator(".card").nth(0).getByRole("button", { name: "👥 עותקים לכיתה" }).click();
  await page.getByLabel("כמה עותקים?").fill("2");
  const copiesReply = page.waitForResponse((r) => r.url().endsWith("/api/variants"));
  await page.getByRole("button", { name: "יצירה", exact: true }).click();
  const copies = await (await copiesReply).json();
  await page.locator(".card").nth(4).waitFor();
  assert.equal(new Set([made[0].code, ...copies.map((c) => c.code)]).size, 3);
  res = await typeCode(page, copies[1].code);
  assert.equal(res.status(), 200, await res.text());
  await page.locator(".card").nth(5).waitFor();
  kept = await savedPuzzles(page, app);
  same(kept[5], copies[1], "the copy its code names");

  // An X puzzle from the batch request: its code keeps the diagonals.
  const x = (await app.post("/api/generate", { size: 9, items: ["medium"], seed: 5150, variant: "x" })).json[0];
  assert.equal(x.variant, "x");
  res = await typeCode(page, x.code);
  assert.equal(res.status(), 200, await res.text());
  await page.locator(".card").nth(6).waitFor();
  kept = await savedPuzzles(page, app);
  same(kept[6], x, "the X puzzle its code names");
  await closePage(page);
});

test("a mistyped code is refused in Hebrew and adds nothing", async () => {
  const { app, browser } = shared;
  const page = await openPage(browser, app);
  const [p] = await makeBatch(page, { easy: 1, medium: 0, hard: 0, expert: 0 });
  const digits = p.code.replaceAll("-", "");
  // Two neighbouring digits swapped (ones that differ).
  let k = 3;
  while (digits[k] === digits[k + 1]) k++;
  const swapped = digits.slice(0, k) + digits[k + 1] + digits[k] + digits.slice(k + 2);
  for (const typed of [swapped, digits.slice(0, -1), "ABCD-1234"]) {
    const res = await typeCode(page, typed);
    assert.equal(res.status(), 400);
    const say = page.locator("#tCodeSay");
    await say.filter({ hasText: "אין סודוקו עם הקוד הזה" }).waitFor();
    assert.ok(await say.evaluate((e) => e.classList.contains("err")));
    assert.ok(await page.locator("#typein").isVisible(), "the dialog stays open to correct it");
    assert.equal(await page.locator("#tCode").inputValue(), typed, "what was typed stays, to correct");
    if (shots && typed === swapped) await page.locator("#typein .dlg").screenshot({ path: join(shots, "refused.png") });
    await page.keyboard.press("Escape");
    await page.locator("#typein").waitFor({ state: "hidden" });
  }
  // Nothing typed: the dialog says what to type, and sends nothing.
  await openTypeIn(page);
  await page.getByRole("button", { name: "+ לוח מהקוד" }).click();
  await page.locator("#tCodeSay").filter({ hasText: "מקלידים את הקוד שמודפס ליד הלוח" }).waitFor();
  await page.keyboard.press("Escape");
  assert.equal(await page.locator(".card").count(), 1);
  await closePage(page);
});
