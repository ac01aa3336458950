// The print page in a real chromium: sheets, sizes in millimetres, labels,
// printing on request, the zoom inside a frame, and the PDF it prints to.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, launch, root, chromiumArgs, CREDIT } from './lib.mjs';
import { GLYPHS, puzzle as anyPuzzle, codeOf } from './booklets.mjs';

const out = join(root, 'tests', 'browser', 'out');
const MM = 96 / 25.4;  // CSS pixels per millimetre

// A complete grid (rows of a Latin square shifted by box) and every other cell given.
function puzzle(size, seed, level = 'easy') {
  const br = size === 6 ? 2 : 3;
  const solution = [], grid = [];
  for (let r = 0; r < size; r++) {
    for (let c = 0; c < size; c++) {
      const d = ((r % br) * 3 + Math.floor(r / br) + c) % size + 1;
      solution.push(d);
      grid.push((r * size + c) % 2 ? 0 : d);
    }
  }
  return { size, level, grid, solution, seed, clues: grid.filter(Boolean).length, code: codeOf(size, seed) };
}

function booklet(count, perPage, { title = 'חוברת הקיץ', solutions = true, size = 9, seed = 1200045 } = {}) {
  const levels = ['easy', 'medium', 'hard', 'expert'];
  const puzzles = [];
  for (let i = 0; i < count; i++) puzzles.push(puzzle(size, seed + i, levels[i % 4]));
  return { title, perPage, solutions, puzzles };
}

let app, browser;
before(async () => {
  mkdirSync(out, { recursive: true });
  app = await startApp();
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await app?.stop();
  app?.cleanup();
});

// Stores the booklet and opens the print page (without "auto=1" unless asked).
async function open(b, { query = '', initScript, viewport } = {}) {
  const r = await app.post('/api/print', b);
  assert.equal(r.status, 200, r.text);
  const page = await browser.newPage(viewport ? { viewport } : {});
  if (initScript) await page.addInitScript(initScript);
  await page.goto(`${app.site}/print?k=${app.token}${query}`);
  return page;
}

// What a person checks on the sheets, measured in millimetres.
function readSheets(page) {
  return page.evaluate((MM) => {
    const mm = (px) => px / MM;
    const fontMm = (e) => parseFloat(getComputedStyle(e).fontSize) / MM;
    return [...document.querySelectorAll('body > .sheet')].map((s) => {
      const r = s.getBoundingClientRect();
      const foot = s.querySelector('.foot').getBoundingClientRect();
      return {
        width: mm(r.width), height: mm(r.height),
        footInside: foot.bottom <= r.bottom + 0.5 && foot.top >= r.top,
        heading: s.querySelector('.head h1').textContent,
        logo: s.querySelector('.head img').getAttribute('src').slice(0, 23),
        logoAlt: s.querySelector('.head img').getAttribute('alt'),
        emblem: s.querySelector('.foot img').getAttribute('src').slice(0, 22),
        credit: s.querySelector('.foot').textContent,
        pageClass: s.querySelector('.page').className,
        items: [...s.querySelectorAll('.item')].map((it) => {
          const b = it.querySelector('.sb');
          const label = it.querySelector('.label');
          return {
            name: label.firstChild.textContent,
            pill: label.querySelector('.pill').textContent,
            seed: label.querySelector('.seed')?.textContent ?? null,
            labelFont: fontMm(label),
            board: mm(b.getBoundingClientRect().width),
            boardHeight: mm(b.getBoundingClientRect().height),
            digits: fontMm(b),
            sol: b.querySelectorAll('.sol').length,
            cls: b.getAttribute('class'),
          };
        }),
      };
    });
  }, MM);
}

const near = (got, want, what, tol = 0.2) =>
  assert.ok(Math.abs(got - want) <= tol, `${what}: ${got.toFixed(3)} mm, want ${want} mm`);

test('seven puzzles at two per page with solutions: four puzzle sheets, two solution sheets', async () => {
  const page = await open(booklet(7, 2));
  const sheets = await readSheets(page);
  assert.deepEqual(sheets.map((s) => s.items.length), [2, 2, 2, 1, 6, 1]);
  assert.deepEqual(sheets.map((s) => s.pageClass), ['page p2', 'page p2', 'page p2', 'page p2', 'page p6', 'page p6']);
  assert.deepEqual(sheets.map((s) => s.heading), ['חוברת הקיץ', 'חוברת הקיץ', 'חוברת הקיץ', 'חוברת הקיץ', 'פתרונות', 'פתרונות']);
  const items = sheets.flatMap((s) => s.items);
  assert.deepEqual(items.map((i) => i.name), [1, 2, 3, 4, 5, 6, 7, 1, 2, 3, 4, 5, 6, 7].map((n) => 'סודוקו ' + n));
  assert.deepEqual(items.slice(0, 4).map((i) => i.pill), ['קל', 'בינוני', 'קשה', 'מומחה']);
  // Two boards of 118 mm with their labels leave no paper between the first
  // board and the second label on the sheet: the boards give up a little.
  // One size for the whole series: the last sheet, with one board and room
  // to spare, keeps the size of the full ones.
  for (const i of items.slice(0, 7)) {
    assert.ok(i.board >= 116 && i.board < 118, `puzzle board: ${i.board} mm`);
    near(i.board, items[0].board, 'every puzzle board of the series', 0.01);
    near(i.boardHeight, i.board, 'puzzle board height', 0.01);
    near(i.digits, i.board / 9 * 0.58, 'puzzle digits', 0.01);
    near(i.labelFont, 5.364, 'label', 0.01);
    assert.equal(i.sol, 0);
    assert.match(i.seed, /^\d{4}(-\d{1,4})+$/);
  }
  for (const i of items.slice(7)) {
    near(i.board, 76, 'solution board');
    near(i.digits, 4.222, 'solution digits', 0.01);
    near(i.labelFont, 3.455, 'label', 0.01);
    assert.equal(i.seed, null, 'solution sheets carry no code');
    assert.ok(i.sol > 0, 'empty cells show the solution');
  }
  for (const s of sheets) {
    near(s.width, 188, 'sheet width');
    near(s.height, 277, 'sheet height');
    assert.ok(s.footInside, 'the footer stays on the sheet');
    assert.equal(s.logo, 'data:image/webp;base64,');
    assert.equal(s.logoAlt, '');
    assert.equal(s.emblem, 'data:image/png;base64,');
    assert.equal(s.credit, CREDIT);
  }
  assert.equal(await page.title(), 'חוברת הקיץ');
  await page.screenshot({ path: join(out, 'print-2-per-page.png'), fullPage: true });
  await page.close();
});

test('four puzzles at four per page: one puzzle sheet of 86 mm boards, one solution sheet of 52 mm', async () => {
  const page = await open(booklet(4, 4));
  const sheets = await readSheets(page);
  assert.deepEqual(sheets.map((s) => s.items.length), [4, 4]);
  assert.deepEqual(sheets.map((s) => s.pageClass), ['page p4', 'page p12']);
  for (const i of sheets[0].items) {
    near(i.board, 86, 'puzzle board');
    near(i.digits, 5.542, 'puzzle digits', 0.01);
    near(i.labelFont, 3.909, 'label', 0.01);
  }
  for (const i of sheets[1].items) {
    near(i.board, 52, 'solution board');
    near(i.digits, 2.889, 'solution digits', 0.01);
    near(i.labelFont, 3.2, 'label has a floor', 0.01);
  }
  await page.screenshot({ path: join(out, 'print-4-per-page.png'), fullPage: true });
  await page.close();
});

test('one 6x6 puzzle at one per page is 156.4 mm wide and says so in its pill', async () => {
  const b = booklet(1, 1, { size: 6 });
  b.puzzles[0].level = 'expert';  // accepted on 6x6: the level is not checked against the size
  const page = await open(b);
  const sheets = await readSheets(page);
  assert.equal(sheets.length, 2);
  const [p] = sheets[0].items, [s] = sheets[1].items;
  assert.equal(sheets[0].pageClass, 'page p1');
  assert.equal(sheets[1].pageClass, 'page p4');
  near(p.board, 156.4, 'board');
  near(p.digits, 15.119, 'digits', 0.01);
  near(p.labelFont, 7.727, 'label', 0.01);
  near(s.board, 79.12, 'solution board');
  near(s.digits, 6.593, 'solution digits', 0.01);
  assert.equal(p.pill, 'מומחה · 6×6');
  assert.equal(p.cls, 'sb sb--6');
  await page.screenshot({ path: join(out, 'print-1-per-page-6x6.png'), fullPage: true });
  await page.close();
});

test('six per page: two columns of three, 76 mm boards, solutions twelve to a sheet', async () => {
  const page = await open(booklet(7, 6, { solutions: false }));
  const sheets = await readSheets(page);
  assert.deepEqual(sheets.map((s) => s.items.length), [6, 1]);
  assert.deepEqual(sheets.map((s) => s.pageClass), ['page p6', 'page p6']);
  for (const i of sheets.flatMap((s) => s.items)) near(i.board, 76, 'board');
  for (const s of sheets) assert.ok(s.footInside);
  await page.close();
});

test('each board prints its own code, left to right in the right-to-left label; a puzzle typed in prints none', async () => {
  const b = booklet(4, 4, { solutions: false });
  b.puzzles[0].code = '9024-8210-9371-40';
  b.puzzles[1].code = '6531-0482-1093-7140-12';
  delete b.puzzles[2].code;
  b.puzzles[3].seed = 0;
  delete b.puzzles[3].code;
  const page = await open(b);
  const [sheet] = await readSheets(page);
  assert.deepEqual(sheet.items.map((i) => i.seed), ['9024-8210-9371-40', '6531-0482-1093-7140-12', null, null]);
  // The first group stands leftmost, as on the card and in the typing dialog.
  const order = await page.evaluate(() => {
    const t = document.querySelector('.label .seed').firstChild;
    const at = (k) => { const r = document.createRange(); r.setStart(t, k); r.setEnd(t, k + 1); return r.getBoundingClientRect().left; };
    return [at(0), at(t.length - 1)];
  });
  assert.ok(order[0] < order[1], `first digit at ${order[0]}, last at ${order[1]}`);
  await page.close();
});

test('an empty title reads "סודוקו" on puzzle sheets and in the window, "פתרונות" on solutions', async () => {
  const page = await open(booklet(3, 2, { title: '' }));
  const sheets = await readSheets(page);
  assert.deepEqual(sheets.map((s) => s.heading), ['סודוקו', 'סודוקו', 'פתרונות']);
  assert.equal(await page.title(), 'סודוקו');
  await page.close();
});

test('a title holding a closing script tag and placeholders is shown as typed', async () => {
  const title = '</script><b>x</b> __LOGO__ __PUZZLE__ & "q"';
  const page = await open(booklet(2, 2, { title }));
  const sheets = await readSheets(page);
  assert.deepEqual(sheets.map((s) => s.heading), [title, 'פתרונות']);
  assert.equal(await page.title(), title);
  assert.equal(await page.locator('b').count(), 0, 'the title is text, not markup');
  await page.close();
});

// Records calls of the print function instead of opening a dialog.
const recordPrint = () => {
  window.__printed = [];
  window.print = () => { window.__printed.push(performance.now()); };
};

test('without auto=1 nothing prints', async () => {
  for (const query of ['', '&auto=0', '&auto=', '&xauto=1', '&k2=auto%3D1']) {
    const page = await open(booklet(1, 1), { query, initScript: recordPrint });
    await page.waitForTimeout(900);
    assert.deepEqual(await page.evaluate(() => window.__printed), [], query);
    await page.close();
  }
});

test('with auto=1 the page prints after 300 ms and closes itself after printing', async () => {
  for (const query of ['&auto=1', '&x=2&auto=1']) {
    await app.post('/api/print', booklet(1, 1));
    // Opened by a script, as the main page opens it, so that it may close itself.
    const ctx = await browser.newContext();
    await ctx.addInitScript(recordPrint);  // reaches the popup too
    const opener = await ctx.newPage();
    await opener.goto(`${app.site}/opener-host`);
    const [page] = await Promise.all([
      opener.waitForEvent('popup'),
      opener.evaluate((u) => { window.open(u, '_blank'); }, `print?k=${app.token}${query}`),
    ]);
    await page.waitForFunction(() => window.__printed.length > 0);
    const [at] = await page.evaluate(() => window.__printed);
    assert.ok(at >= 300, `printed at ${at} ms`);
    assert.equal(page.isClosed(), false, 'the window stays until printing ends');
    const closed = page.waitForEvent('close');
    await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
    await closed;
    await ctx.close();
  }
});

test('inside a frame the sheets are zoomed to the frame width, outside they are not', async () => {
  await app.post('/api/print', booklet(2, 2));
  const page = await browser.newPage({ viewport: { width: 1200, height: 900 } });
  // A page of the same origin (framing is allowed to it only) holding the frame.
  await page.goto(`${app.site}/frame-host`);
  await page.evaluate((src) => new Promise((done) => {
    document.body.textContent = '';
    const f = document.createElement('iframe');
    f.style.cssText = 'width:500px;height:400px;border:0';
    f.onload = done;
    f.src = src;
    document.body.append(f);
  }), `print?k=${app.token}`);
  const frame = page.frames().find((f) => f.url().includes('/print?'));
  const zoom = () => frame.evaluate(() => document.documentElement.style.zoom);
  assert.ok(Math.abs(Number(await zoom()) - 492 / 760) < 1e-6, await zoom());
  await page.evaluate(() => { document.querySelector('iframe').style.width = '768px'; });
  await frame.waitForFunction(() => document.documentElement.style.zoom === '');
  await page.evaluate(() => { document.querySelector('iframe').style.width = '600px'; });
  await frame.waitForFunction(() => document.documentElement.style.zoom !== '');
  assert.ok(Math.abs(Number(await zoom()) - 592 / 760) < 1e-6, await zoom());
  await page.screenshot({ path: join(out, 'print-in-frame.png') });
  await page.close();

  const top = await open(booklet(1, 1), { viewport: { width: 500, height: 800 } });
  assert.equal(await top.evaluate(() => document.documentElement.style.zoom), '');
  await top.close();
});

test('the page names David for headings and Arial for digits, and these faces exist', async () => {
  const page = await open(booklet(1, 1));
  const fonts = await page.evaluate(() => ({
    heading: getComputedStyle(document.querySelector('.head h1')).fontFamily,
    cell: getComputedStyle(document.querySelector('.sc')).fontFamily,
    body: getComputedStyle(document.body).fontFamily,
    direction: getComputedStyle(document.body).direction,
  }));
  assert.match(fonts.heading, /^David, "Frank Ruhl Libre", "Times New Roman", serif$/);
  assert.match(fonts.cell, /^Arial, sans-serif$/);
  assert.match(fonts.body, /^Arial, "Segoe UI", sans-serif$/);
  assert.equal(fonts.direction, 'rtl');
  await page.close();
  // The faces that stand in for David and Arial on this system.
  for (const [family, want] of [['David', /David/], ['Arial', /Liberation Sans|Arial/]]) {
    const m = spawnSync('fc-match', [family], { encoding: 'utf8' });
    assert.match(m.stdout, want, `${family} -> ${m.stdout}`);
  }
});

test('printed to PDF every sheet is one A4 page', async () => {
  const cases = [[booklet(7, 2), 6], [booklet(4, 4), 2], [booklet(1, 1, { size: 6 }), 2],
                 [booklet(13, 6), 5], [booklet(60, 1, { solutions: false }), 60]];
  for (const [b, sheets] of cases) {
    const page = await open(b);
    const file = join(out, `print-${b.puzzles.length}-at-${b.perPage}.pdf`);
    writeFileSync(file, await page.pdf({ preferCSSPageSize: true }));
    await page.close();
    const info = spawnSync('pdfinfo', [file], { encoding: 'utf8' }).stdout;
    assert.match(info, new RegExp(`^Pages:\\s+${sheets}$`, 'm'), info);
    assert.match(info, /^Page size:\s+59[45](\.\d+)? x 841\.\d+ pts \(A4\)$/m, info);
  }
  // The first case as pictures, to look at.
  spawnSync('pdftoppm', ['-r', '60', '-png', join(out, 'print-7-at-2.pdf'), join(out, 'print-7-at-2')]);
});

test('chromium prints the page to PDF from the command line alone', async () => {
  await app.post('/api/print', booklet(7, 2));
  const file = join(out, 'print-cli.pdf');
  const args = ['--headless=new', '--no-pdf-header-footer', `--print-to-pdf=${file}`,
                `--user-data-dir=${join(app.dir, 'cli-profile')}`,
                ...chromiumArgs, `${app.site}/print?k=${app.token}`];
  const run = spawnSync('/usr/bin/chromium', args, { encoding: 'utf8', timeout: 90000 });
  assert.equal(run.status, 0, run.stderr);
  const info = spawnSync('pdfinfo', [file], { encoding: 'utf8' }).stdout;
  assert.match(info, /^Pages:\s+6$/m, info);
});

test('the board module draws boards with the box classes, digits and labels the pages style', async () => {
  // The print page, which carries the server's catalogue; the module is
  // imported again by the test, by the same relative path the page uses.
  const page = await open(booklet(1, 1));
  const before = await page.evaluate(() => Object.getOwnPropertyNames(window));
  await page.evaluate(async () => { window.SB = await import('./shared/board.js'); window.CAT = await import('./shared/catalogue.js'); });
  const added = await page.evaluate((b) => Object.getOwnPropertyNames(window).filter((k) => !b.includes(k)), before);
  assert.deepEqual(added, ['SB', 'CAT'], 'the modules add nothing to the page of their own');

  const r = await page.evaluate(({ p9, p6, p4 }) => {
    const cells = (b) => [...b.children];
    const idx = (b, cls) => cells(b).filter((c) => c.classList.contains(cls)).map((c) => +c.dataset.i);
    const b9 = SB.board(p9), b6 = SB.board(p6, { solution: true, cls: 'mini' });
    const named = SB.board(p9, { label: 'סודוקו 3, קשה' }).getAttribute('aria-label');
    return {
      names: Object.fromEntries(['easy', 'medium', 'hard', 'expert'].map((id) => [id, CAT.levelName(id)])),
      glyphs: Object.fromEntries(['digits', 'letters', 'shapes'].map((id) => [id, CAT.symbolSet(id)])),
      shapes: [SB.shape(6), SB.shape(9), SB.shape(7), SB.shape('6'), SB.shape(), SB.shape(4), SB.shape('4')],
      // Symbols change what a cell shows, not the grid: letters on a 9x9
      // solution board, shapes on a 4x4 board with its boxes of 2 by 2.
      letters9: cells(SB.board(p9, { solution: true, symbols: 'letters' })).map((c) => c.textContent).join(''),
      lettersCls: SB.board(p9, { symbols: 'letters' }).className,
      shapes4: cells(SB.board(p4, { symbols: 'shapes' })).map((c) => c.textContent || '-').join(''),
      box4: cells(SB.board(p4)).map((c) => (c.classList.contains('bl') ? 'l' : '') + (c.classList.contains('bt') ? 't' : '') || '-'),
      unknown: cells(SB.board(p6, { symbols: 'emoji' })).map((c) => c.textContent || '-').join(''),
      detached: b9.parentNode === null,
      class9: b9.className, class6: b6.className, classEmpty: SB.board(p9, { cls: '' }).className,
      role: b9.getAttribute('role'), named, label9: b9.getAttribute('aria-label'), label6: b6.getAttribute('aria-label'),
      count9: b9.children.length, count6: b6.children.length,
      bl9: [...new Set(idx(b9, 'bl').map((i) => i % 9))], bt9: [...new Set(idx(b9, 'bt').map((i) => Math.floor(i / 9)))],
      bl6: [...new Set(idx(b6, 'bl').map((i) => i % 6))], bt6: [...new Set(idx(b6, 'bt').map((i) => Math.floor(i / 6)))],
      cell0: b9.children[0].className, cell30: b9.children[30].className,
      dataI: cells(b9).every((c, i) => c.getAttribute('data-i') === String(i)),
      empty9: cells(b9).filter((c) => !c.classList.contains('given')).every((c) => c.textContent === '' && c.className.indexOf('sol') < 0),
      given9: cells(b9).filter((c) => c.classList.contains('given')).map((c) => c.textContent).join(''),
      sol6: cells(b6).map((c) => c.textContent).join(''),
      solCls6: cells(b6).map((c) => (c.classList.contains('given') ? 'g' : c.classList.contains('sol') ? 's' : '-')).join(''),
      // The printed picture of a board: each glyph, by where it stands, in
      // the cell board() gives it (column 0 at the right), givens and
      // solution apart; the lines inside, one path of the cells' 4+3 and one
      // of the boxes' 1+2, and the frame.
      ...(() => {
        const pic = SB.svgBoard(p6, { solution: true, symbols: 'letters', side: 60, glyph: 6, lines: { edge: 0.7, line: 0.2, box: 0.6 } });
        document.body.append(pic);
        const n = 6, cell = pic.width.baseVal.value / n, at = new Array(n * n).fill('-');
        for (const t of pic.querySelectorAll('text')) {
          for (let k = 0; k < t.getNumberOfChars(); k++) {
            const e = t.getExtentOfChar(k), r = Math.floor((e.y + e.height / 2) / cell);
            at[r * n + (n - 1 - Math.floor((e.x + e.width / 2) / cell))] = (t.classList.contains('given') ? 'g' : 's') + t.textContent[k];
          }
        }
        const out = { svgCls: pic.getAttribute('class'), svgCells: at.join(' '), svgLines: [...pic.querySelectorAll('path.ln, path.bx')].map((e) => e.getAttribute('class') + ' ' + (e.getAttribute('d').split('M').length - 1)).join(', '),
          svgLabel: pic.getAttribute('aria-label') };
        pic.remove();
        return out;
      })(),
      // Shapes stand larger than digits and their givens are not bold, in
      // the printed picture as on a card: the catalogue's look of the set.
      shapesLook: (() => {
        const pic = SB.svgBoard(p4, { symbols: 'shapes', side: 40, glyph: 5, lines: { edge: 0.7, line: 0.2, box: 0.6 } });
        const card = SB.board(p4, { symbols: 'shapes' });
        document.body.append(pic, card);
        const size = (e) => parseFloat(getComputedStyle(e).fontSize);
        const t = pic.querySelector('text.given'), c = card.querySelector('.sc.given');
        const out = [size(t) / size(pic), size(c) / size(card), getComputedStyle(t).fontWeight, getComputedStyle(c).fontWeight];
        pic.remove();
        card.remove();
        return out.map((v) => (typeof v === 'number' ? Math.round(v * 100) / 100 : v));
      })(),
    };
  }, { p9: puzzle(9, 1), p6: puzzle(6, 2), p4: puzzle(4, 3) });
  assert.deepEqual(r.shapesLook, [1.35, 1.35, '400', '400']);

  assert.deepEqual(r.names, { easy: 'קל', medium: 'בינוני', hard: 'קשה', expert: 'מומחה' });
  assert.deepEqual(r.glyphs, GLYPHS);
  assert.deepEqual(r.shapes, [{ n: 6, br: 2, bc: 3 }, { n: 9, br: 3, bc: 3 }, { n: 9, br: 3, bc: 3 },
                              { n: 9, br: 3, bc: 3 }, { n: 9, br: 3, bc: 3 }, { n: 4, br: 2, bc: 2 }, { n: 9, br: 3, bc: 3 }]);
  assert.equal(r.detached, true);
  assert.equal(r.class9, 'sb sb--9');
  assert.equal(r.class6, 'sb sb--6 mini');
  assert.equal(r.classEmpty, 'sb sb--9');
  assert.equal(r.role, 'img');
  assert.equal(r.label9, 'סודוקו 9 על 9');
  assert.equal(r.label6, 'סודוקו 6 על 6');
  assert.equal(r.named, 'סודוקו 3, קשה');
  assert.equal(r.count9, 81);
  assert.equal(r.count6, 36);
  assert.deepEqual(r.bl9.sort(), [3, 6]);
  assert.deepEqual(r.bt9.sort(), [3, 6]);
  assert.deepEqual(r.bl6.sort(), [3]);
  assert.deepEqual(r.bt6.sort(), [2, 4]);
  assert.equal(r.cell0, 'sc given');
  assert.equal(r.cell30, 'sc bl bt given');  // row 3, column 3 opens a box both ways
  assert.ok(r.dataI);
  assert.ok(r.empty9, 'without opt empty cells stay empty');
  const p9 = puzzle(9, 1), p6 = puzzle(6, 2);
  assert.equal(r.given9, p9.grid.filter(Boolean).join(''));
  assert.equal(r.sol6, p6.solution.join(''));
  assert.equal(r.svgCls, 'sb sb--6 sy-letters');
  assert.equal(r.svgLabel, 'סודוקו 6 על 6');
  assert.equal(r.svgLines, 'ln 7, bx 3');
  assert.equal(r.svgCells, p6.grid.map((d, i) => (d ? 'g' : 's') + GLYPHS.letters[p6.solution[i] - 1]).join(' '));
  assert.equal(r.solCls6, p6.grid.map((d) => (d ? 'g' : 's')).join(''));
  const p4 = puzzle(4, 3);
  assert.equal(r.letters9, p9.solution.map((d) => GLYPHS.letters[d - 1]).join(''));
  assert.equal(r.lettersCls, 'sb sb--9 sy-letters');
  assert.equal(r.shapes4, p4.grid.map((d) => (d ? GLYPHS.shapes[d - 1] : '-')).join(''));
  assert.deepEqual(r.box4, ['-', '-', 'l', '-', '-', '-', 'l', '-', 't', 't', 'lt', 't', '-', '-', 'l', '-']);
  assert.equal(r.unknown, p6.grid.map((d) => d || '-').join(''), 'an unknown set shows the digits');
  await page.close();
});

test('each printed glyph stands in the middle of what its cell leaves inside the lines', async () => {
  const page = await open(booklet(1, 1));
  await page.evaluate(async () => { window.SB = await import('./shared/board.js'); });
  const cases = [];
  for (const [size, symbols] of [[9, 'digits'], [9, 'letters'], [6, 'letters'], [6, 'shapes'], [4, 'shapes'], [4, 'digits']]) {
    for (const side of [52, 170]) cases.push({ p: anyPuzzle(size, 5), symbols, side });
  }
  const found = await page.evaluate(({ cases, GLYPHS }) => cases.map(({ p, symbols, side }) => {
    const n = p.size;
    const pic = SB.svgBoard(p, { solution: true, symbols, side, glyph: (side / n) * 0.5, lines: { edge: 0.7, line: 0.2, box: 0.6 } });
    document.body.append(pic);
    // Where the picture's own strokes leave room: the frame's inner sides and
    // both sides of every line, from the left and from the top, in pairs.
    const xs = [], ys = [];
    const frame = pic.querySelector('rect'), fw = +frame.getAttribute('stroke-width') / 2;
    const f0 = +frame.getAttribute('x'), f1 = f0 + +frame.getAttribute('width');
    xs.push(f0 + fw, f1 - fw);
    ys.push(f0 + fw, f1 - fw);
    for (const path of pic.querySelectorAll('path')) {
      const half = +path.getAttribute('stroke-width') / 2;
      for (const m of path.getAttribute('d').matchAll(/M([\d.]+) ([\d.]+)([VH])/g)) {
        if (m[3] === 'V') xs.push(+m[1] - half, +m[1] + half);
        else ys.push(+m[2] - half, +m[2] + half);
      }
    }
    const room = (v) => {
      v.sort((a, b) => a - b);
      const out = [];
      for (let k = 0; k < v.length; k += 2) out.push([v[k], v[k + 1]]);
      return out;
    };
    const cols = room(xs), rows = room(ys);
    const seen = new Array(n * n).fill('-');
    let worst = 0;
    for (const t of pic.querySelectorAll('text')) {
      for (let k = 0; k < t.getNumberOfChars(); k++) {
        const e = t.getExtentOfChar(k), x = e.x + e.width / 2, y = e.y + e.height / 2;
        const col = cols.findIndex(([a, b]) => a <= x && x <= b), row = rows.findIndex(([a, b]) => a <= y && y <= b);
        if (col < 0 || row < 0) continue;
        worst = Math.max(worst, Math.abs(x - (cols[col][0] + cols[col][1]) / 2));
        seen[row * n + (n - 1 - col)] = t.textContent[k];
      }
    }
    pic.remove();
    const set = symbols === 'digits' ? GLYPHS.digits : GLYPHS[symbols];
    return { name: `${n}x${n} ${symbols} at ${side} mm`, rooms: cols.length + 'x' + rows.length, worst,
             cells: seen.join(''), want: p.solution.map((d) => set[d - 1]).join('') };
  }), { cases, GLYPHS });
  for (const f of found) {
    assert.equal(f.rooms, `${Math.sqrt(f.want.length)}x${Math.sqrt(f.want.length)}`, f.name);
    assert.equal(f.cells, f.want, f.name);
    assert.ok(f.worst < 0.05 * MM, `${f.name}: a glyph ${(f.worst / MM).toFixed(3)} mm off the middle of its cell`);
  }
  await page.close();
});

test('a print page loaded in a hidden frame shows its glyphs in their cells once shown', async () => {
  const page = await open(booklet(1, 1));
  const cells = await page.evaluate(async (url) => {
    const f = document.createElement('iframe');
    f.style.cssText = 'display: none; width: 900px; height: 900px';
    const loaded = new Promise((r) => { f.onload = r; });
    f.src = url;
    document.body.append(f);
    await loaded;
    f.style.display = 'block';
    const pic = f.contentDocument.querySelector('svg.sb'), n = 9, cell = pic.width.baseVal.value / n;
    const at = new Array(n * n).fill('-');
    for (const t of pic.querySelectorAll('text')) {
      for (let k = 0; k < t.getNumberOfChars(); k++) {
        const e = t.getExtentOfChar(k);
        at[Math.floor((e.y + e.height / 2) / cell) * n + (n - 1 - Math.floor((e.x + e.width / 2) / cell))] = t.textContent[k];
      }
    }
    return at.join('');
  }, `print?k=${app.token}`);
  assert.equal(cells, puzzle(9, 1200045).grid.map((d) => d || '-').join(''));
  await page.close();
});
