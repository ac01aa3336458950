// Printed sheets never overlap: at every layout, both sizes, puzzle and
// solution sheets and the longest titles, heading, labels, boards and footer
// stay on the sheet, apart, with paper between every board and any text. The
// boxes are measured in print media at the printable width, and the worst
// cases again in the PDF that the program's own route saves.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, launch, root } from './lib.mjs';
import { booklet, matrix, sheetCount, LONG_TITLE, WIDE_TITLE, SOLUTION_LAYOUT } from './booklets.mjs';
import { words, readPage, PT_PER_MM } from './pdf-words.mjs';

const out = join(root, 'tests', 'browser', 'out');
const SIDE = { 1: 170, 2: 118, 4: 86, 6: 76, 12: 52 };
const CLEARANCE = 1.5;  // mm of paper between a board and any text
const SCALE = { 9: 1, 6: 0.92, 4: 0.8 };  // a board's side to the layout's, by board size
const PRINT_WIDTH = 710;  // CSS pixels: 188 mm (A4 less the side margins), rounded down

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

// Every sheet's parts as boxes in millimetres, read in print media.
function measure() {
  const MM = 96 / 25.4;
  const box = (e, what) => {
    const r = e.getBoundingClientRect();
    return { what, l: r.left / MM, t: r.top / MM, r: r.right / MM, b: r.bottom / MM };
  };
  return [...document.querySelectorAll('body > .sheet')].map((s) => {
    const h1 = s.querySelector('.head h1'), page = s.querySelector('.page');
    const lineH = 1.1 * parseFloat(getComputedStyle(h1).fontSize);
    return {
      sheet: box(s, 'sheet'),
      page: box(page, 'page'),
      rows: getComputedStyle(page).gridTemplateRows.split(' ').length,
      headingLines: Math.round(h1.getBoundingClientRect().height / lineH),
      text: [box(h1, 'heading'), ...[...s.querySelectorAll('.name')].map((n) => box(n, 'name line')),
             ...[...s.querySelectorAll('.label')].map((l, i) => box(l, 'label ' + (i + 1))),
             box(s.querySelector('.foot span'), 'credit')],
      pictures: [box(s.querySelector('.head img'), 'logo'), box(s.querySelector('.foot img'), 'emblem')],
      boards: [...s.querySelectorAll('.sb')].map((b, i) => ({ ...box(b, 'board ' + (i + 1)), size: Number(/sb--(\d)/.exec(b.getAttribute('class'))[1]) })),
    };
  });
}

// Paper between two boxes (0 when they touch or overlap).
const apart = (a, b) => Math.hypot(Math.max(0, a.l - b.r, b.l - a.r), Math.max(0, a.t - b.b, b.t - a.b));
const overlap = (a, b) => Math.min(a.r, b.r) - Math.max(a.l, b.l) > 0.01 && Math.min(a.b, b.b) - Math.max(a.t, b.t) > 0.01;

test('every sheet of the matrix keeps its parts on the sheet, apart, and boards clear of text', async () => {
  const page = await browser.newPage({ viewport: { width: PRINT_WIDTH, height: 1100 } });
  await page.emulateMedia({ media: 'print' });
  let smallest = { mm: Infinity };
  const shrunk = [];
  for (const c of matrix()) {
    await app.post('/api/print', c.booklet);
    await page.goto(`${app.site}/print?k=${app.token}`);
    const sheets = await page.evaluate(measure);
    assert.equal(sheets.length, sheetCount(c.booklet), c.name);
    const puzzleSheets = Math.ceil(c.booklet.puzzles.length / c.booklet.perPage);
    sheets.forEach((s, i) => {
      const layout = i < puzzleSheets ? c.booklet.perPage : SOLUTION_LAYOUT[c.booklet.perPage];
      const where = `${c.name}, sheet ${i + 1}`;
      assert.ok(s.headingLines <= 2, `${where}: the heading takes ${s.headingLines} lines`);
      const named = s.text.some((t) => t.what === 'name line');
      assert.equal(named, !!c.booklet.nameLine && i < puzzleSheets, `${where}: a name line on puzzle sheets only`);
      const parts = [...s.text, ...s.pictures, ...s.boards];
      for (const p of parts) {
        assert.ok(p.l >= s.sheet.l - 0.01 && p.r <= s.sheet.r + 0.01 && p.t >= s.sheet.t - 0.01 && p.b <= s.sheet.b + 0.01,
                  `${where}: ${p.what} leaves the sheet`);
      }
      parts.forEach((a, j) => parts.slice(j + 1).forEach((b) => assert.ok(!overlap(a, b), `${where}: ${a.what} overlaps ${b.what}`)));
      for (const b of s.boards) {
        for (const t of s.text) {
          const d = apart(b, t);
          if (d < smallest.mm) smallest = { mm: d, where: `${where}: ${b.what} and ${t.what}` };
          assert.ok(d >= CLEARANCE - 0.005, `${where}: ${b.what} is ${d.toFixed(2)} mm from ${t.what}`);
        }
      }
      // All boards of a sheet share one side (6x6 boards 0.92 of it, 4x4
      // boards 0.8): the layout's side, or less only as far as the items
      // would outgrow their grid rows.
      const sides = s.boards.map((b) => (b.r - b.l) / SCALE[b.size]);
      const side = sides[0];
      for (const x of sides) assert.ok(Math.abs(x - side) < 0.02, `${where}: boards of ${sides.map((v) => v.toFixed(2))} mm`);
      s.boards.forEach((b) => assert.ok(Math.abs((b.b - b.t) - (b.r - b.l)) < 0.02, `${where}: ${b.what} is not square`));
      assert.ok(side <= SIDE[layout] + 0.02, `${where}: boards of ${side.toFixed(2)} mm, more than ${SIDE[layout]}`);
      // Shrunk only as far as needed: then something is tight, a board just
      // 1.5 mm from some text or touching a picture, or two texts touching.
      // The sheet plan reckons a label's height from its size, within a
      // tenth of a millimetre of the browser's line box.
      if (side < SIDE[layout] - 0.02) {
        let slack = Infinity;
        for (const b of s.boards) {
          for (const t of s.text) slack = Math.min(slack, apart(b, t) - CLEARANCE);
          for (const p of s.pictures) slack = Math.min(slack, apart(b, p));
        }
        const other = [...s.text, ...s.pictures];
        other.forEach((a, j) => other.slice(j + 1).forEach((b) => { slack = Math.min(slack, apart(a, b)); }));
        assert.ok(slack < 0.2, `${where}: boards shrunk to ${side.toFixed(2)} mm with ${slack.toFixed(2)} mm to spare`);
        shrunk.push(`${where}: ${side.toFixed(2)} mm`);
      }
    });
  }
  await page.close();
  console.log(`smallest clearance between a board and text: ${smallest.mm.toFixed(2)} mm (${smallest.where})`);
  console.log(`boards shrunk below the layout's side:\n  ${shrunk.join('\n  ')}`);
});

// The worst cases once more, as PDF files that the export route saves: each
// label sits between the board above it and its own board, and the footer
// below the last board, with paper in between; one A4 page per sheet.
test('the saved PDF of the tightest sheets keeps labels and footer clear of the boards', async () => {
  const cases = [
    ['two-per-page-long-title', booklet(4, 2, { title: LONG_TITLE })],
    ['six-per-page-wide-title', booklet(6, 6, { title: WIDE_TITLE })],
    ['one-per-page-long-title', booklet(1, 1, { title: LONG_TITLE, solutions: false })],
  ];
  // Word boxes are those of the font (ascent to descent), a little larger
  // than the laid-out line boxes the test above measures.
  const slack = 0.6 * PT_PER_MM;
  let smallest = { mm: Infinity };
  const gap = (d, where) => {
    if (d / PT_PER_MM < smallest.mm) smallest = { mm: d / PT_PER_MM, where };
    assert.ok(d >= CLEARANCE * PT_PER_MM - slack, `${where}: ${(d / PT_PER_MM).toFixed(2)} mm`);
  };
  for (const [name, b] of cases) {
    const r = await app.post('/api/pdf', b);
    assert.equal(r.status, 200, r.text);
    const pages = words(r.json.path);
    assert.equal(pages.length, sheetCount(b), `${name}: pages`);
    const puzzleSheets = Math.ceil(b.puzzles.length / b.perPage);
    pages.forEach((p, i) => {
      const where = `${name}, page ${i + 1}`;
      const seen = readPage(p, b, i >= puzzleSheets);
      const headingBottom = Math.max(...seen.heading.map((w) => w.y1));
      for (const bd of seen.boards) {
        const l = bd.label;
        assert.deepEqual(bd.drawn, bd.want, `${where}: board ${bd.n}`);
        assert.ok(l.top > headingBottom, `${where}: label ${bd.n} under the heading`);
        gap(bd.top - l.bottom, `${where}: label ${bd.n} above its board`);
        for (const other of seen.boards) {
          if (other.label.top > bd.bottom) gap(other.label.top - bd.bottom, `${where}: label ${other.n} below board ${bd.n}`);
        }
        gap(Math.min(...seen.foot.map((w) => w.y0)) - bd.bottom, `${where}: footer below board ${bd.n}`);
      }
    });
  }
  console.log(`smallest gap in the PDFs between a board's edge (from its digits) and a word's box: ${smallest.mm.toFixed(2)} mm (${smallest.where})`);
});

// The ink of a PDF page along one line of pixels, in millimetres from the
// paper's top-left corner: each dark run as [start, end].
function inkRuns(pdf, pageNo, { x, y, w, h }) {
  const DPI = 600, px = DPI / 25.4;
  const args = ['-f', pageNo, '-l', pageNo, '-r', DPI, '-gray', '-singlefile', '-x', Math.round(x * px), '-y', Math.round(y * px),
                '-W', Math.max(1, Math.round(w * px)), '-H', Math.max(1, Math.round(h * px)), pdf];
  const r = spawnSync('pdftoppm', args.map(String), { maxBuffer: 64 << 20 });
  assert.equal(r.status, 0, String(r.stderr));
  const head = /^P5\s+(\d+)\s+(\d+)\s+255\s/.exec(r.stdout.subarray(0, 40).toString('latin1'));
  const data = r.stdout.subarray(head[0].length), along = Number(head[1]) > 1 ? Number(head[1]) : Number(head[2]);
  const start = Number(head[1]) > 1 ? Math.round(x * px) : Math.round(y * px);
  const runs = [];
  for (let i = 0; i < along; i++) {
    if (data[i] >= 128) continue;
    let j = i;
    while (j + 1 < along && data[j + 1] < 128) j++;
    runs.push([(start + i) / px, (start + j + 1) / px]);
    i = j;
  }
  return runs;
}

// What the Word file and the page both take from the sheet plan reaches the
// paper: the frame of every printed board, found in the PDF's ink, stands
// where the plan places the board and is as wide as the plan's edge line (a
// board drawn as boxes with borders has its lines rounded to whole screen
// pixels: its 0.7 mm edge prints 0.53 mm, and every glyph moves with it).
test('each printed board\'s frame stands on the paper where the sheet plan places it', async () => {
  const cases = [
    ['one per page, long title', booklet(2, 1, { title: LONG_TITLE })],
    ['four per page, 6x6, name line', booklet(5, 4, { size: 6, title: WIDE_TITLE, nameLine: true })],
    ['six per page, 4x4 shapes, name line', booklet(7, 6, { size: 4, symbols: 'shapes', nameLine: true })],
  ];
  // The browser puts the sheet and each picture on it at whole CSS pixels
  // (up to half of one each, 0.13 mm), and the ink's edge is read to a pixel
  // at 600 dpi (0.04 mm); the width is the picture's own, snapped with it.
  const AT = 0.35, WIDE = 0.09;
  let worst = 0, widest = 0;
  for (const [name, b] of cases) {
    assert.equal((await app.post('/api/print', b)).status, 200);
    const page = await browser.newPage();
    await page.goto(`${app.site}/print?k=${app.token}`);
    const plan = await page.evaluate(() => JSON.parse(document.getElementById('sheet').textContent).plan);
    await page.close();
    const r = await app.post('/api/pdf', b);
    assert.equal(r.status, 200, r.text);
    const { left, top } = plan.sheet, edge = plan.lines.edge;
    plan.sheets.forEach((s, i) => {
      for (const bd of [s.boards[0], s.boards[s.boards.length - 1]]) {
        const where = `${name}, page ${i + 1}, board ${bd.number}`;
        const x0 = left + bd.box.x, y0 = top + bd.box.y, x1 = x0 + bd.box.w, y1 = y0 + bd.box.h;
        const cell = (bd.box.w - 2 * edge) / Math.round(Math.sqrt(b.puzzles[bd.puzzle].grid.length));
        // Down the middle of the board's first cell on the right, and across
        // the middle of its top row, from just outside the frame to just outside it.
        const down = inkRuns(r.json.path, i + 1, { x: x1 - edge - cell / 2, y: y0 - 1, w: 0, h: bd.box.h + 2 });
        const across = inkRuns(r.json.path, i + 1, { x: x0 - 1, y: y0 + edge + cell / 2, w: bd.box.w + 2, h: 0 });
        const frame = { top: down[0], bottom: down[down.length - 1], left: across[0], right: across[across.length - 1] };
        const want = { top: y0, bottom: y1 - edge, left: x0, right: x1 - edge };
        for (const side of Object.keys(want)) {
          const run = frame[side];
          assert.ok(run, `${where}: no ${side} edge`);
          const off = Math.abs(run[0] - want[side]), width = run[1] - run[0];
          worst = Math.max(worst, off);
          widest = Math.max(widest, Math.abs(width - edge));
          const seen = `${side} edge at ${run[0].toFixed(2)} mm, ${width.toFixed(2)} mm wide; planned ${want[side].toFixed(2)}, ${edge}`;
          assert.ok(off <= AT, `${where}: ${seen}`);
          assert.ok(Math.abs(width - edge) <= WIDE, `${where}: ${seen}`);
        }
      }
    });
  }
  console.log(`printed board frames: at most ${worst.toFixed(3)} mm from their planned place, ${widest.toFixed(3)} mm off the planned width`);
});
