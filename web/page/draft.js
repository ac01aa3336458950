// The draft: saved a moment after each change, restored at start.
import { shape } from "../shared/board.js";
import { boards, isSymbolSet, variants } from "../shared/catalogue.js";
import { call } from "./api.js";
import { dropToast, otherToastShown, toast } from "./notice.js";
import { st, PERS } from "./state.js";
import { gamesForDraft, restoreGames } from "./game.js";

const SAVE_AFTER_MS = 400;
// A draft the disk refused is tried again this often, until it gets through.
const RETRY_MS = 5000;
const NOT_KEPT = " מה שעל המסך לא יישמר לפעם הבאה עד שהשמירה תצליח. ננסה שוב כל כמה שניות.";

let saveTimer = 0;
let waiting = false;  // a save waits for its timer
let refused = false;  // the last save was refused

export function save(after = SAVE_AFTER_MS) {
  clearTimeout(saveTimer);
  waiting = true;
  saveTimer = setTimeout(send, after);
}

// The server takes a draft of up to 256 KiB. The games' histories get what the
// rest of the draft leaves of it, less a margin, and no more than a share that
// keeps each save small.
const DRAFT_BYTES = 256 * 1024;
const HISTORY_SHARE = 96 * 1024;
const MARGIN = 4 * 1024;
const bytes = (v) => new TextEncoder().encode(JSON.stringify(v)).length;

// The page's state, and the games left unsolved when there are any (a draft
// from before games were kept has none, and reads the same way).
function draftNow() {
  const bare = gamesForDraft(0);
  if (!bare.length) return st;
  const rest = bytes({ ...st, games: bare });
  return { ...st, games: gamesForDraft(Math.max(0, Math.min(HISTORY_SHARE, DRAFT_BYTES - MARGIN - rest))) };
}

// A refused draft is said, and stays said until a save gets through: otherwise
// the booklet on the screen would be gone at the next start without a word.
// The first refusal is news and takes the notice's place; a later try that
// fails again brings the notice back only where no other one stands.
async function send() {
  waiting = false;
  try {
    await call("/api/draft", draftNow());
    refused = false;
    dropToast("draft");
  } catch (e) {
    if (!refused || !otherToastShown("draft")) toast(e.message + NOT_KEPT, true, null, { stay: true, kind: "draft" });
    refused = true;
    if (!waiting) save(RETRY_MS);
  }
}

// The draft is ours, but settings.json can be edited by hand: take a field only
// when it has the type the page works with, so a bad file cannot break the page.
export function restore(d) {
  if (!d || typeof d !== "object") return;
  if (typeof d.title === "string") st.title = cutTitle(d.title);
  if (boards().some((b) => b.size === d.size)) st.size = d.size;
  if (variants().some((v) => v.id === d.variant && v.sizes.includes(st.size))) st.variant = d.variant;
  if (PERS.includes(d.per)) st.per = d.per;
  if (typeof d.sols === "boolean") st.sols = d.sols;
  if (isSymbolSet(d.symbols)) st.symbols = d.symbols;
  if (typeof d.nameLine === "boolean") st.nameLine = d.nameLine;
  if (typeof d.showLevels === "boolean") st.showLevels = d.showLevels;
  if (Array.isArray(d.puzzles) && d.puzzles.every(okPuzzle)) st.puzzles = d.puzzles.map(okCopy);
  restoreGames(d.games);
  if (isRecord(d.counts)) st.counts = d.counts;
  st.made = okMade(d.made) ? d.made : madeBy(st.puzzles);
}

const isRecord = (v) => !!v && typeof v === "object" && !Array.isArray(v);
const isCount = (v) => Number.isInteger(v) && v >= 0;

// A copy's marks are kept only whole: the seed of its original and its number.
function okCopy(p) {
  if (Number.isInteger(p.copyOf) && (p.copy === undefined || (isCount(p.copy) && p.copy > 0))) return p;
  const q = { ...p };
  delete q.copyOf;
  delete q.copy;
  return q;
}

function okMade(m) {
  return isRecord(m) && boards().some((b) => b.size === m.size) && isRecord(m.counts) &&
    (m.variant === undefined || variants().some((v) => v.id === m.variant)) &&
    Object.values(m.counts).every(isCount);
}

// A draft from before the batch's settings were kept with it: the settings
// its puzzles show, when they are all of one size.
function madeBy(puzzles) {
  if (!puzzles.length || puzzles.some((p) => p.size !== puzzles[0].size)) return null;
  const counts = {};
  for (const p of puzzles) counts[p.level] = (counts[p.level] || 0) + 1;
  return { size: puzzles[0].size, counts: counts };
}

// The title field holds 80 UTF-16 units; a cut there must not split an emoji's
// surrogate pair, whose lone half the server would refuse in the next draft.
function cutTitle(t) {
  const cut = t.slice(0, 80);
  return /[\uD800-\uDBFF]$/.test(cut) ? cut.slice(0, -1) : cut;
}

function okPuzzle(p) {
  if (!p || typeof p !== "object") return false;
  const n = shape(p.size).n;
  return Array.isArray(p.grid) && p.grid.length === n * n &&
    Array.isArray(p.solution) && p.solution.length === n * n;
}
