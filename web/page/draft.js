// The draft: saved a moment after each change, restored at start.
import { shape } from "../shared/board.js";
import { boards, isSymbolSet } from "../shared/catalogue.js";
import { call } from "./api.js";
import { st, PERS } from "./state.js";

let saveTimer = 0;

export function save() {
  clearTimeout(saveTimer);
  saveTimer = setTimeout(() => {
    call("/api/draft", st).catch(() => {});
  }, 400);
}

// The draft is ours, but settings.json can be edited by hand: take a field only
// when it has the type the page works with, so a bad file cannot break the page.
export function restore(d) {
  if (!d || typeof d !== "object") return;
  if (typeof d.title === "string") st.title = cutTitle(d.title);
  if (boards().some((b) => b.size === d.size)) st.size = d.size;
  if (PERS.includes(d.per)) st.per = d.per;
  if (typeof d.sols === "boolean") st.sols = d.sols;
  if (isSymbolSet(d.symbols)) st.symbols = d.symbols;
  if (typeof d.nameLine === "boolean") st.nameLine = d.nameLine;
  if (typeof d.showLevels === "boolean") st.showLevels = d.showLevels;
  if (Array.isArray(d.puzzles) && d.puzzles.every(okPuzzle)) st.puzzles = d.puzzles;
  if (d.counts && typeof d.counts === "object" && !Array.isArray(d.counts)) st.counts = d.counts;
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
