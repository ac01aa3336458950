// Reads printed booklets back from their PDFs the way a person looks at them:
// every word with its box (pdftotext -bbox), and from those the labels in
// reading order, each board's digits by cell, and the footer line.
import { spawnSync } from 'node:child_process';

export const PT_PER_MM = 72 / 25.4;

// Every word of every page with its box in points; y grows downwards.
export function words(pdf) {
  const r = spawnSync('pdftotext', ['-bbox', pdf, '-'], { encoding: 'utf8', maxBuffer: 64 << 20 });
  if (r.status !== 0) throw new Error(`pdftotext ${pdf}: ${r.stderr}`);
  const unescape = (s) => s.replace(/&quot;/g, '"').replace(/&apos;/g, "'").replace(/&lt;/g, '<')
    .replace(/&gt;/g, '>').replace(/&amp;/g, '&');
  return r.stdout.split('<page ').slice(1).map((p) => {
    const height = Number(/height="([\d.]+)"/.exec(p)[1]);
    const ws = [...p.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)]
      .map((m) => {
        const [x0, y0, x1, y1] = m.slice(1, 5).map(Number);
        // Readers differ in whether they keep direction marks.
        const text = unescape(m[5]).replace(/[\u200e\u200f\u2066-\u2069]/g, '');
        return { text, x0, x1, y0, y1, x: (x0 + x1) / 2, y: (y0 + y1) / 2, h: y1 - y0 };
      });
    return { height, ws };
  });
}

// Readers differ in how they store right-to-left text (logical or visual
// order); a Hebrew word is compared by its letters.
export const key = (t) => /[\u05d0-\u05ea]/.test(t) ? [...t].sort().join('') : t;

// Groups values that lie closer than `gap` to each other; `of` gives a value's group.
export function clusters(values, gap) {
  const sorted = [...new Set(values)].sort((a, b) => a - b);
  const group = new Map();
  let g = 0;
  sorted.forEach((v, i) => { if (i && v - sorted[i - 1] > gap) g++; group.set(v, g); });
  return { of: (v) => group.get(v), count: sorted.length ? g + 1 : 0 };
}

// The words of one line from the right-hand one, with words that touch (a
// quote stored apart from its word) joined as they are seen.
export function line(ws, y, h) {
  const on = ws.filter((w) => Math.abs(w.y - y) < h / 2).sort((a, b) => b.x1 - a.x1);
  const out = [];
  for (const w of on) {
    const prev = out[out.length - 1];
    if (prev && prev.x0 - w.x1 < h / 10) Object.assign(prev, { text: w.text + prev.text, x0: w.x0, y0: Math.min(prev.y0, w.y0), y1: Math.max(prev.y1, w.y1) });
    else out.push({ ...w });
  }
  return out;
}

// One page of a booklet `b`: the labels in reading order (rows from the top,
// each from the right), each with the board below it read back cell by cell
// (column 0 being the right-hand column), and the footer line from right to left.
export function readPage({ height, ws }, b, solution) {
  const labels = ws.filter((w) => key(w.text) === key('סודוקו')).map((w) => {
    // The label's words run left from "סודוקו" with small gaps: its number,
    // the level, the seed tag.
    const words = line(ws, w.y, w.h).filter((o) => o.x1 <= w.x1 + 1e-6);
    let end = 0;
    while (end + 1 < words.length && words[end].x0 - words[end + 1].x1 < 2 * w.h) end++;
    const label = words.slice(0, end + 1);
    if (!/^\d+$/.test(label[1]?.text)) return null;  // the word in a title, not a label
    return { n: Number(label[1].text), left: label[end].x0, right: label[0].x1, x: (label[0].x1 + label[end].x0) / 2,
             y: w.y, h: w.h, top: Math.min(...label.map((o) => o.y0)), bottom: Math.max(...label.map((o) => o.y1)), digits: [] };
  }).filter(Boolean);
  const inLabel = (w) => labels.some((l) => Math.abs(w.y - l.y) < l.h / 2 && w.x > l.left && w.x < l.right);
  const footY = Math.max(...ws.map((w) => w.y));
  const foot = line(ws, footY, ws.find((w) => w.y === footY).h);
  const rowsOfLabels = clusters(labels.map((l) => l.y), 0.03 * height);
  const firstRow = Math.min(...labels.map((l) => l.top));
  for (const w of ws) {
    if (!/^[1-9]$/.test(w.text) || inLabel(w) || w.y < firstRow || foot.some((f) => Math.abs(f.y - w.y) < f.h / 2)) continue;
    // A board digit belongs to the label row just above it, and there to the
    // label nearest across.
    const above = labels.filter((l) => l.y < w.y);
    const row = Math.max(...above.map((l) => rowsOfLabels.of(l.y)));
    const own = above.filter((l) => rowsOfLabels.of(l.y) === row).sort((a, c) => Math.abs(a.x - w.x) - Math.abs(c.x - w.x))[0];
    own.digits.push(w);
  }
  labels.sort((a, c) => rowsOfLabels.of(a.y) - rowsOfLabels.of(c.y) || c.x - a.x);
  return {
    order: labels.map((l) => l.n),
    heading: ws.filter((w) => w.y1 < firstRow),
    boards: labels.map((l) => {
      const p = b.puzzles[l.n - 1], n = p.size;
      const xs = l.digits.map((d) => d.x), ys = l.digits.map((d) => d.y);
      const span = Math.max(...xs) - Math.min(...xs), pitch = span / (n - 1);
      const cols = clusters(xs, pitch / 2), rows = clusters(ys, pitch / 2);
      const drawn = Array(n * n).fill(0);
      for (const d of l.digits) drawn[rows.of(d.y) * n + (cols.count - 1 - cols.of(d.x))] = Number(d.text);
      const mid = (Math.max(...xs) + Math.min(...xs)) / 2;
      return {
        n: l.n, cols: cols.count, rows: rows.count, drawn, want: solution ? p.solution : p.grid,
        labelOffset: (l.x - mid) / span, label: l,
        // The board's edges, half a cell beyond the outermost digits.
        top: Math.min(...ys) - pitch / 2, bottom: Math.max(...ys) + pitch / 2,
      };
    }),
    foot,
  };
}
