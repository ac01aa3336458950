// Screen readers and keyboards: axe-core on every view of the main page and on
// the print page, with one program and one page walked through the views.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launch, startApp } from "./lib.mjs";
import { openPage, closePage, makeBatch, axe, solve } from "./ui-page.mjs";

let browser, app;
before(async () => {
  browser = await launch();
  app = await startApp();
});
after(async () => {
  await browser.close();
  await app.stop();
  app.cleanup();
});

// AXE_ALL=1 lists the findings of every impact, for a person to read.
const impacts = process.env.AXE_ALL ? ["critical", "serious", "moderate", "minor"] : ["critical", "serious"];
// Every view is checked before the test fails, so one run shows them all.
const bad = {};
async function clean(page, view) {
  const found = await axe(page, impacts);
  if (process.env.AXE_ALL) console.log(view, JSON.stringify(found));
  const worst = found.filter((v) => v.impact === "critical" || v.impact === "serious");
  if (worst.length) bad[view] = worst;
}

test("axe-core finds nothing critical or serious in any view", async () => {
  const page = await openPage(browser, app);
  await clean(page, "first-run dialog");
  await page.locator("#agree").check();
  await page.locator("#start").click();
  await page.locator("#about").waitFor({ state: "hidden" });
  await clean(page, "main view");

  const [p] = await makeBatch(page, { easy: 1, medium: 1, hard: 0, expert: 1 });
  await page.locator("#toastX").click();
  await clean(page, "cards");

  await page.getByRole("tab", { name: "תצוגת הדפים" }).click();
  await page.frameLocator("#frame").locator(".sheet").first().waitFor();
  await clean(page, "pages view");
  const url = await page.locator("#frame").getAttribute("src");
  await page.getByRole("tab", { name: "הלוחות" }).click();

  await page.locator(".card").first().getByRole("button", { name: "▶ לשחק" }).click();
  await page.locator("#game").waitFor();
  await clean(page, "game");
  // A hint halfway up its ladder, with the notes it filled in.
  await page.getByRole("button", { name: "💡 רמז" }).click();
  await page.locator("#gSay").waitFor();
  await clean(page, "game with a hint");
  // A digit entered and taken back: both undo and redo can be pressed.
  await page.locator("#gBoard .sc:not(.given)").first().click();
  await page.keyboard.press("1");
  await page.getByRole("button", { name: "ביטול פעולה" }).click();
  await clean(page, "game with undo and redo");

  await solve(page, p);
  await page.locator("#win").waitFor();
  await page.waitForTimeout(500);
  await clean(page, "win panel");
  await page.locator("#winClose").click();

  await page.getByRole("button", { name: "⌨️ הקלדת סודוקו" }).click();
  await page.locator("#tPaste").fill("634..........4.63.3...2..2.......54.");
  await page.locator("#tCheck").click();
  await page.locator("#tPlay").waitFor();
  await clean(page, "typed puzzle");
  await page.keyboard.press("Escape");
  await page.locator("#typein").waitFor({ state: "hidden" });

  const print = await page.context().newPage();
  await print.goto(`${app.site}/${url}`);
  await print.locator(".sheet").first().waitFor();
  await clean(print, "print page");
  await print.close();
  await closePage(page);
  assert.deepEqual(bad, {});
});
