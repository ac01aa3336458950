// The real executable: one instance per user, the window's way in with the
// launch secret, and the idle end.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createServer } from 'node:net';
import { readFileSync, statSync, existsSync, writeFileSync, mkdirSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { startApp, exe, launch, fixedOrigin } from './lib.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function waitForLines(file, n) {
  for (let i = 0; i < 100; i++) {
    if (existsSync(file)) {
      const lines = readFileSync(file, 'utf8').split('\n').filter(Boolean);
      if (lines.length >= n) return lines;
    }
    await sleep(30);
  }
  return existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter(Boolean) : [];
}

const mode = (file) => statSync(file).mode & 0o777;
const tokenIn = (html) => /<meta name="token" content="([0-9a-f]{48})">/.exec(html)?.[1];
const windowLine = (app) => `--app=${pathToFileURL(app.windowFile).href} ` +
  `--user-data-dir=${join(app.dir, 'cache', 'Sudoku', 'window')} --no-first-run ` +
  '--no-default-browser-check --disable-features=Translate --window-size=1280,860 --class=Kavrilon' +
  (process.getuid() === 0 ? ' --no-sandbox' : '');

test('the window opens on a file of the user, which leads in with the launch secret', async () => {
  const app = await startApp({ real: true });
  try {
    assert.equal(app.origin, fixedOrigin);
    const rec = JSON.parse(readFileSync(app.record, 'utf8'));
    assert.deepEqual(Object.keys(rec).sort(), ['base', 'pid', 'port', 'secret']);
    assert.match(rec.base, /^\/[0-9a-f]{48}$/);
    assert.equal(rec.base, app.base);
    assert.equal(rec.port, 47825);
    assert.equal(rec.pid, app.child.pid);
    assert.match(rec.secret, /^[0-9a-f]{48}$/);
    assert.notEqual(rec.secret, app.token);
    assert.equal(mode(app.record), 0o600);

    const lines = await waitForLines(app.windowsLog, 1);
    assert.deepEqual(lines, [windowLine(app)]);
    assert.ok(!lines[0].includes(rec.secret), 'the secret is not on the command line');
    assert.equal(mode(app.windowFile), 0o600);
    assert.ok(readFileSync(app.windowFile, 'utf8').includes(`${fixedOrigin}${rec.base}/?s=${rec.secret}`));

    // Without the secret or the cookie, or outside the base: a page that can do nothing.
    for (const at of [`${fixedOrigin}/`, `${app.site}/`, `${fixedOrigin}/?s=${rec.secret}`]) {
      const bare = await (await fetch(at)).text();
      assert.equal(tokenIn(bare), undefined, at);
      assert.ok(!bare.includes(app.token) && !bare.includes(rec.secret), at);
      assert.ok(bare.includes('הפעילו את Kavrilon'), at);
    }

    // The window's road, in a real browser: the file, the page with the token,
    // the secret gone from the address, and a reload that still works.
    const browser = await launch();
    try {
      const page = await browser.newPage();
      await page.goto(pathToFileURL(app.windowFile).href);
      await page.waitForURL(`${app.site}/`);
      await page.locator('body[data-state="ready"]').waitFor();
      const cookies = await page.context().cookies(`${app.site}/`);
      assert.deepEqual(await page.context().cookies(`${fixedOrigin}/`), [], 'no cookie outside the base');
      assert.equal(cookies.length, 1);
      assert.equal(cookies[0].name, 'kavrilon');
      assert.equal(cookies[0].path, `${app.base}/`, 'the cookie goes to the run\'s base alone');
      assert.equal(cookies[0].httpOnly, true);
      assert.equal(cookies[0].sameSite, 'Strict');
      assert.notEqual(cookies[0].value, app.token);
      await page.reload();
      await page.locator('body[data-state="ready"]').waitFor();
      assert.equal(page.url(), `${app.site}/`);
      assert.equal(await page.evaluate(() => typeof document.cookie), 'string');
      assert.equal(await page.evaluate(() => document.cookie), '', 'the script cannot read the cookie');
      await page.screenshot({ path: '/work/shots/i21/window-after-reload.png' });
      // A second browser without the cookie gets nothing.
      const other = await browser.newPage();
      await other.goto(`${app.site}/`);
      assert.equal(tokenIn(await other.content()), undefined);
      await other.screenshot({ path: '/work/shots/i21/locked-page.png' });
    } finally {
      await browser.close();
    }
  } finally {
    await app.stop();
    app.cleanup();
  }
});

test('a second start by the same user shows the running instance and leaves at once', async () => {
  const app = await startApp({ real: true });
  try {
    assert.equal((await app.post('/api/accept')).status, 200);
    const before = readFileSync(app.settingsFile, 'utf8');
    const mtime = statSync(app.settingsFile).mtimeMs;
    const record = readFileSync(app.record, 'utf8');
    assert.equal((await waitForLines(app.windowsLog, 1)).length, 1);

    const t0 = Date.now();
    const second = spawnSync(exe, [], { env: app.env, timeout: 10000 });
    assert.equal(second.status, 0);
    assert.ok(Date.now() - t0 < 3000, 'the second process ends at once');
    const lines = await waitForLines(app.windowsLog, 2);
    assert.deepEqual(lines, [windowLine(app), windowLine(app)]);
    assert.equal(readFileSync(app.record, 'utf8'), record);
    assert.equal(readFileSync(app.settingsFile, 'utf8'), before);
    assert.equal(statSync(app.settingsFile).mtimeMs, mtime);
    // The first instance still answers with its own token.
    assert.equal((await app.post('/api/ping')).text, 'true\n');
  } finally {
    await app.stop();
    app.cleanup();
  }
});

test('another user gets an instance of their own on another port', async () => {
  const first = await startApp({ real: true });
  let second;
  try {
    second = await startApp({ real: true });
    assert.equal(first.origin, fixedOrigin);
    assert.notEqual(second.origin, fixedOrigin);
    assert.notEqual(second.token, first.token);
    assert.equal(second.child.exitCode, null, 'the second user\'s program keeps running');
    const lines = await waitForLines(second.windowsLog, 1);
    assert.deepEqual(lines, [windowLine(second)]);
    assert.ok(readFileSync(second.windowFile, 'utf8').includes(`${second.site}/?s=${second.secret}`));
    assert.notEqual(second.base, first.base);
    // Each user's calls reach that user's own drafts.
    assert.equal((await second.post('/api/draft', { title: 'שני' })).status, 200);
    assert.equal((await first.post('/api/state')).json.draft, null);
    assert.equal((await second.post('/api/state')).json.draft.title, 'שני');
    // One user's token opens nothing at the other's.
    const cross = await fetch(`${first.site}/api/ping`, { method: 'POST', headers: { 'X-Token': second.token } });
    assert.equal(cross.status, 403);
    assert.equal((await waitForLines(first.windowsLog, 1)).length, 1);
  } finally {
    if (second) { await second.stop(); second.cleanup(); }
    await first.stop();
    first.cleanup();
  }
});

test('another program on the preferred port is never spoken to', async () => {
  let connections = 0;
  const squatter = createServer((s) => { connections++; s.destroy(); });
  await new Promise((r) => squatter.listen(47825, '127.0.0.1', r));
  try {
    const app = await startApp({ real: true });
    try {
      assert.notEqual(app.origin, fixedOrigin);
      assert.equal((await app.post('/api/ping')).text, 'true\n');
      await waitForLines(app.windowsLog, 1);
      assert.equal(connections, 0);
    } finally {
      await app.stop();
      app.cleanup();
    }
  } finally {
    await new Promise((r) => squatter.close(r));
  }
});

test('a record left by an instance that is gone is replaced', async () => {
  const app = await startApp({ real: true });
  const stale = readFileSync(app.record, 'utf8');
  await app.stop();  // killed: its record stays behind
  assert.equal(readFileSync(app.record, 'utf8'), stale);
  const again = await app.restart();
  try {
    const rec = JSON.parse(readFileSync(again.record, 'utf8'));
    assert.equal(rec.pid, again.child.pid);
    assert.notEqual(JSON.stringify(rec), stale);
    assert.equal(mode(again.record), 0o600);
    assert.equal((await again.post('/api/ping')).text, 'true\n');
  } finally {
    await again.stop();
    again.cleanup();
  }
});

test('a record that points at a live process of another program is not trusted without the claim', async () => {
  // The claim (a lock in the data folder) is free, so the record is stale
  // whatever its pid: the start serves on its own and rewrites the record.
  const dir = mkdtempSync(join(tmpdir(), 'kavrilon-ui-'));
  mkdirSync(join(dir, 'cache', 'Sudoku'), { recursive: true });
  writeFileSync(join(dir, 'cache', 'Sudoku', 'instance.json'),
    JSON.stringify({ pid: process.pid, port: 1, secret: '0'.repeat(48) }));
  const app = await startApp({ real: true, dir });
  try {
    assert.equal(JSON.parse(readFileSync(app.record, 'utf8')).pid, app.child.pid);
  } finally {
    await app.stop();
    app.cleanup();
  }
});
