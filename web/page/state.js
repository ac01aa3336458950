// ---------- Page state ----------

const st = {
  title: "",
  size: 9,
  counts: { easy: 2, medium: 2, hard: 1, expert: 1 },
  per: 4,
  sols: true,
  puzzles: [],
  seed: 0,
  symbols: "digits",
  nameLine: false,
  showLevels: true,
};
let tab = "cards";

// The names come from the board script, which has them from the server.
const LV = [
  { id: "easy", name: SB.NAMES.easy, desc: "פותרים במבט ישיר", color: "#22c55e" },
  { id: "medium", name: SB.NAMES.medium, desc: "צריך לחפש איפה כל ספרה", color: "#3b82f6", ink: "#60a5fa" },
  { id: "hard", name: SB.NAMES.hard, desc: "דרכים מתקדמות", color: "#f97316" },
  { id: "expert", name: SB.NAMES.expert, desc: "מעט ספרות, אתגר אמיתי", color: "#dc2626", ink: "#f87171" },
];
// A pill's text takes `ink` where the level's colour is too dark to read on the panel.
const LVC = {};
for (const l of LV) LVC[l.id] = l;

const $ = (id) => document.getElementById(id);
const PERS = [1, 2, 4, 6];
const LIMIT = 60;
const SVGNS = "http://www.w3.org/2000/svg";

function button(cls, text, onClick) {
  const b = el("button", cls, text);
  b.type = "button";
  b.addEventListener("click", onClick);
  return b;
}

// The sizes the panel offers, each with how many of the levels (from easy)
// it has: 6×6 no expert, 4×4 easy and medium only.
const SIZES = { 9: 4, 6: 3, 4: 2 };

function levels() {
  return LV.slice(0, SIZES[st.size] || LV.length);
}

// Shapes fit the small boards only; a booklet that holds a 9×9 board shows
// digits where the panel asks for shapes.
const SHAPES_UP_TO = SB.SYMBOLS.shapes.length;

function symbolsFor(puzzles) {
  if (st.symbols === "shapes" && puzzles.some((p) => SB.shape(p.size).n > SHAPES_UP_TO)) return "digits";
  return st.symbols;
}

function count(id) {
  const v = st.counts[id];
  return typeof v === "number" && v > 0 ? Math.floor(v) : 0;
}

function total() {
  return levels().reduce((t, l) => t + count(l.id), 0);
}

function newSeed() {
  return Math.floor(Math.random() * 1e12);
}

function booklet() {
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

function counted(n, word) {
  return n === 1 ? WORDS[word][0] : n + " " + WORDS[word][1];
}

// The sheets the saved file will have: the puzzles' pages, then the denser
// solution pages when they are asked for.
function sheetsFor(n) {
  let p = Math.ceil(n / st.per);
  if (st.sols) p += Math.ceil(n / SB.SOLUTION_LAYOUT[st.per]);
  return counted(p, "page") + (st.sols ? " עם הפתרונות" : "");
}

// Texts with a count, in one place.
const SAY = {
  made: (n) => (n === 1 ? "נוצר סודוקו חדש ✓" : "נוצרו " + n + " סודוקו חדשים ✓"),
  making: (n) => "יוצרים " + counted(n, "sudoku") + ", ובודקים " +
    (n === 1 ? "שיש לו" : "שלכל אחד יש") + " פתרון אחד בדיוק...",
  mistakes: (n) => "יש " + counted(n, "mistake") + ", " + (n === 1 ? "היא מסומנת" : "הן מסומנות") + " באדום",
  left: (n) => (n === 0 ? "כל המשבצות מלאות" : (n === 1 ? "נשארה " : "נשארו ") + counted(n, "cell")),
  solved: "נפתר! ✓",
  hints: (n) => (n ? " · עם " + counted(n, "hint") : " · בלי רמזים!"),
  copies: (n, of) => (n === 1 ? "נוסף עותק של סודוקו " + of : "נוספו " + n + " עותקים של סודוקו " + of) + " ✓",
};
