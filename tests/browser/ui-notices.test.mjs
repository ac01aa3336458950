// Notices that stay true: what a check said goes with the next change to the
// board; an error the user has to act on stays until it is closed, the rest go
// after their time; a saved file's name reads in its own direction.
import { test } from "node:test";
import assert from "node:assert/strict";
import { shareProgram, openPage, closePage, makeBatch, cell, waitToast, toastShown, toastText } from "./ui-page.mjs";

const shared = shareProgram();

const wrongDigit = (p, i) => (p.solution[i] % p.size) + 1;

test("a check's result goes with the next change to the board", async () => {
  const page = await openPage(shared.browser, shared.app);
  const [p] = await makeBatch(page, { easy: 1, medium: 0, hard: 0, expert: 0 });
  await page.locator("[data-play='0']").click();
  const [a, b] = p.grid.flatMap((v, i) => (v ? [] : [i]));
  // Each way the board changes after a check: the wrong digit erased, the
  // wrong digit corrected, another cell filled, a hint.
  const changes = [
    ["erased", async () => { await cell(page, a).click(); await page.keyboard.press("Delete"); }],
    ["corrected", async () => { await cell(page, a).click(); await page.keyboard.press(String(p.solution[a])); }],
    ["another cell", async () => { await cell(page, b).click(); await page.keyboard.press(String(p.solution[b])); }],
    // A hint names a wrong digit first, which changes nothing; the next press
    // corrects it.
    ["a hint", async () => {
      await page.getByRole("button", { name: "💡 רמז" }).click();
      assert.equal(await toastShown(page), true, "a hint that only names the wrong digit");
      await page.getByRole("button", { name: "💡 רמז" }).click();
    }],
  ];
  for (const [what, change] of changes) {
    await cell(page, a).click();
    if ((await cell(page, a).textContent()).trim() !== String(wrongDigit(p, a))) await page.keyboard.press(String(wrongDigit(p, a)));
    await page.getByRole("button", { name: "✓ בדיקה" }).click();
    await waitToast(page, "יש טעות אחת, היא מסומנת באדום");
    await change();
    await page.locator("#toast.off").waitFor({ state: "attached", timeout: 2000 });
    assert.equal(await toastShown(page), false, what);
  }
  // "All correct" goes the same way.
  await cell(page, a).click();
  await page.keyboard.press("Delete");
  await page.getByRole("button", { name: "✓ בדיקה" }).click();
  await waitToast(page, "הכול נכון עד עכשיו! 👍");
  await cell(page, a).click();
  await page.keyboard.press(String(p.solution[a]));
  assert.equal(await toastShown(page), false, "all correct, then a digit");
  // A notice about something else is not the check's: a digit leaves it.
  await page.getByRole("button", { name: "↺ התחלה מחדש" }).click();
  await waitToast(page, "להתחיל מההתחלה?");
  await cell(page, b).click();
  await page.keyboard.press(String(wrongDigit(p, b)));
  assert.equal(await toastShown(page), true, "the restart question stays");
  await closePage(page);
});

test("an error to act on stays until it is closed; other notices time out", async () => {
  const page = await openPage(shared.browser, shared.app, { setup: (pg) => pg.clock.install() });
  // A batch the server refuses: the error stays.
  await page.route("**/api/generate", (r) => r.fulfill({ status: 400, body: "בחרו כמה סודוקו ליצור (עד 60)\n" }));
  await page.locator("#make").click();
  await waitToast(page, "בחרו כמה סודוקו ליצור (עד 60)");
  await page.clock.fastForward(60000);
  assert.equal(await toastShown(page), true, "the failed batch's error after a minute");
  await page.locator("#toastX").click();
  assert.equal(await toastShown(page), false);
  // The limit of 60: a hint, gone after its 6 seconds.
  for (let k = 0; k < 60; k++) await page.getByRole("button", { name: "עוד קל", exact: true }).click();
  await waitToast(page, "אפשר עד 60 בכל פעם");
  await page.clock.fastForward(6500);
  assert.equal(await toastShown(page), false, "the limit's notice after 6.5 seconds");
  await closePage(page);
});

// Runs in the page: the left edge, in pixels, of the first occurrence of each
// text inside the notice's text, as the browser lays it out.
function leftOf(texts) {
  const box = document.getElementById("toastText");
  const walker = document.createTreeWalker(box, NodeFilter.SHOW_TEXT);
  const out = {};
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    for (const t of texts) {
      const at = n.textContent.indexOf(t);
      if (at < 0 || t in out) continue;
      const r = document.createRange();
      r.setStart(n, at);
      r.setEnd(n, at + t.length);
      out[t] = Math.min(...[...r.getClientRects()].map((q) => q.left));
    }
  }
  return out;
}

test("a saved file's name reads in its own direction, Hebrew or Latin", async () => {
  const page = await openPage(shared.browser, shared.app, { viewport: { width: 1366, height: 680 } });
  await makeBatch(page, { easy: 1, medium: 0, hard: 0, expert: 0 });
  const cases = [
    { title: "סודוקו לחנוכה – כיתה ד׳ (2024)", name: "סודוקו לחנוכה – כיתה ד׳ (2024).docx", first: "סודוקו", rtl: true },
    { title: "Math club 2024", name: "Math club 2024.docx", first: "Math", rtl: false },
  ];
  for (const c of cases) {
    await page.locator("#title").fill(c.title);
    await page.getByRole("button", { name: "Word", exact: true }).click();
    await waitToast(page, "נשמר");
    // The name stands whole in the text, wrapped in a first-strong isolate.
    assert.equal(await toastText(page), "קובץ ה-Word נשמר: \u2068" + c.name + "\u2069");
    const x = await page.evaluate(leftOf, [c.first, ".docx", "קובץ"]);
    if (c.rtl) assert.ok(x[".docx"] < x[c.first], `${c.name}: ".docx" at the name's end, on its left`);
    else assert.ok(x[".docx"] > x[c.first], `${c.name}: ".docx" at the name's end, on its right`);
    // The sentence around it keeps its place: its first word on the right.
    assert.ok(x["קובץ"] > x[c.first] && x["קובץ"] > x[".docx"], c.name + ": the sentence starts on the right");
    await page.locator("#toastX").click();
  }
  await closePage(page);
});
