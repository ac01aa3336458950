// Booklets for the tests that save, print and compare: valid puzzles built from
// a pattern, and the matrix of layouts, sizes and awkward titles that every
// output path must survive.

// A complete grid (rows of a Latin square shifted by box) and every other cell
// given, in a checkerboard, so that every row and column shows a given digit.
export function puzzle(size, seed, level = 'easy') {
  const br = size === 9 ? 3 : 2, bc = size === 4 ? 2 : 3;
  const solution = [], grid = [];
  for (let r = 0; r < size; r++) {
    for (let c = 0; c < size; c++) {
      const d = ((r % br) * bc + Math.floor(r / br) + c) % size + 1;
      solution.push(d);
      grid.push((r + c) % 2 ? 0 : d);
    }
  }
  return { size, level, grid, solution, seed, clues: grid.filter(Boolean).length, code: codeOf(size, seed) };
}

// A code in its printed form, digits in hyphenated groups of four (the pages
// print what the record carries; the server's check digits do not matter here).
export const codeOf = (size, seed) => (size + '021' + String(seed).padStart(9, '0') + '52').replace(/(\d{4})(?=\d)/g, '$1-');

export function booklet(count, perPage, { title = 'חוברת הקיץ', solutions = true, size = 9, seed = 1200045, ...look } = {}) {
  const levels = size === 4 ? ['easy', 'medium'] : ['easy', 'medium', 'hard', 'expert'];
  const puzzles = [];
  for (let i = 0; i < count; i++) puzzles.push(puzzle(size, seed + i, levels[i % levels.length]));
  // symbols, nameLine and showLevels only when asked for: without them the
  // booklet is one as the page sent it before they existed.
  return { title, perPage, solutions, puzzles, ...look };
}

// The glyph of each digit from 1 in each symbol set, as the sheets show them.
export const GLYPHS = {
  digits: ['1', '2', '3', '4', '5', '6', '7', '8', '9'],
  letters: ['א', 'ב', 'ג', 'ד', 'ה', 'ו', 'ז', 'ח', 'ט'],
  shapes: ['\u25CF', '\u25A0', '\u25B2', '\u2665', '\u2666', '\u2663'],
};

// The longest title the booklet rules allow: 80 characters, Hebrew words.
export const LONG_TITLE = 'חוברת סודוקו גדולה לחופש הגדול של כיתה ד׳ בבית הספר היסודי על שם רחל המשוררת בגל';
// Eighty characters of the widest Latin letter, without a place to break.
export const WIDE_TITLE = 'W'.repeat(80);
// Titles that have broken writers and layouts before: quotes, markup
// characters, Latin and digits inside Hebrew, the longest titles, none at all.
export const TITLES = {
  quotes: 'חוברת "שבת" של \'דנה\'',
  markup: 'A & B <ילדים> > 3',
  mixed: 'כיתה ב׳ 2026 – Sudoku 9x9 לחופש',
  long: LONG_TITLE,
  wide: WIDE_TITLE,
  empty: '',
};
if ([...LONG_TITLE].length !== 80) throw new Error(`the long title has ${[...LONG_TITLE].length} characters`);

// How many sheets the print page makes for a booklet (puzzles, then solutions).
export const SOLUTION_LAYOUT = { 1: 4, 2: 6, 4: 12, 6: 12 };
export function sheetCount(b) {
  const n = b.puzzles.length;
  return Math.ceil(n / b.perPage) + (b.solutions ? Math.ceil(n / SOLUTION_LAYOUT[b.perPage]) : 0);
}

// Every layout with both sizes and the two longest titles (one that wraps at
// its blanks, one that has none), each with solutions and a last sheet that is
// not full; then the other awkward titles, a booklet without solutions and one
// of mixed sizes.
export function matrix() {
  const out = [];
  for (const perPage of [1, 2, 4, 6]) {
    for (const size of [9, 6]) {
      for (const title of ['long', 'wide']) {
        out.push({ name: `${perPage} per page, ${size}x${size}, ${title} title`,
                   booklet: booklet(perPage + 1, perPage, { size, title: TITLES[title] }) });
      }
    }
  }
  out.push({ name: '1 per page, quotes in the title, no solutions',
             booklet: booklet(2, 1, { title: TITLES.quotes, solutions: false }) });
  out.push({ name: '2 per page, markup in the title', booklet: booklet(3, 2, { title: TITLES.markup }) });
  out.push({ name: '4 per page, Latin and digits in the title, no solutions',
             booklet: booklet(5, 4, { title: TITLES.mixed, solutions: false }) });
  const mixed = booklet(7, 6, { title: TITLES.empty });
  mixed.puzzles.forEach((p, i) => { if (i % 2) Object.assign(p, puzzle(6, p.seed, p.level)); });
  out.push({ name: '6 per page, mixed sizes, empty title', booklet: mixed });
  // The name line takes room from the boards of every puzzle sheet: each
  // layout with the longest title, in letters; shapes on the small boards.
  for (const perPage of [1, 2, 4, 6]) {
    out.push({ name: `${perPage} per page, 9x9 letters, long title, name line`,
               booklet: booklet(perPage + 1, perPage, { title: LONG_TITLE, symbols: 'letters', nameLine: true }) });
  }
  out.push({ name: '6 per page, 6x6 shapes, wide title, name line, no levels',
             booklet: booklet(7, 6, { size: 6, title: WIDE_TITLE, symbols: 'shapes', nameLine: true, showLevels: false }) });
  // The smallest boards, in shapes, with the name line, at every layout.
  for (const perPage of [1, 2, 4, 6]) {
    out.push({ name: `${perPage} per page, 4x4 shapes, name line`,
               booklet: booklet(perPage + 1, perPage, { size: 4, title: 'צורות לגן', symbols: 'shapes', nameLine: true }) });
  }
  out.push({ name: '2 per page, 6x6 letters, no levels',
             booklet: booklet(3, 2, { size: 6, symbols: 'letters', showLevels: false }) });
  return out;
}

// Puzzles of the variants, for the boards that draw their rules. They pass the
// records' checks (regions of N connected cells, cages connected with the
// solution's digits distinct and adding up to their sums); the rules
// themselves are the engine's to keep, so the grids are the pattern above.
function random(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = Math.imul(s ^ (s >>> 15), 1 | s);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
const neighbours = (n, i) => [i - n, i + n, i % n ? i - 1 : -1, (i + 1) % n ? i + 1 : -1].filter((j) => j >= 0 && j < n * n);
function connected(n, cells) {
  const set = new Set(cells), seen = new Set([cells[0]]), todo = [cells[0]];
  while (todo.length) for (const j of neighbours(n, todo.pop())) if (set.has(j) && !seen.has(j)) { seen.add(j); todo.push(j); }
  return seen.size === cells.length;
}

// Regions grown from the boxes by swapping neighbours across their edges, each
// swap kept only while both regions stay in one piece.
export function jigsawRegions(size, seed) {
  const br = size === 9 ? 3 : 2, bc = size === 4 ? 2 : 3, n = size, rnd = random(seed);
  const reg = [];
  for (let i = 0; i < n * n; i++) reg.push(Math.floor(Math.floor(i / n) / br) * (n / bc) + Math.floor((i % n) / bc));
  const piece = (k) => reg.flatMap((r, i) => (r === k ? [i] : []));
  for (let t = 0; t < n * n * 6; t++) {
    const a = Math.floor(rnd() * n * n), ns = neighbours(n, a).filter((j) => reg[j] !== reg[a]);
    if (!ns.length) continue;
    const b = ns[Math.floor(rnd() * ns.length)];
    // a goes to b's region and one of that region's other cells comes back.
    const back = piece(reg[b]).filter((j) => j !== b && neighbours(n, j).some((x) => reg[x] === reg[a] && x !== a));
    if (!back.length) continue;
    const c = back[Math.floor(rnd() * back.length)], ra = reg[a], rb = reg[b];
    reg[a] = rb;
    reg[c] = ra;
    if (!connected(n, piece(ra)) || !connected(n, piece(rb))) { reg[a] = ra; reg[c] = rb; }
  }
  return reg;
}

// Cages over the whole board: from each cell not yet caged, a run of up to
// four cells across or down, stopping before a digit the cage has.
export function killerCages(size, solution, seed) {
  const n = size, rnd = random(seed), cage = new Array(n * n).fill(-1), cages = [];
  for (let i = 0; i < n * n; i++) {
    if (cage[i] >= 0) continue;
    const cells = [i], digits = new Set([solution[i]]), want = 1 + Math.floor(rnd() * 4);
    cage[i] = cages.length;
    while (cells.length < want) {
      const next = cells.flatMap((c) => neighbours(n, c)).filter((j) => cage[j] < 0 && !digits.has(solution[j]));
      if (!next.length) break;
      const j = next[Math.floor(rnd() * next.length)];
      cells.push(j);
      digits.add(solution[j]);
      cage[j] = cages.length;
    }
    cells.sort((a, b) => a - b);
    cages.push({ cells, sum: cells.reduce((t, c) => t + solution[c], 0) });
  }
  return cages;
}

// A puzzle of `variant` on the pattern's grid: a killer shows few givens.
export function variantPuzzle(variant, size, seed, level = 'easy') {
  const p = { ...puzzle(size, seed, level), variant };
  if (variant === 'jigsaw') p.regions = jigsawRegions(size, seed);
  if (variant === 'killer') {
    p.cages = killerCages(size, p.solution, seed);
    p.grid = p.grid.map((d, i) => (i % 5 === 0 ? p.solution[i] : 0));
    p.clues = p.grid.filter(Boolean).length;
  }
  return p;
}

// A booklet of one variant: its puzzles on the boards that offer it.
export function variantBooklet(variant, count, perPage, { size = 9, ...rest } = {}) {
  const b = booklet(count, perPage, { size, ...rest });
  b.puzzles = b.puzzles.map((p) => variantPuzzle(variant, size, p.seed, p.level));
  return b;
}
