// The credit on what users take away: every saved PDF and Word file names the
// program and its maker, and carries the maker's address only when the build
// has one; the page's credit link then goes there, and otherwise opens the
// about dialog.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { makerUrl, CREDIT } from './lib.mjs';
import { booklet } from './booklets.mjs';
import { shareProgram, openPage, closePage } from './ui-page.mjs';

const shared = shareProgram();

function run(cmd, args) {
  const r = spawnSync(cmd, args, { encoding: 'latin1', maxBuffer: 64 << 20 });
  assert.equal(r.status, 0, `${cmd} ${args.join(' ')}: ${r.stderr}`);
  return r.stdout;
}

// Every text a file holds, for the search: each entry of a Word package
// unpacked, and a PDF both as its bytes and as the text a reader extracts.
function texts(path) {
  if (path.endsWith('.docx')) {
    // Every entry, then the footer alone.
    return [run('unzip', ['-p', path]), run('unzip', ['-p', path, 'word/footer1.xml'])];
  }
  return [readFileSync(path, 'latin1'), spawnSync('pdftotext', [path, '-'], { encoding: 'utf8' }).stdout];
}

test('saved Word and PDF files carry the credit, and no address unless the build has one', async () => {
  const b = booklet(3, 2, { title: 'קרדיט' });
  for (const kind of ['docx', 'pdf']) {
    const r = await shared.app.post('/api/' + kind, b);
    assert.equal(r.status, 200, r.text);
    const all = texts(r.json.path);
    for (const t of all) {
      assert.ok(!t.includes('.example'), kind + ': an ".example" address');
      if (!makerUrl) assert.ok(!/pelmorin\./i.test(t), kind + ': an address of the maker');
    }
    if (kind === 'pdf') {
      // Every sheet's footer line ends with the maker's name.
      const lines = all[1].split('\n').filter((l) => l.includes('Pelmorin'));
      assert.equal(lines.length, 3, 'one credit line per sheet: two puzzle sheets, one of solutions');
      // Without an address nothing follows the name: no middle dot, no address.
      if (!makerUrl) for (const l of lines) assert.ok(!/·|https?:|www\./.test(l), 'the line ends with the name: ' + l);
    } else {
      const footer = all[1];
      const words = [...footer.matchAll(/<w:t[^>]*>([^<]*)<\/w:t>/g)].map((m) => Buffer.from(m[1], 'latin1').toString('utf8'))
        .join('').replace(/&#34;/g, '"').replace(/\u200f/g, '').trim();
      assert.equal(words, CREDIT);
    }
  }
});

test('the credit link of the page opens the about dialog when there is no address', async () => {
  const page = await openPage(shared.browser, shared.app);
  const link = page.locator('#credit');
  if (makerUrl) {
    assert.equal(await link.getAttribute('href'), makerUrl);
    assert.equal(await link.getAttribute('target'), '_blank');
  } else {
    assert.equal(await link.getAttribute('href'), '#about');
    assert.equal(await link.getAttribute('target'), null);
    assert.equal(await link.getAttribute('aria-label'), 'נבנה על ידי Pelmorin. אודות ותנאי שימוש');
    await link.click();
    await page.locator('#about').waitFor();
    assert.equal(await page.evaluate(() => document.activeElement.id), 'aboutX');
    await page.keyboard.press('Escape');
    await page.locator('#about').waitFor({ state: 'hidden' });
    assert.equal(await page.evaluate(() => document.activeElement.id), 'credit');
    assert.equal(new URL(page.url()).hash, '');
  }
  await closePage(page);
});
