// Screenshots of the main page for a person to look at: the empty page, the
// cards, the narrow window, the game, the win, the pages view and the about
// dialog; then the main page and the game at common laptop sizes.
// Usage: node ui-shots.mjs [folder] (default: a new temp folder).
import { mkdtempSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launch, startApp } from "./lib.mjs";
import { openPage, makeBatch, cell, VIEW } from "./ui-page.mjs";

const out = process.argv[2] || mkdtempSync(join(tmpdir(), "kavrilon-shots-"));
mkdirSync(out, { recursive: true });
const shot = (page, name, opts = {}) => page.screenshot({ path: join(out, name + ".png"), ...opts });

const app = await startApp();
const browser = await launch();
try {
  let page = await openPage(browser, app);
  await shot(page, "first-run");
  await page.locator("#agree").check();
  await page.locator("#start").click();
  await page.locator("#about").waitFor({ state: "hidden" });
  await shot(page, "main-empty");

  await page.locator("#title").fill("סודוקו לחנוכה");
  const puzzles = await makeBatch(page, null);
  await page.waitForTimeout(1000);
  await shot(page, "main-cards");
  await page.locator("#toastX").click();
  await page.mouse.wheel(0, 600);
  await page.waitForTimeout(200);
  await shot(page, "cards-scrolled");

  await page.setViewportSize({ width: 800, height: 900 });
  await page.mouse.wheel(0, -5000);
  await page.waitForTimeout(200);
  await shot(page, "narrow-800");
  await shot(page, "narrow-800-full", { fullPage: true });
  await page.setViewportSize(VIEW);

  // A game in progress: a selection, an entry, notes, a wrong digit marked.
  const p = puzzles[0];
  await page.locator(".card").first().getByRole("button", { name: "▶ לשחק" }).click();
  const empties = p.grid.flatMap((v, i) => (v ? [] : [i]));
  await cell(page, empties[0]).click();
  await page.keyboard.press(String((p.solution[empties[0]] % 9) + 1));
  await page.getByRole("button", { name: "✓ בדיקה" }).click();
  await page.keyboard.press("n");
  for (const k of empties.slice(2, 5)) {
    await cell(page, k).click();
    await page.keyboard.press("1");
    await page.keyboard.press("5");
    await page.keyboard.press("9");
  }
  await page.keyboard.press("n");
  await cell(page, empties[1]).click();
  await page.keyboard.press(String(p.solution[empties[1]]));
  await shot(page, "game");
  await page.setViewportSize({ width: 800, height: 900 });
  await shot(page, "game-narrow");
  await page.setViewportSize(VIEW);

  for (const k of empties) {
    await cell(page, k).click();
    if ((await cell(page, k).textContent()).trim() !== String(p.solution[k])) await page.keyboard.press(String(p.solution[k]));
  }
  await page.locator("#win").waitFor();
  await page.waitForTimeout(600);
  await shot(page, "win");
  await page.locator("#winClose").click();
  await page.waitForTimeout(4000); // the confetti settles

  await page.getByRole("tab", { name: "תצוגת הדפים" }).click();
  await page.frameLocator("#frame").locator(".sheet").first().waitFor();
  await page.waitForTimeout(500);
  await shot(page, "pages");

  await page.getByRole("button", { name: "אודות ותנאי שימוש" }).click();
  await shot(page, "about");
  await page.keyboard.press("Escape");

  await page.locator("#toastX").click().catch(() => {});
  await page.getByRole("button", { name: "Word", exact: true }).click();
  await page.locator("#toastBtns button").first().waitFor();
  await page.waitForTimeout(400);
  await shot(page, "saved-notice");

  // The sizes an app window leaves on common laptops, and a small one.
  await page.locator("#toastX").click().catch(() => {});
  await page.getByRole("tab", { name: "הלוחות" }).click();
  for (const [w, h] of [[1366, 680], [1024, 680], [800, 600]]) {
    await page.setViewportSize({ width: w, height: h });
    await page.mouse.wheel(0, -5000);
    await page.waitForTimeout(200);
    await shot(page, `cards-${w}x${h}`);
    await page.locator(".card").first().getByRole("button", { name: "▶ לשחק" }).click();
    await page.waitForTimeout(300);
    await shot(page, `game-${w}x${h}`);
    await page.keyboard.press("Escape");
  }

  await page.context().close();
  console.log(out);
} finally {
  await browser.close();
  await app.stop();
  app.cleanup();
}
