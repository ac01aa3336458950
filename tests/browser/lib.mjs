// Shared by the browser tests: the real program with scratch folders, and a
// headless chromium that stays off the network.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, chmodSync, rmSync, existsSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
export const root = resolve(here, '..', '..');
export const exe = process.env.KAVRILON_EXE || join(root, 'build', 'kavrilon');
// The same server on a free port, so that test runs never collide on 47825.
export const testServer = join(root, 'build', 'tests', 'kavrilon_test_server');
export const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';
export const fixedOrigin = 'http://127.0.0.1:47825';

// The maker's web address the program was built with (empty: none), and the
// credit line that every sheet then carries.
const cache = join(root, 'build', 'CMakeCache.txt');
export const makerUrl = existsSync(cache)
  ? (/^KAVRILON_MAKER_URL:STRING=(.*)$/m.exec(readFileSync(cache, 'utf8'))?.[1] ?? '') : '';
export const CREDIT = 'הסודוקו נוצר בחינם בתוכנה של "Pelmorin"' + (makerUrl ? ' · ' + makerUrl : '');

const isRoot = typeof process.getuid === 'function' && process.getuid() === 0;
export const chromiumArgs = [
  ...(isRoot ? ['--no-sandbox'] : []),
  '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--no-first-run', '--disable-gpu', '--disable-dev-shm-usage',
];

export async function launch() {
  return chromium.launch({ executablePath: chromiumPath, args: chromiumArgs, headless: true });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Starts the program's server with its own HOME and XDG folders: by default the
// test server on a free port; with { real: true } build/kavrilon itself on the
// port it prefers, 47825 (it also opens its window). The program finds its
// browser engine on PATH: a wrapper placed first records window starts (--app=)
// instead of opening a window, and hands every other start (PDF printing) to the
// real chromium. Pass { pdfEngine: false } for an engine that never writes a PDF.
// With { mounts: 'shell commands' } the program runs in a mount namespace of
// its own, after those commands (root only): a folder made read-only or full
// for it alone, which nothing else on the machine sees. Its folders exist by
// then; the commands find them in $HOME, $XDG_CONFIG_HOME and $XDG_CACHE_HOME.
export async function startApp(opts = {}) {
  const dir = opts.dir || mkdtempSync(join(tmpdir(), 'kavrilon-ui-'));
  const bin = join(dir, 'bin');
  mkdirSync(bin, { recursive: true });
  mkdirSync(join(dir, 'home', 'Documents'), { recursive: true });
  const windows = join(dir, 'windows.log');
  const real = opts.pdfEngine === false ? 'exit 0' : `exec ${chromiumPath} "$@"`;
  // { childScript: 'shell commands' }: run first by the window's browser and
  // the URL handler, to look at what the program handed them.
  const first = opts.childScript ? opts.childScript + '\n' : '';
  writeFileSync(join(bin, 'microsoft-edge'),
    `#!/bin/sh\n${first}case "$1" in --app=*) printf '%s\\n' "$*" >> '${windows}'; exit 0;; esac\n${real}\n`);
  chmodSync(join(bin, 'microsoft-edge'), 0o755);
  writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\n${first}printf '%s\\n' "$1" >> '${join(dir, 'opened.log')}'\n`);
  chmodSync(join(bin, 'xdg-open'), 0o755);
  const env = {
    ...process.env,
    PATH: `${bin}:${process.env.PATH}`,
    HOME: join(dir, 'home'),
    XDG_CONFIG_HOME: join(dir, 'config'),
    XDG_CACHE_HOME: join(dir, 'cache'),
  };
  const run = (cmd, args, how) => {
    if (!opts.mounts) return spawn(cmd, args, how);
    for (const d of ['config/Sudoku', 'cache/Sudoku', 'home/Documents/סודוקו']) mkdirSync(join(dir, d), { recursive: true });
    return spawn('unshare', ['--mount', '--propagation', 'private', 'sh', '-ec', `${opts.mounts}\nexec "$@"`, 'sh', cmd, ...args], how);
  };
  let child, origin, token, secret, base;
  const record = join(dir, 'cache', 'Sudoku', 'instance.json');
  if (opts.real) {
    // The program records its address for its user alone; the test is that
    // user, so it reads the record from its own data folder and opens the
    // page the way the window does, with the launch secret.
    child = run(exe, [], { env, stdio: 'ignore' });
    let html = '';
    for (let i = 0; i < 200 && child.exitCode === null && !html; i++) {
      try {
        const rec = JSON.parse(readFileSync(record, 'utf8'));
        if (rec.pid === child.pid) {
          origin = `http://127.0.0.1:${rec.port}`;
          secret = rec.secret;
          base = rec.base;
          const r = await fetch(`${origin}${base}/?s=${secret}`);
          if (r.status === 200) html = await r.text();
        }
      } catch { /* not recorded or not listening yet */ }
      if (!html) await sleep(25);
    }
    token = /<meta name="token" content="([0-9a-f]{48})">/.exec(html)?.[1];
  } else {
    // { idleLimit: ms }: the program ends by itself that soon after its last
    // window, as it does 45 s after it.
    const args = opts.idleLimit ? ['0', String(opts.idleLimit)] : ['0'];
    child = run(testServer, args, { env, stdio: ['ignore', 'pipe', 'ignore'] });
    const line = await new Promise((res) => {
      let buf = '';
      child.stdout.on('data', (d) => { buf += d; if (buf.includes('\n')) res(buf); });
      child.on('exit', () => res(buf));
    });
    const [port, tok, sec, bas] = line.trim().split(' ');
    origin = `http://127.0.0.1:${port}`;
    token = tok;
    secret = sec;
    base = bas;
  }
  let exited = child.exitCode !== null;
  child.on('exit', () => { exited = true; });
  if (!token || !/^[0-9a-f]{48}$/.test(token)) { child.kill('SIGKILL'); throw new Error('the program did not start'); }
  const m = [null, token];
  // The pages and the API stand under the run's base.
  const site = origin + base;
  const app = {
    dir, child, token: m[1], origin, base, site, secret, env, record,
    // The window's first address: the page with the token, and the cookie.
    launchUrl: `${site}/?s=${secret}`,
    windowFile: join(dir, 'cache', 'Sudoku', 'window.html'),
    documents: join(dir, 'home', 'Documents', 'סודוקו'),
    settingsFile: join(dir, 'config', 'Sudoku', 'settings.json'),
    windowsLog: windows,
    async post(path, body) {
      const send = () => fetch(site + path, {
        method: 'POST', headers: { 'X-Token': m[1], 'Content-Type': 'application/json' },
        body: body === undefined ? '' : typeof body === 'string' ? body : JSON.stringify(body),
      });
      // A test that blocks node (spawnSync of a PDF tool) can keep fetch from
      // seeing that the server let an idle kept-alive connection go; fetch then
      // writes to that closed socket. The server never saw the request, so it is
      // sent once more on a new connection, as browsers do.
      const r = await send().catch((e) => {
        if (!['UND_ERR_SOCKET', 'ECONNRESET', 'EPIPE'].includes(e?.cause?.code)) throw e;
        return send();
      });
      const text = await r.text();
      let json;
      try { json = JSON.parse(text); } catch { json = undefined; }
      return { status: r.status, text, json };
    },
    async stop() {
      if (!exited) {
        const gone = new Promise((r) => child.once('exit', r));
        child.kill('SIGKILL');
        await gone;
      }
    },
    // A new run of the program on the same folders (settings survive).
    async restart() {
      await app.stop();
      return startApp({ ...opts, dir });
    },
    // The program's PDF engine may still be ending, and writing into its
    // profile, a moment after the program: a folder that filled again while
    // it was being removed is removed once more.
    cleanup() {
      for (let i = 0; ; i++) {
        try {
          rmSync(dir, { recursive: true, force: true });
          return;
        } catch (e) {
          if (e.code !== 'ENOTEMPTY' || i === 20) throw e;
          Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 100);
        }
      }
    },
    settings() { return existsSync(app.settingsFile) ? readFileSync(app.settingsFile, 'utf8') : null; },
  };
  return app;
}
