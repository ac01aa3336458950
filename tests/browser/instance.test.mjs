// The real executable: one instance per machine, the window opener, the idle end.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync, statSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, exe } from './lib.mjs';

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

test('a second start shows the running instance and leaves at once', async () => {
  const app = await startApp({ real: true });
  try {
    assert.equal((await app.post('/api/accept')).status, 200);
    const before = readFileSync(app.settingsFile, 'utf8');
    const mtime = statSync(app.settingsFile).mtimeMs;
    const first = await waitForLines(app.windowsLog, 1);
    assert.equal(first.length, 1);
    assert.equal(first[0], '--app=http://127.0.0.1:47825/ ' +
      `--user-data-dir=${join(app.dir, 'cache', 'Sudoku', 'window')} --no-first-run ` +
      '--no-default-browser-check --disable-features=Translate --window-size=1280,860' +
      (process.getuid() === 0 ? ' --no-sandbox' : ''));

    const t0 = Date.now();
    const second = spawnSync(exe, [], {
      env: { ...process.env, PATH: `${join(app.dir, 'bin')}:${process.env.PATH}`, HOME: join(app.dir, 'home'),
        XDG_CONFIG_HOME: join(app.dir, 'config'), XDG_CACHE_HOME: join(app.dir, 'cache') },
      timeout: 10000,
    });
    assert.equal(second.status, 0);
    assert.ok(Date.now() - t0 < 3000, 'the second process ends at once');
    const lines = await waitForLines(app.windowsLog, 2);
    assert.equal(lines.length, 2);
    assert.equal(lines[1], lines[0]);
    assert.equal(readFileSync(app.settingsFile, 'utf8'), before);
    assert.equal(statSync(app.settingsFile).mtimeMs, mtime);
    // The first instance still answers with its own token.
    assert.equal((await app.post('/api/ping')).text, 'true\n');
  } finally {
    await app.stop();
    app.cleanup();
  }
});
