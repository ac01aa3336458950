// The program's life and its window's: alive while the window is, however
// long its page's scripts are stopped; ended soon after the window closes;
// the window told at once when the program is gone, calling nothing more; and
// nothing of a live run handed to whatever takes a dead run's port.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { connect } from "node:net";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { launch, startApp, root } from "./lib.mjs";
import { openPage, closePage, makeBatch, waitToast, toastText } from "./ui-page.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const out = join(root, "tests", "browser", "out", "life");
mkdirSync(out, { recursive: true });
const GONE = "התוכנה נסגרה";

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const ended = (app) => new Promise((r) => {
  if (app.child.exitCode !== null || app.child.signalCode !== null) r();
  else app.child.once("exit", r);
});

// Opens the window of a program with a short idle limit. On a loaded machine
// the page may take longer than the limit to load and open its life line, so
// the test keeps in touch with the program until the page stands: what is
// tested is what keeps it alive after that.
async function openHeld(app) {
  const hold = setInterval(() => { app.post("/api/ping").catch(() => {}); }, 250);
  try {
    return await openPage(browser, app);
  } finally {
    clearInterval(hold);
  }
}

// Every request the page's browser sends to the program's port.
function requestsTo(page, app) {
  const seen = [];
  page.context().on("request", (r) => { if (r.url().startsWith(app.origin)) seen.push(r.url()); });
  return seen;
}

// Headless chromium keeps every page "visible" and does not freeze a page on
// request, so the window's hidden state is stood in for by something harsher:
// the page's scripts stopped in the debugger, so that none of its timers or
// pings run at all, for several times the idle limit.
test("the program lives while its window does, even with the page's scripts stopped, and ends soon after it closes", async () => {
  const limit = 1500;
  const app = await startApp({ idleLimit: limit });
  try {
    assert.equal((await app.post("/api/accept")).status, 200);
    const page = await openHeld(app);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Debugger.enable");
    // A timer of the test's, so that the pause comes at once.
    await page.evaluate(() => setInterval(() => {}, 50));
    const paused = new Promise((r) => cdp.once("Debugger.paused", r));
    await cdp.send("Debugger.pause");
    await paused;
    const seen = requestsTo(page, app);
    await sleep(limit * 4);
    assert.deepEqual(seen, [], "the stopped page sent nothing");
    assert.equal(app.child.exitCode, null, "the program ended under its open window");
    await cdp.send("Debugger.resume");
    const [p] = await makeBatch(page, { easy: 1, medium: 0, hard: 0, expert: 0 });
    assert.equal(p.level, "easy");

    const gone = ended(app);
    const closed = Date.now();
    await closePage(page);
    await gone;
    const after = Date.now() - closed;
    assert.ok(after >= limit - 100 && after < limit + 1500, `ended ${after} ms after the window closed`);
  } finally {
    await app.stop();
    app.cleanup();
  }
});

test("a window whose program is killed says so at once, and calls nothing more", async () => {
  const app = await startApp();
  try {
    // The first-run dialog stands open: its start button is the first thing
    // a user whose window came back would press.
    const page = await openPage(browser, app);
    await page.locator("#about").waitFor();
    const seen = requestsTo(page, app);
    const killed = Date.now();
    await app.stop();
    await waitToast(page, GONE);
    const told = Date.now() - killed;
    assert.ok(told < 2000, `told ${told} ms after the kill`);
    assert.match(await toastText(page), /הפעילו את Kavrilon שוב/);
    await page.locator("#agree").check();
    await page.locator("#start").click();
    await waitToast(page, GONE);
    assert.ok(await page.locator("#toast").isVisible(), "the notice is seen over the dialog");
    await page.screenshot({ path: join(out, "gone-over-first-run.png") });
    await page.evaluate(() => document.dispatchEvent(new Event("visibilitychange")));
    await sleep(300);
    assert.deepEqual(seen, [], "the page still called the port");
    await closePage(page);
  } finally {
    app.cleanup();
  }
});

// The attack: the user's window on a run, a new run in the same browser, the
// first run ended, another program on its freed port. The stale window must
// give that program nothing of the live run: it calls nothing, and even a
// reload carries only the dead run's cookie, whose path is the dead run's base.
test("whatever takes a dead run's port gets nothing of the live run from its stale window", async () => {
  const dead = await startApp(), live = await startApp();
  const got = [];
  const fake = createServer((req, res) => {
    got.push({ url: req.url, headers: JSON.stringify(req.headers) });
    res.writeHead(200, { "Content-Type": "text/html" });
    res.end("<p>x</p>");
  });
  try {
    assert.equal((await dead.post("/api/accept")).status, 200);
    assert.equal((await live.post("/api/accept")).status, 200);
    const ctx = await browser.newContext();
    const stale = await ctx.newPage();
    await stale.goto(dead.launchUrl);
    await stale.locator("body[data-state=ready]").waitFor();
    const page = await ctx.newPage();
    await page.goto(live.launchUrl);
    await page.locator("body[data-state=ready]").waitFor();
    const liveSession = (await ctx.cookies()).find((c) => c.path === `${live.base}/`)?.value;
    assert.match(liveSession || "", /^[0-9a-f]{48}$/);

    await dead.stop();
    await waitToast(stale, GONE);
    const port = Number(new URL(dead.origin).port);
    await new Promise((r) => fake.listen(port, "127.0.0.1", r));
    await stale.locator("#make").click();
    await stale.evaluate(() => document.dispatchEvent(new Event("visibilitychange")));
    await sleep(500);
    assert.deepEqual(got, [], "the stale window called the port again");
    await stale.reload();
    assert.ok(got.length >= 1, "the reload reached the port");
    for (const secret of [liveSession, live.token, live.secret, live.base.slice(1)]) {
      for (const g of got) assert.ok(!g.headers.includes(secret) && !g.url.includes(secret), g.url + " " + g.headers);
    }
    assert.ok(got.every((g) => g.url.startsWith(dead.base + "/")), got.map((g) => g.url).join(" "));
    // The live run's window goes on as before.
    assert.equal((await makeBatch(page, { easy: 1, medium: 0, hard: 0, expert: 0 })).length, 1);
    await ctx.close();
  } finally {
    fake.close();
    await live.stop();
    dead.cleanup();
    live.cleanup();
  }
});

test("a flood of 2,100 connections neither ends the program nor keeps its window's calls out", async (t) => {
  const limit = 1500;
  const app = await startApp({ idleLimit: limit });
  const flood = [];
  try {
    assert.equal((await app.post("/api/accept")).status, 200);
    const page = await openHeld(app);
    const port = Number(new URL(app.origin).port);
    const ask = `POST ${app.base}/api/ping HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nContent-Length: 0\r\n\r\n`;
    let refused = 0;
    await Promise.all(Array.from({ length: 2100 }, () => new Promise((res) => {
      const s = connect(port, "127.0.0.1", () => s.write(ask));
      s.once("data", (d) => { if (!String(d).startsWith("HTTP/1.1 403")) refused++; res(); });
      s.on("error", () => { refused++; res(); });
      s.on("close", res);
      flood.push(s);
    })));
    // The flood keeps asking while the window works, past the idle limit.
    const again = setInterval(() => { for (const s of flood) if (!s.destroyed) s.write(ask); }, 500);
    try {
      const started = Date.now();
      let batches = 0;
      while (Date.now() - started < limit * 2) {
        assert.equal((await makeBatch(page, { easy: 1, medium: 0, hard: 0, expert: 0 })).length, 1);
        batches++;
      }
      assert.equal(app.child.exitCode, null);
      const letGo = flood.filter((s) => s.destroyed).length;
      t.diagnostic(`${batches} batches made beside 2100 connections (${refused} refused at once, ${letGo} let go later)`);
    } finally {
      clearInterval(again);
    }
    await closePage(page);
  } finally {
    for (const s of flood) s.destroy();
    await app.stop();
    app.cleanup();
  }
});
