// The results: the cards or the sheets of the puzzles made, and making,
// replacing and copying them.
import { el } from "../shared/el.js";
import { board } from "../shared/board.js";
import { st, $, LIMIT, button, level, levels, levelLabel, count, newSeed, booklet, counted, sheetsFor, shows, SAY } from "./state.js";
import { call } from "./api.js";
import { toast, hideToast, busy, fail } from "./notice.js";
import { save } from "./draft.js";
import { printIt, saveAs } from "./export.js";
import { openGame, closeGame, hasGame, forgetGame, dropGames, takeGames, putGames, playedAny } from "./game.js";

// The view shown: "cards" or "pages".
let tab = "cards";

const DEMO = [
  5, 3, 0, 0, 7, 0, 0, 0, 0, 6, 0, 0, 1, 9, 5, 0, 0, 0, 0, 9, 8, 0, 0, 0, 0, 6, 0,
  8, 0, 0, 0, 6, 0, 0, 0, 3, 4, 0, 0, 8, 0, 3, 0, 0, 1, 7, 0, 0, 0, 2, 0, 0, 0, 6,
  0, 6, 0, 0, 0, 0, 2, 8, 0, 0, 0, 0, 4, 1, 9, 0, 0, 5, 0, 0, 0, 0, 8, 0, 0, 7, 9,
];

// Line icons of the output buttons, 24 units, 2-unit strokes in the text colour.
const ICONS = {
  print: '<path d="M7 9V3h10v6"/><rect x="3" y="9" width="18" height="8" rx="2"/><path d="M7 14h10v7H7z"/><path d="M17 12h.01"/>',
  pdf: '<path d="M14 3H6a1 1 0 0 0-1 1v16a1 1 0 0 0 1 1h12a1 1 0 0 0 1-1V8z"/><path d="M14 3v5h5"/><path d="M8.5 13h7M8.5 17h7"/>',
  word: '<path d="M14 3H6a1 1 0 0 0-1 1v16a1 1 0 0 0 1 1h12a1 1 0 0 0 1-1V8z"/><path d="M14 3v5h5"/><path d="M8 12l1.4 6 2.6-5 2.6 5 1.4-6"/>',
};

function iconButton(cls, icon, text, onClick) {
  const b = button(cls, "", onClick);
  b.innerHTML = '<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" ' +
    'stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">' + ICONS[icon] + "</svg>";
  b.append(el("span", "", text));
  return b;
}

function givens(p) {
  return typeof p.clues === "number" ? p.clues : p.grid.filter((v) => v !== 0).length;
}

// Cards whose puzzle "🔄 אחר" replaced since the batch was made: they carry a mark.
let replaced = new Set();
let countEl = null;

// Copies for a class carry, in the puzzle record and so in the draft, the
// seed of the puzzle they were made from (`copyOf`) and their number among
// its copies (`copy`); their own seed makes them again from it (/api/variants
// with the original, one copy and that seed), and so does their code. The original is the nearest
// puzzle before a copy that is no copy and has that seed: copies go right
// after it.
const isCopy = (p) => typeof p.copyOf === "number";

function originalOf(i) {
  const c = st.puzzles[i];
  if (!isCopy(c)) return -1;
  for (let j = i - 1; j >= 0; j--) {
    const q = st.puzzles[j];
    if (!isCopy(q) && q.seed === c.copyOf) return j;
  }
  return -1;
}

export function drawCount() {
  if (countEl) countEl.textContent = counted(st.puzzles.length, "board") + " · " + sheetsFor(st.puzzles.length);
}

// Whether the panel now asks for another batch than the one the results were
// made by (another size or other counts): saving then still saves the puzzles
// shown, and says so. Puzzles typed in, copies and replacements are no
// setting and change nothing here.
function stale() {
  const m = st.made;
  if (!st.puzzles.length || !m) return false;
  if (m.size !== st.size || (m.variant || "classic") !== st.variant) return true;
  return levels().some((l) => count(l.id) !== (m.counts[l.id] || 0));
}

// The panel's settings a batch is made by, kept with it in the draft.
function settingsNow() {
  const counts = {};
  for (const l of levels()) counts[l.id] = count(l.id);
  return { size: st.size, variant: st.variant, counts: counts };
}

export function drawStale() {
  const s = $("stale");
  if (s) s.hidden = !stale();
}

const TABS = [["cards", "הלוחות"], ["pages", "תצוגת הדפים"]];

// The view tabs: one tab stop, arrows and Home/End move between them and
// switch the view at once.
function tabList() {
  const tabs = el("div", "tabs");
  tabs.setAttribute("role", "tablist");
  tabs.setAttribute("aria-label", "תצוגה");
  for (const [id, text] of TABS) {
    const t = button("", text, () => showTab(id));
    t.id = "tab-" + id;
    t.setAttribute("role", "tab");
    t.setAttribute("aria-selected", String(tab === id));
    t.setAttribute("aria-controls", "view");
    t.tabIndex = tab === id ? 0 : -1;
    tabs.append(t);
  }
  tabs.addEventListener("keydown", (e) => {
    const k = TABS.findIndex(([id]) => id === tab);
    // Right to left: the next tab stands to the left.
    const to = { ArrowLeft: k + 1, ArrowRight: k - 1, Home: 0, End: TABS.length - 1 }[e.key];
    if (to === undefined) return;
    e.preventDefault();
    showTab(TABS[(to + TABS.length) % TABS.length][0]);
  });
  return tabs;
}

function showTab(id) {
  if (tab !== id) {
    tab = id;
    drawResults();
  }
  $("tab-" + id).focus();
}

export function drawResults() {
  const box = $("results");
  box.replaceChildren();
  countEl = null;
  if (!st.puzzles.length) {
    const empty = el("div", "empty");
    empty.append(board({ size: 9, grid: DEMO }, { label: "לוח סודוקו לדוגמה" }),
      el("h2", "", 'בוחרים, ולוחצים "יצירת סודוקו"'),
      el("p", "", "בכל לחיצה נוצרים לוחות חדשים לגמרי, ולכל אחד יש פתרון אחד בדיוק."));
    box.append(empty);
    return;
  }
  const bar = el("div", "bar");
  countEl = el("span", "cnt");
  drawCount();
  const outs = el("div", "outs");
  outs.append(
    iconButton("btn gold", "print", "הדפסה", printIt),
    iconButton("btn", "pdf", "PDF", () => saveAs("pdf")),
    iconButton("btn", "word", "Word", () => saveAs("docx")));
  const note = el("p", "stale", "ההגדרות בצד השתנו: ההדפסה והשמירה הן של הלוחות שכאן. ליצירה לפי ההגדרות: ✨ יצירת סודוקו");
  note.id = "stale";
  note.setAttribute("role", "status");
  const ttl = el("div", "ttl");
  const h = el("h2", "", "הסודוקו שלכם");
  h.id = "resultsH";
  h.tabIndex = -1;
  ttl.append(h, countEl);
  bar.append(ttl, el("span", "grow"), tabList(), outs, note);
  box.append(bar);
  drawStale();

  const view = el("div", tab === "pages" ? "view" : "view cards");
  view.id = "view";
  view.setAttribute("role", "tabpanel");
  view.setAttribute("aria-labelledby", "tab-" + tab);
  box.append(view);
  if (tab === "pages") {
    view.classList.add("frameWrap");
    const f = el("iframe");
    f.id = "frame";
    f.title = "תצוגת הדפים";
    view.append(f);
    preview();
    return;
  }
  st.puzzles.forEach((p, i) => view.append(card(p, i)));
}

function card(p, i) {
  const l = level(p.level);
  const c = el("article", "card");
  const lab = el("div", "lab");
  const pill = el("span", "pill", levelLabel(p));
  pill.style.color = l.ink || l.color;
  pill.style.background = l.color + "22";
  lab.append(el("span", "", "סודוקו " + (i + 1)), pill);
  if (replaced.has(i)) lab.append(el("span", "fresh", "הוחלף"));
  const from = originalOf(i);
  if (from >= 0) {
    const mark = el("span", "fresh", "עותק של " + (from + 1));
    if (p.copy) mark.title = "עותק מספר " + p.copy;
    lab.append(mark);
  }
  lab.append(el("span", "giv", counted(givens(p), "given")));
  if (replaced.has(i)) c.classList.add("fresh");
  const acts = el("div", "acts");
  const play = button("btn gold", hasGame(i) ? "▶ להמשיך" : "▶ לשחק", () => openGame({ index: i }));
  play.dataset.play = String(i);
  const other = button("btn", "🔄 אחר", () => replace(i, other));
  other.title = "להחליף את הלוח הזה בלוח חדש באותה רמה";
  other.dataset.other = String(i);
  const more = button("btn copy", "👥 עותקים לכיתה", () => askCopies(i, c));
  more.title = "אותו סודוקו בכמה גרסאות שנראות אחרת, באותה רמה, לכל ילד בכיתה";
  more.dataset.copies = String(i);
  acts.append(play, other, more);
  c.append(lab, board(p, { symbols: shows(p),
    label: "סודוקו " + (i + 1) + ", " + levelLabel(p) + ", " + counted(givens(p), "given") }));
  if (p.code) c.append(codeLine(p.code));
  c.append(acts);
  return c;
}

// The code printed beside the board, which makes the puzzle again from the
// typing dialog: digits, left to right inside the right-to-left line.
function codeLine(code) {
  const line = el("p", "code", "קוד: ");
  const digits = el("bdi", "", code);
  digits.dir = "ltr";
  line.append(digits);
  line.title = "הקוד שמודפס ליד הלוח: מקלידים אותו ב\"הקלדת סודוקו\" ומקבלים את אותו לוח";
  return line;
}

// A new batch drops what the user put into the old one: the puzzles picked
// with "🔄 אחר" and the games in progress. Then its notice offers the way back.
export async function make() {
  const items = [];
  for (const l of levels()) for (let k = 0; k < count(l.id); k++) items.push(l.id);
  if (!items.length) {
    toast("בחרו כמה סודוקו ליצור", true);
    return;
  }
  const seed = newSeed();
  busy(SAY.making(items.length));
  try {
    const r = await call("/api/generate", { size: st.size, variant: st.variant, items: items, seed: seed });
    if (!Array.isArray(r)) throw new Error("");
    busy();
    const back = replaced.size || playedAny() ?
      { puzzles: st.puzzles, seed: st.seed, made: st.made, replaced: replaced, games: takeGames() } : null;
    st.seed = seed;
    st.puzzles = r;
    st.made = settingsNow();
    replaced = new Set();
    dropGames();
    save();
    drawResults();
    $("resultsH").focus();
    toast(SAY.made(r.length), false, back ? [{ text: "↶ להחזיר את הקודמים", action: () => undoBatch(back) }] : []);
  } catch (e) {
    fail(e);
  }
}

function undoBatch(back) {
  hideToast();
  closeGame();
  st.puzzles = back.puzzles;
  st.seed = back.seed;
  st.made = back.made;
  replaced = back.replaced;
  putGames(back.games);
  save();
  drawResults();
  $("resultsH").focus();
}

// A reply that arrives after a new batch replaced the list belongs to the old
// list and is dropped, so it cannot overwrite a puzzle of the new one.
async function replace(i, btn) {
  const list = st.puzzles;
  const p = list[i];
  btn.disabled = true;
  btn.setAttribute("aria-busy", "true");
  try {
    const r = await call("/api/generate", { size: p.size, variant: p.variant || "classic", items: [p.level], seed: newSeed() });
    if (st.puzzles !== list) return;
    if (!Array.isArray(r) || !r.length) throw new Error("");
    st.puzzles[i] = r[0];
    replaced.add(i);
    forgetGame(i);
    save();
    const hadFocus = document.activeElement === btn;
    drawResults();
    const again = $("results").querySelector('[data-other="' + i + '"]');
    if (hadFocus && again) again.focus();
  } catch (e) {
    btn.disabled = false;
    btn.removeAttribute("aria-busy");
    fail(e);
  }
}

// ---------- Copies for a class ----------
// The card asks how many; the copies go right after it, as puzzles of their
// own (each with its solution page entry), up to the booklet's limit.
function askCopies(i, cardEl) {
  const room = LIMIT - st.puzzles.length;
  if (room < 1) {
    toast("אפשר עד 60 בכל פעם", true);
    return;
  }
  const acts = cardEl.querySelector(".acts");
  const form = el("form", "copies");
  const lab = el("label", "", "כמה עותקים?");
  const num = el("input", "text");
  num.type = "number";
  num.min = "1";
  num.max = String(room);
  num.value = String(Math.min(5, room));
  num.id = "copies-" + i;
  num.required = true;
  lab.htmlFor = num.id;
  const go = button("btn gold", "יצירה", () => {});
  go.type = "submit";
  const cancel = button("btn", "ביטול", () => {
    form.replaceWith(acts);
    acts.querySelector("[data-copies]").focus();
  });
  form.append(lab, num, go, cancel);
  form.addEventListener("submit", (e) => {
    e.preventDefault();
    const k = Math.floor(Number(num.value));
    if (!(k >= 1 && k <= room)) {
      toast(room === 1 ? "אפשר להוסיף עוד עותק אחד" : "אפשר להוסיף מ־1 עד " + room + " עותקים", true);
      num.focus();
      return;
    }
    makeCopies(i, k, go);
  });
  form.addEventListener("keydown", (e) => {
    if (e.key === "Escape") {
      e.stopPropagation();
      cancel.click();
    }
  });
  acts.replaceWith(form);
  num.focus();
  num.select();
}

// Copies of a copy are copies of its original, numbered on after its others.
async function makeCopies(i, k, btn) {
  const list = st.puzzles, from = originalOf(i), p = list[from >= 0 ? from : i];
  const original = { ...p };
  delete original.copyOf;
  delete original.copy;
  btn.disabled = true;
  busy("יוצרים " + counted(k, "copy") + "...");
  try {
    // The copies of a puzzle come in one order, from its own seed on, and
    // more copies go on from the last one made, so that each copy's code
    // stays short.
    const root = from >= 0 ? from : i;
    const mine = list.filter((q, j) => originalOf(j) === root);
    const last = mine.reduce((m, q) => (m && (m.copy || 0) >= (q.copy || 0) ? m : q), null);
    const had = last ? last.copy || 0 : 0;
    const r = await call("/api/variants", { puzzle: original, count: k, seed: last ? last.seed + 1 : p.seed });
    busy();
    if (st.puzzles !== list) return;
    if (!Array.isArray(r) || !r.length) throw new Error("");
    r.forEach((c, j) => Object.assign(c, { copyOf: p.seed, copy: had + j + 1 }));
    st.puzzles = list.slice(0, i + 1).concat(r, list.slice(i + 1));
    shiftAfter(i, r.length);
    save();
    drawResults();
    const first = $("results").querySelector('[data-play="' + (i + 1) + '"]');
    if (first) first.focus();
    toast(SAY.copies(r.length, i + 1));
  } catch (e) {
    btn.disabled = false;
    fail(e);
  }
}

// Puzzles after position i moved k places on: their marks and games go with them.
function shiftAfter(i, k) {
  replaced = new Set([...replaced].map((j) => (j > i ? j + k : j)));
  const moved = new Map();
  for (const [j, g] of takeGames()) {
    if (j > i) g.g.i = j + k;
    moved.set(j > i ? j + k : j, g);
  }
  putGames(moved);
}

// Reloads the sheets when they are shown; says whether they are.
export function refreshPreview() {
  if (tab !== "pages") return false;
  preview();
  return true;
}

async function preview() {
  if (!st.puzzles.length) return;
  try {
    const r = await call("/api/print", booklet());
    const f = $("frame");
    if (f) f.src = String(r.url).replace("&auto=1", "");
  } catch (e) {
    fail(e);
  }
}
