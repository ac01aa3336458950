// The game's rules without the page: each takes the game record g (n, br, bc,
// the puzzle p, the digits cur and the pencil marks notes, bit d for digit d)
// and touches nothing else, so that node's test runner can check them.

// Whether cells a and b share a unit of the puzzle's rules (a cell is its own
// peer): a row, a column, a box or instead a jigsaw region, one of the
// diagonals of an x board, or a killer cage, where no digit repeats either.
export function peers(g, a, b) {
  const n = g.n, p = g.p || {};
  const ra = Math.floor(a / n), ca = a % n, rb = Math.floor(b / n), cb = b % n;
  if (ra === rb || ca === cb) return true;
  if (p.regions && p.regions.length) {
    if (p.regions[a] === p.regions[b]) return true;
  } else if (Math.floor(ra / g.br) === Math.floor(rb / g.br) && Math.floor(ca / g.bc) === Math.floor(cb / g.bc)) {
    return true;
  }
  if (p.variant === "x" && ((ra === ca && rb === cb) || (ra + ca === n - 1 && rb + cb === n - 1))) return true;
  return !!(p.cages && p.cages.some((c) => c.cells.includes(a) && c.cells.includes(b)));
}

export function isGiven(g, i) {
  return g.p.grid[i] !== 0;
}

// A digit of the player's that the solution does not have there.
export function wrong(g, i) {
  return !isGiven(g, i) && g.cur[i] !== 0 && g.cur[i] !== g.p.solution[i];
}

// A digit placed in cell i rules it out for the cell's peers.
export function clearPeerNotes(g, i, d) {
  for (let k = 0; k < g.n * g.n; k++) if (peers(g, k, i)) g.notes[k] &= ~(1 << d);
  g.notes[i] = 0;
}

// Digit d pressed on cell i: in note mode it toggles the mark and empties the
// cell; otherwise the same digit again empties the cell, another one goes in.
export function putDigit(g, i, d) {
  if (g.noteMode) {
    g.notes[i] ^= 1 << d;
    g.cur[i] = 0;
  } else if (g.cur[i] === d) {
    g.cur[i] = 0;
  } else {
    g.cur[i] = d;
    clearPeerNotes(g, i, d);
  }
}

export function solved(g) {
  return g.cur.every((v, i) => v === g.p.solution[i]);
}
