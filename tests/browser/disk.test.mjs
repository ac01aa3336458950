// The disk says no: settings.json, the window file and the Documents folder
// that cannot be written (a read-only folder), and a full disk (a small
// tmpfs). Each refusal is said where the user sees it, in the page or on the
// terminal and the desktop, and nothing is lost. Also: a child the program
// starts holds nothing of it. Mounts are made for the program alone, in a
// mount namespace of its own (root only: chmod does not stop root).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, chmodSync, readFileSync, existsSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startApp, exe, launch } from './lib.mjs';
import { booklet, puzzle } from './booklets.mjs';
import { openPage, closePage, toastText, toastShown, waitToast } from './ui-page.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// Mounts need root and a system that lets it make a mount namespace.
const canMount = process.getuid?.() === 0 &&
  spawnSync('unshare', ['--mount', '--propagation', 'private', 'true']).status === 0;
const skip = canMount ? false : 'no mount namespace to be had (needs root)';

// Shell commands for the program's own mounts: a folder read-only, or a
// small tmpfs over it filled to the last byte.
const readOnly = (dir) => `mount --bind "${dir}" "${dir}"; mount -o remount,bind,ro "${dir}"`;
const full = (dir) => `mount -t tmpfs -o size=64k tmpfs "${dir}"; mkdir -p "${dir}/Sudoku" "${dir}/סודוקו"; ` +
  `cat /dev/zero > "${dir}/.fill" 2>/dev/null || true`;
// Runs commands in the program's mount namespace, to undo what the test did.
const inside = (app, commands) => {
  const r = spawnSync('nsenter', ['--target', String(app.child.pid), '--mount', 'sh', '-ec', commands]);
  assert.equal(r.status, 0, String(r.stderr));
};

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

// A draft with two puzzles, so that the page offers its exports.
const DRAFT = { title: 'חוברת', puzzles: [puzzle(9, 1), puzzle(9, 2)], counts: { easy: 2 } };
// What the program wrote, read where it wrote it.
const readInside = (app, file) =>
  String(spawnSync('nsenter', ['--target', String(app.child.pid), '--mount', 'cat', file]).stdout);

const DENIED_SETTINGS = (app) => ` כי אין הרשאה לכתוב בתיקייה ${join(app.dir, 'config', 'Sudoku')}`;
const ASKED_AGAIN = ', ולכן נשאל עליה שוב בפעם הבאה שהתוכנה תיפתח.';

// The settings, in the page: the first-run dialog closes when the terms are
// accepted, with a notice that they will be asked again; a draft that cannot
// be saved is said with the reason and the notice stays while the page tries
// again; once the disk takes writes again, the draft is saved and the notice
// goes.
for (const c of [
  { what: 'settings.json in a read-only folder', mounts: readOnly('$XDG_CONFIG_HOME/Sudoku'),
    reason: DENIED_SETTINGS, undo: (app) => `mount -o remount,bind,rw "${join(app.dir, 'config', 'Sudoku')}"`,
    stays: true },
  { what: 'settings.json on a full disk', mounts: full('$XDG_CONFIG_HOME'), reason: () => ' כי הדיסק מלא',
    undo: (app) => `rm "${join(app.dir, 'config', '.fill')}"` },
]) {
  test(`${c.what}: the terms are accepted and the draft is said until it is saved`, { skip }, async () => {
    const app = await startApp({ mounts: c.mounts });
    try {
      const page = await openPage(browser, app);
      await page.locator('#agree').check();
      await page.locator('#start').click();
      await page.locator('#about').waitFor({ state: 'hidden' });
      await waitToast(page, 'לא הצלחנו לשמור את ההסכמה לתנאי השימוש' + c.reason(app) + ASKED_AGAIN);
      assert.equal((await app.post('/api/state')).json.accepted, true, 'the running program holds the choice');

      await page.locator('#title').fill('שמור אותי');
      const refused = 'לא הצלחנו לשמור את ההגדרות' + c.reason(app) + '.';
      await waitToast(page, refused);
      assert.ok((await toastText(page)).startsWith(refused + ' מה שעל המסך לא יישמר לפעם הבאה'));
      if (c.stays) {
        await page.waitForTimeout(6500);  // longer than a plain notice stays
        assert.ok(await toastShown(page), 'the notice stays while the draft is not saved');
      }
      inside(app, c.undo(app));
      await page.locator('#toast.off').waitFor({ state: 'attached', timeout: 8000 });
      assert.equal(JSON.parse(readInside(app, app.settingsFile)).draft.title, 'שמור אותי');
      await closePage(page);
    } finally {
      await app.stop();
      app.cleanup();
    }
  });
}

// Word and PDF into a folder that refuses them: the folder and the reason are
// named, and nothing half-written stays behind.
for (const c of [
  { what: 'a read-only Documents folder', mounts: readOnly('$HOME/Documents'),
    word: (app) => `אין לתוכנה הרשאה לשמור בתיקייה ${app.documents}. ייתכן שהתיקייה מוגנת או לקריאה בלבד.`,
    pdf: (app) => `אין לתוכנה הרשאה לשמור בתיקייה ${app.documents}. ייתכן שהתיקייה מוגנת או לקריאה בלבד.` },
  { what: 'a full disk', mounts: full('$HOME/Documents'),
    word: () => 'לא הצלחנו לשמור את הקובץ כי הדיסק מלא. פנו מקום בדיסק ונסו שוב.',
    pdf: () => 'לא הצלחנו ליצור PDF כי הדיסק מלא. פנו מקום בדיסק ונסו שוב.' },
]) {
  test(`Word and PDF saves on ${c.what} say why`, { skip }, async () => {
    const app = await startApp({ mounts: c.mounts });
    try {
      const b = booklet(2, 2);
      const word = await app.post('/api/docx', b);
      assert.equal(word.status, 400);
      assert.equal(word.text, c.word(app) + '\n');
      const pdf = await app.post('/api/pdf', b);
      assert.equal(pdf.status, 400);
      assert.equal(pdf.text, c.pdf(app) + '\n');
      const left = spawnSync('nsenter', ['--target', String(app.child.pid), '--mount', 'ls', '-A', app.documents]);
      assert.equal(String(left.stdout), '', 'nothing is left in the folder');
      // The page shows the same sentence.
      assert.equal((await app.post('/api/accept')).status, 200);
      assert.equal((await app.post('/api/draft', DRAFT)).status, 200);
      const page = await openPage(browser, app);
      await page.getByRole('button', { name: 'Word', exact: true }).click();
      await waitToast(page, c.word(app));
      await closePage(page);
    } finally {
      await app.stop();
      app.cleanup();
    }
  });
}

// The real program whose window file cannot be written: it says so on the
// terminal and on the desktop (a stand-in notify-send records what it was
// given) and ends at once with a failure status, instead of waiting unseen.
for (const c of [
  { what: 'a read-only data folder', mounts: readOnly('$XDG_CACHE_HOME/Sudoku'),
    text: (dir) => `לא הצלחנו לפתוח את חלון התוכנה כי אין הרשאה לכתוב בתיקייה ${join(dir, 'cache', 'Sudoku')}.` },
  { what: 'a full disk', mounts: full('$XDG_CACHE_HOME'),
    text: () => 'לא הצלחנו לפתוח את חלון התוכנה כי הדיסק מלא. פנו מקום בדיסק ונסו שוב.' },
]) {
  test(`a window that cannot be opened on ${c.what} is said, and the program ends`, { skip }, async () => {
    const dir = mkdtempSync(join(tmpdir(), 'kavrilon-disk-'));
    try {
      const bin = join(dir, 'bin');
      for (const d of ['bin', 'home/Documents', 'config/Sudoku', 'cache/Sudoku']) mkdirSync(join(dir, d), { recursive: true });
      const told = join(dir, 'notify.log');
      writeFileSync(join(bin, 'notify-send'), `#!/bin/sh\nprintf '%s\\n' "$@" > '${told}'\n`);
      writeFileSync(join(bin, 'microsoft-edge'), `#!/bin/sh\necho "$@" >> '${join(dir, 'windows.log')}'\n`);
      for (const f of ['notify-send', 'microsoft-edge']) chmodSync(join(bin, f), 0o755);
      const env = {
        ...process.env, PATH: `${bin}:${process.env.PATH}`, HOME: join(dir, 'home'),
        XDG_CONFIG_HOME: join(dir, 'config'), XDG_CACHE_HOME: join(dir, 'cache'),
      };
      const started = Date.now();
      const child = spawn('unshare', ['--mount', '--propagation', 'private', 'sh', '-ec', `${c.mounts}\nexec "$@"`, 'sh', exe],
        { env, stdio: ['ignore', 'ignore', 'pipe'] });
      let stderr = '';
      child.stderr.on('data', (d) => { stderr += d; });
      const status = await new Promise((r) => child.on('exit', r));
      const took = Date.now() - started;
      assert.equal(status, 1);
      assert.ok(took < 10000, `ended after ${took} ms`);
      assert.equal(stderr, `Kavrilon: ${c.text(dir)}\n`);
      for (let i = 0; i < 50 && !existsSync(told); i++) await sleep(20);
      assert.deepEqual(readFileSync(told, 'utf8').split('\n').filter(Boolean),
        ['--urgency=critical', '--app-name=Kavrilon', 'Kavrilon', c.text(dir)]);
      assert.ok(!existsSync(join(dir, 'windows.log')), 'no window was opened');
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
}

// A saved file that was deleted since: its notice's open button says so.
test('opening a saved file that is gone says so', async () => {
  const app = await startApp();
  try {
    assert.equal((await app.post('/api/accept')).status, 200);
    assert.equal((await app.post('/api/draft', DRAFT)).status, 200);
    const page = await openPage(browser, app);
    const saved = page.waitForResponse((r) => r.url().endsWith('/api/docx'));
    await page.getByRole('button', { name: 'Word', exact: true }).click();
    const { path } = await (await saved).json();
    await waitToast(page, 'קובץ ה-Word נשמר');
    rmSync(path);
    await page.getByRole('button', { name: 'פתיחה' }).click();
    await waitToast(page, 'כבר לא נמצא');
    assert.equal(await toastText(page), 'הקובץ \u2068חוברת.docx\u2069 כבר לא נמצא בתיקייה. ייתכן שהוא הועבר או נמחק.');
    assert.ok(!existsSync(join(app.dir, 'opened.log')), 'nothing was handed to the opener');
    await closePage(page);
  } finally {
    await app.stop();
    app.cleanup();
  }
});

// The window's browser and the URL handler that the program starts hold none
// of its sockets (the listening one would keep the port taken after the
// program ends; the request's connection would never close) and none of its
// files: only their standard descriptors on /dev/null, and what the shell
// opens for itself.
test('a child of the program holds no socket and no file of it', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'kavrilon-ui-'));
  const app = await startApp({ real: true, dir, childScript: `ls -l /proc/$$/fd > '${dir}/'"$(basename "$0")".fds` });
  try {
    assert.equal((await app.post('/api/open', {})).status, 200);  // the folder, to xdg-open
    const listing = async (name) => {
      const file = join(dir, `${name}.fds`);
      for (let i = 0; i < 100 && !existsSync(file); i++) await sleep(30);
      await sleep(50);
      return readFileSync(file, 'utf8');
    };
    for (const name of ['microsoft-edge', 'xdg-open']) {
      const fds = await listing(name);
      const held = fds.split('\n').filter((l) => l.includes(' -> ')).map((l) => l.replace(/^.* (\d+ -> .*)$/, '$1'));
      assert.ok(held.length >= 3, fds);
      for (const h of held) {
        assert.match(h, /^(\d+) -> (\/dev\/null|.*\.fds|.*\/bin\/(microsoft-edge|xdg-open))$/, `${name} holds ${h}`);
      }
    }
  } finally {
    await app.stop();
    app.cleanup();
  }
});
