// The game's undo and redo, without the page: each takes the game record g
// (n, the puzzle p, cur, notes, hinted, hintNotes and history; see game.js)
// and touches nothing else, so that node's test runner can check them.
//
// A change to the board is kept as a step: the cells it changed, each as it
// was before and after. A cell's state is one number: its digit (bits 0-3),
// its notes (bit d + 4 for digit d), whether a hint placed its digit and
// whether a hint filled its notes. A step is a flat list of numbers
// [at, cell, before, after, cell, before, after, ...], `at` being the cell the
// change was made on (the selection goes back there): the draft keeps steps
// as they are.
//
// g.history = { undo: steps, oldest first; redo: steps undone, the next one
// to redo last }.

// Enough for a whole 9×9 game played with notes in every cell.
export const HISTORY_LIMIT = 600;

const DIGIT_MASK = 0xf;
const NOTES_SHIFT = 4;
const HINTED = 1 << 14;
const HINT_NOTES = 1 << 15;
const FIELDS = 3; // cell, before, after

export function newHistory() {
  return { undo: [], redo: [] };
}

export function cellState(g, i) {
  return g.cur[i] | (g.notes[i] << NOTES_SHIFT) | (g.hinted[i] ? HINTED : 0) | (g.hintNotes[i] ? HINT_NOTES : 0);
}

export function setCell(g, i, v) {
  g.cur[i] = v & DIGIT_MASK;
  g.notes[i] = (v & (HINTED - 1)) >> NOTES_SHIFT;
  g.hinted[i] = (v & HINTED) !== 0;
  g.hintNotes[i] = (v & HINT_NOTES) !== 0;
}

// Every cell's state, to hand to record() after a change.
export function snapshot(g) {
  return g.cur.map((v, i) => cellState(g, i));
}

// Keeps what changed since `before` (a snapshot) as one step made on cell
// `at`; a change starts a new branch, so what was undone can no longer be
// redone. Says whether anything changed: a press that changed nothing is no
// step and leaves the redo list alone.
export function record(g, before, at) {
  const step = [at];
  for (let i = 0; i < before.length; i++) {
    const now = cellState(g, i);
    if (now !== before[i]) step.push(i, before[i], now);
  }
  if (step.length === 1) return false;
  const h = g.history;
  h.undo.push(step);
  if (h.undo.length > HISTORY_LIMIT) h.undo.splice(0, h.undo.length - HISTORY_LIMIT);
  h.redo = [];
  return true;
}

// Takes the last step back; answers the cell it was made on (-1 for none),
// or null when there was nothing to undo.
export function undo(g) {
  const step = g.history.undo.pop();
  if (!step) return null;
  for (let k = 1; k < step.length; k += FIELDS) setCell(g, step[k], step[k + 1]);
  g.history.redo.push(step);
  return step[0];
}

export function redo(g) {
  const step = g.history.redo.pop();
  if (!step) return null;
  for (let k = 1; k < step.length; k += FIELDS) setCell(g, step[k], step[k + 2]);
  g.history.undo.push(step);
  return step[0];
}

// The history as the draft keeps it, in `room` characters of JSON at most:
// the steps nearest to the board as it stands are kept first (the next ones
// to undo, then the next ones to redo), and the oldest go. Answers the steps
// and the room they take.
export function historyForDraft(h, room) {
  let used = 0;
  const take = (steps) => {
    const kept = [];
    for (let k = steps.length - 1; k >= 0; k--) {
      const size = JSON.stringify(steps[k]).length + 1;
      if (used + size > room) break;
      used += size;
      kept.push(steps[k]);
    }
    return kept.reverse();
  };
  const undoSteps = take(h.undo);
  const redoSteps = take(h.redo);
  return { undo: undoSteps, redo: redoSteps, used };
}

// Whether v is a state cell i of g can hold: a given keeps its digit and
// nothing else; another cell a digit of the board or none, notes of its
// digits only.
export function okState(g, i, v) {
  if (!Number.isInteger(v) || v < 0 || v >= HINT_NOTES * 2) return false;
  const given = g.p.grid[i];
  if (given) return v === given;
  const notes = (v & (HINTED - 1)) >> NOTES_SHIFT;
  const all = ((1 << (g.n + 1)) - 1) & ~1;
  return (v & DIGIT_MASK) <= g.n && (notes & ~all) === 0;
}

// The history a draft kept for g, whose cells already stand as they were
// saved. Lists that are not whole steps of g's cells, or whose steps do not
// lead back (and forward) from the board as it stands, came from somewhere
// else: the game then goes on with no history.
export function readHistory(g, undoSteps, redoSteps) {
  const past = Array.isArray(undoSteps) ? undoSteps : [];
  const future = Array.isArray(redoSteps) ? redoSteps : [];
  const BEFORE = 1, AFTER = 2;
  let state = snapshot(g);
  // The board must stand as side `now` of step s says; it then goes to side `then`.
  const follow = (s, now, then) => {
    if (!okStep(g, s)) return false;
    for (let k = 1; k < s.length; k += FIELDS) if (state[s[k]] !== s[k + now]) return false;
    for (let k = 1; k < s.length; k += FIELDS) state[s[k]] = s[k + then];
    return true;
  };
  for (let k = past.length - 1; k >= 0; k--) if (!follow(past[k], AFTER, BEFORE)) return newHistory();
  state = snapshot(g);
  for (let k = future.length - 1; k >= 0; k--) if (!follow(future[k], BEFORE, AFTER)) return newHistory();
  return { undo: past.slice(-HISTORY_LIMIT), redo: future.slice(-HISTORY_LIMIT) };
}

function okStep(g, s) {
  const cells = g.n * g.n;
  const isCell = (v) => Number.isInteger(v) && v >= 0 && v < cells;
  if (!Array.isArray(s) || s.length < 1 + FIELDS || (s.length - 1) % FIELDS !== 0) return false;
  if (s[0] !== -1 && !isCell(s[0])) return false;
  for (let k = 1; k < s.length; k += FIELDS) {
    if (!isCell(s[k]) || !okState(g, s[k], s[k + 1]) || !okState(g, s[k], s[k + 2])) return false;
  }
  return true;
}
