// The page's state, the draft that is saved to the server whole, and the
// facts and words the other parts share.
import { el } from "../shared/el.js";
import { shape } from "../shared/board.js";
import { board as kind, levelName, symbolsFor, solutionLayout } from "../shared/catalogue.js";

export const st = {
  title: "",
  size: 9,
  // The rules of the puzzles to make: an id of the catalogue's variants that
  // the size offers.
  variant: "classic",
  counts: { easy: 2, medium: 2, hard: 1, expert: 1 },
  per: 4,
  sols: true,
  puzzles: [],
  seed: 0,
  symbols: "digits",
  nameLine: false,
  showLevels: true,
  // The panel's size and counts the puzzles were made by; null before any.
  made: null,
};

// How the panel shows each level; its names come from the catalogue. A pill's
// text takes `ink` where the level's colour is too dark to read on the panel.
const LOOK = {
  easy: { desc: "פותרים במבט ישיר", color: "#22c55e" },
  medium: { desc: "צריך לחפש איפה כל ספרה", color: "#3b82f6", ink: "#60a5fa" },
  hard: { desc: "דרכים מתקדמות", color: "#f97316" },
  expert: { desc: "מעט ספרות, אתגר אמיתי", color: "#dc2626", ink: "#f87171" },
};
const PLAIN = { desc: "", color: "#94a3b8" };

// A level id as the page shows it: its name, description and colours; an id
// the catalogue does not know shows as the first level.
export function level(id) {
  if (!levelName(id)) id = kind(9).levels[0];
  return { id: id, name: levelName(id), ...(LOOK[id] || PLAIN) };
}

export const $ = (id) => document.getElementById(id);
export const PERS = [1, 2, 4, 6];
export const LIMIT = 60;
export const SVGNS = "http://www.w3.org/2000/svg";

// A row of k segment buttons, side by side; three or more stack their text.
export function segColumns(box, k) {
  box.style.gridTemplateColumns = "repeat(" + k + ", 1fr)";
  box.classList.toggle("three", k >= 3);
}

export function button(cls, text, onClick) {
  const b = el("button", cls, text);
  b.type = "button";
  b.addEventListener("click", onClick);
  return b;
}

// The levels the panel's size offers, in the catalogue's order.
export function levels() {
  return kind(st.size).levels.map(level);
}

// What puzzle p's board shows: the booklet's symbols where it can show them,
// else digits; the same on the cards, in the game and on paper.
export function shows(p) {
  return symbolsFor(p, st.symbols);
}

// The level's name, and the board's size where it is not the usual 9×9.
export function levelLabel(p) {
  const n = shape(p.size).n;
  return level(p.level).name + (n !== 9 ? " · " + n + "×" + n : "");
}

export function count(id) {
  const v = st.counts[id];
  return typeof v === "number" && v > 0 ? Math.floor(v) : 0;
}

export function total() {
  return levels().reduce((t, l) => t + count(l.id), 0);
}

// Nine digits: enough that two batches hardly ever share a seed, and the code
// printed beside each board stays short enough to read aloud.
export function newSeed() {
  return Math.floor(Math.random() * 1e9);
}

export function booklet() {
  // The set the user chose: every printed board that can show it does, and a
  // board that cannot (a 9×9 among shapes) prints digits.
  return { title: st.title, perPage: st.per, solutions: st.sols, puzzles: st.puzzles,
    symbols: st.symbols, nameLine: st.nameLine, showLevels: st.showLevels };
}

// ---------- Counted words ----------
// Hebrew says "one board", not "1 boards": each counted word has its phrase for
// one and its plural, which follows the number.
const WORDS = {
  board: ["לוח אחד", "לוחות"],
  page: ["דף אחד", "דפים"],
  sudoku: ["סודוקו אחד", "סודוקו"],
  mistake: ["טעות אחת", "טעויות"],
  hint: ["רמז אחד", "רמזים"],
  given: ["נתונה אחת", "נתונות"],
  copy: ["עותק אחד", "עותקים"],
  cell: ["משבצת אחת", "משבצות"],
};

export function counted(n, word) {
  return n === 1 ? WORDS[word][0] : n + " " + WORDS[word][1];
}

// The sheets the saved file will have: the puzzles' pages, then the denser
// solution pages when they are asked for.
export function sheetsFor(n) {
  let p = Math.ceil(n / st.per);
  if (st.sols) p += Math.ceil(n / solutionLayout(st.per));
  return counted(p, "page") + (st.sols ? " עם הפתרונות" : "");
}

// Texts with a count, in one place.
export const SAY = {
  made: (n) => (n === 1 ? "נוצר סודוקו חדש ✓" : "נוצרו " + n + " סודוקו חדשים ✓"),
  making: (n) => "יוצרים " + counted(n, "sudoku") + ", ובודקים " +
    (n === 1 ? "שיש לו" : "שלכל אחד יש") + " פתרון אחד בדיוק...",
  mistakes: (n) => "יש " + counted(n, "mistake") + ", " + (n === 1 ? "היא מסומנת" : "הן מסומנות") + " באדום",
  left: (n) => (n === 0 ? "כל המשבצות מלאות" : (n === 1 ? "נשארה " : "נשארו ") + counted(n, "cell")),
  solved: "נפתר! ✓",
  hints: (n) => (n ? " · עם " + counted(n, "hint") : " · בלי רמזים!"),
  copies: (n, of) => (n === 1 ? "נוסף עותק של סודוקו " + of : "נוספו " + n + " עותקים של סודוקו " + of) + " ✓",
};
