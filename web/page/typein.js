// A puzzle from a book or a newspaper: the user types its givens on an empty
// board (or pastes them as one line), the server says whether it has no
// solution, one or several, and how hard a proper one is. A proper one can be
// played and added to the booklet.
import { el } from "../shared/el.js";
import { board, shape, cellAt } from "../shared/board.js";
import { boards, board as boardKind, variants } from "../shared/catalogue.js";
import { st, $, segColumns, LIMIT, level } from "./state.js";
import { call } from "./api.js";
import { toast, lockPage } from "./notice.js";
import { save } from "./draft.js";
import { peers } from "./rules.js";
import { drawResults } from "./results.js";
import { openGame, isPlaying } from "./game.js";

// The boards that can be typed in, each with how many characters a pasted
// line of it has.
const typeable = () => boards().filter((b) => b.typeIn);
// The variants that can be typed in on a board of size n: those whose rules
// need nothing drawn but the digits (a jigsaw's regions or a killer's cages
// would have to be drawn by hand first).
const typeableVariants = (n) => variants().filter((v) => v.typeIn && v.sizes.includes(n));
// Every sentence of the dialog.
const TYPE_TEXT = {
  none: "לסודוקו הזה אין פתרון. כדאי לבדוק שכל הספרות הוקלדו נכון.",
  many: "לסודוקו הזה יש יותר מפתרון אחד, ולכן הוא לא סודוקו תקין. אולי חסרה ספרה?",
  one: (p) => "סודוקו תקין: יש לו פתרון אחד בדיוק. הרמה שלו לפי הבדיקה שלנו: " + level(p.level).name + ".",
  beyond: " הוא קשה אפילו יותר מהלוחות שאנחנו יוצרים.",
  repeated: (x) => "ספרות שחוזרות באותה שורה, עמודה" + (x ? ", ריבוע או אלכסון" : " או ריבוע") +
    " מסומנות באדום: כך אין לסודוקו פתרון.",
  paste: (k) => "או מדביקים כאן " + k + " תווים, שורה אחרי שורה כמו בספר: ספרות, ובמקום משבצת ריקה נקודה או 0.",
  pasteBad: (k) => "כדי למלא את הלוח צריך " + k + " תווים: ספרות, ובמקום משבצת ריקה נקודה או 0.",
  full: "בחוברת כבר יש " + LIMIT + " לוחות, אי אפשר להוסיף עוד.",
  added: (k) => "הסודוקו נוסף לחוברת, סודוקו " + k + ".",
  noCode: "מקלידים את הקוד שמודפס ליד הלוח, למשל 9021-2345-6789-52.",
  title: "הסודוקו שהקלדתם",
};
const TYPE_GRADE_BEYOND = 5;

// The board being typed: its size, its digits, the selected cell, and the
// answer of the last check while the board has not changed since.
let T = null;
let typeFrom = null;

// The panel's size where it can be typed in, else the first board that can.
function openTypeIn() {
  typeFrom = document.activeElement;
  const n = boardKind(st.size).typeIn ? st.size : typeable()[0].size;
  T = { n: n, grid: new Array(n * n).fill(0), sel: 0, checked: null, variant: typedVariant(n, st.variant) };
  for (const r of document.getElementsByName("tSize")) r.checked = Number(r.value) === T.n;
  $("tCode").value = "";
  $("tCodeSay").textContent = "";
  $("tCodeSay").classList.remove("err");
  $("typein").hidden = false;
  lockPage();
  drawTypeIn();
  $("tBoard").focus();
}

function closeTypeIn() {
  $("typein").hidden = true;
  T = null;
  lockPage();
  if (typeFrom && typeFrom.isConnected) typeFrom.focus();
  typeFrom = null;
}

// A new empty board of size n (the same size again only when asked to clear).
// The variant a board of size n is typed in: `want` where it can be, else classic.
function typedVariant(n, want) {
  return typeableVariants(n).some((v) => v.id === want) ? want : "classic";
}

function typeSize(n, clear) {
  if (!T || (T.n === n && !clear)) return;
  T = { n: n, grid: new Array(n * n).fill(0), sel: 0, checked: null, variant: typedVariant(n, T.variant) };
  drawTypeIn();
}

function typeVariant(id) {
  if (!T || T.variant === id) return;
  T.variant = id;
  T.checked = null;
  drawTypeIn();
}

// One radio button per variant the board can be typed in, when it has more
// than one; made again only for another size, so that the focus stays on them.
function drawTypeVariants() {
  const seg = $("tVariants"), offered = typeableVariants(T.n);
  if (seg.dataset.n === String(T.n)) {
    for (const r of seg.querySelectorAll("input")) r.checked = r.value === T.variant;
    return;
  }
  seg.dataset.n = String(T.n);
  seg.replaceChildren();
  seg.hidden = offered.length < 2;
  segColumns(seg, offered.length);
  for (const v of offered) {
    const lab = el("label"), r = el("input");
    r.type = "radio";
    r.name = "tVariant";
    r.value = v.id;
    r.checked = v.id === T.variant;
    r.title = v.rule;
    r.addEventListener("change", () => typeVariant(v.id));
    lab.append(r, el("span", "", v.name));
    seg.append(lab);
  }
}

// Cells that repeat a digit of a peer.
function typeRepeats() {
  const s = shape(T.n), g = { n: s.n, br: s.br, bc: s.bc, p: { variant: T.variant } };
  const bad = new Set();
  for (let a = 0; a < T.grid.length; a++)
    for (let b = a + 1; b < T.grid.length; b++)
      if (T.grid[a] && T.grid[a] === T.grid[b] && peers(g, a, b)) bad.add(a).add(b);
  return bad;
}

function drawTypeIn() {
  const n = T.n;
  const b = board({ size: n, grid: T.grid, variant: T.variant });
  b.setAttribute("role", "none");
  b.removeAttribute("aria-label");
  const bad = typeRepeats();
  const cells = [...b.querySelectorAll(":scope > .sc")], marks = b.querySelector(":scope > .mk");
  cells.forEach((c, i) => {
    if (i === T.sel) c.classList.add("sel");
    if (bad.has(i)) c.classList.add("bad");
    c.id = "tc" + i;
    c.setAttribute("role", "gridcell");
    c.setAttribute("aria-label", "שורה " + (Math.floor(i / n) + 1) + ", עמודה " + (i % n + 1) + ": " + (T.grid[i] || "ריק"));
    c.setAttribute("aria-selected", String(i === T.sel));
  });
  for (let r = 0; r < n; r++) {
    const row = el("div", "sr");
    row.setAttribute("role", "row");
    row.append(...cells.slice(r * n, r * n + n));
    b.append(row);
  }
  if (marks) b.append(marks);
  drawTypeVariants();
  $("tBoard").replaceChildren(b);
  $("tBoard").setAttribute("aria-activedescendant", "tc" + T.sel);
  $("tPasteLab").textContent = TYPE_TEXT.paste(boardKind(n).typeIn.paste);
  const c = T.checked;
  $("tResult").textContent = c ? c.text : bad.size ? TYPE_TEXT.repeated(T.variant === "x") : "";
  $("tResult").classList.toggle("err", bad.size > 0 || (!!c && c.solutions !== 1));
  $("tCheck").disabled = T.grid.every((v) => !v);
  $("tPlay").hidden = $("tAdd").hidden = !(c && c.solutions === 1);
}

function typeDigit(d) {
  if (!T) return;
  T.grid[T.sel] = d;
  T.checked = null;
  drawTypeIn();
}

// Pasted text: digits, and '.' or '0' for an empty cell; white space and the
// separators people put between rows are skipped. Its length tells the board.
// The line reads the board as it is printed, row by row from the top and each
// row from the left: the first character is the top left cell as drawn.
export function pastedGrid(text) {
  const chars = [...String(text)].filter((ch) => /[0-9.]/.test(ch));
  const kind = typeable().find((b) => b.typeIn.paste === chars.length);
  const digits = chars.map((ch) => (ch === "." ? 0 : Number(ch)));
  if (!kind || kind.size * kind.size !== chars.length || digits.some((d) => d > kind.size)) return null;
  const n = kind.size, grid = new Array(n * n).fill(0);
  digits.forEach((d, k) => { grid[cellAt(n, Math.floor(k / n), k % n)] = d; });
  return { n: n, grid: grid };
}

function typePaste(text) {
  const got = pastedGrid(text);
  if (!got) {
    $("tResult").textContent = TYPE_TEXT.pasteBad(boardKind(T.n).typeIn.paste);
    $("tResult").classList.add("err");
    return false;
  }
  for (const r of document.getElementsByName("tSize")) r.checked = Number(r.value) === got.n;
  T = { n: got.n, grid: got.grid, sel: 0, checked: null, variant: typedVariant(got.n, T.variant) };
  drawTypeIn();
  return true;
}

function typeKey(e) {
  const k = e.key, n = T.n;
  if (e.target === $("tPaste") || e.target === $("tCode") || e.target.name === "tSize") return;
  if (e.ctrlKey || e.metaKey || e.altKey) return;
  if (k.length === 1 && k >= "1" && k <= "9") {
    e.preventDefault();
    if (Number(k) <= n) typeDigit(Number(k));
  } else if (k === "Backspace" || k === "Delete" || k === "0" || k === "." || k === " ") {
    e.preventDefault();
    typeDigit(0);
  } else if (k === "ArrowUp" || k === "ArrowDown" || k === "ArrowLeft" || k === "ArrowRight") {
    e.preventDefault();
    let r = Math.floor(T.sel / n), c = T.sel % n;
    if (k === "ArrowUp") r = (r + n - 1) % n;
    else if (k === "ArrowDown") r = (r + 1) % n;
    else if (k === "ArrowLeft") c = (c + 1) % n;
    else c = (c + n - 1) % n;
    T.sel = r * n + c;
    drawTypeIn();
  }
}

async function typeCheck() {
  if (!T) return;
  const t = T, grid = t.grid.slice();
  $("tCheck").disabled = true;
  try {
    const r = await call("/api/check", { size: t.n, grid: grid, variant: t.variant });
    if (T !== t || t.grid.some((v, i) => v !== grid[i])) return;
    let text = r.solutions === 0 ? TYPE_TEXT.none : r.solutions === 1 ? TYPE_TEXT.one(r) : TYPE_TEXT.many;
    if (r.solutions === 1 && r.grade >= TYPE_GRADE_BEYOND) text += TYPE_TEXT.beyond;
    t.checked = { solutions: r.solutions, text: text, level: r.level, solution: r.solution };
  } catch (e) {
    if (T !== t) return;
    t.checked = { solutions: -1, text: (e && e.message) || "משהו השתבש" };
  }
  drawTypeIn();
  $(t.checked.solutions === 1 ? "tPlay" : "tBoard").focus();
}

// The typed puzzle as the booklet keeps a puzzle: its seed 0, its givens
// counted, and no code: nothing but its givens makes it again.
function typedPuzzle() {
  const c = T.checked;
  return { size: T.n, level: c.level, grid: T.grid.slice(), solution: c.solution.slice(), seed: 0,
    clues: T.grid.filter((v) => v !== 0).length, variant: T.variant };
}

function typePlay() {
  if (!T || !T.checked || T.checked.solutions !== 1) return;
  openGame({ puzzle: typedPuzzle(), title: TYPE_TEXT.title, fresh: true });
}

function typeAdd() {
  if (!T || !T.checked || T.checked.solutions !== 1) return;
  if (st.puzzles.length >= LIMIT) {
    $("tResult").textContent = TYPE_TEXT.full;
    $("tResult").classList.add("err");
    return;
  }
  addPuzzle(typedPuzzle());
}

// A printed code makes its puzzle again, on the server, and the puzzle joins
// the booklet as it was made: with its level, its variant and its code.
async function fromCode(e) {
  e.preventDefault();
  const say = (text) => {
    $("tCodeSay").textContent = text;
    $("tCodeSay").classList.toggle("err", !!text);
  };
  const code = $("tCode").value.trim();
  if (!code) {
    say(TYPE_TEXT.noCode);
    $("tCode").focus();
    return;
  }
  if (st.puzzles.length >= LIMIT) {
    say(TYPE_TEXT.full);
    return;
  }
  const t = T;
  $("tFromCode").disabled = true;
  try {
    const p = await call("/api/puzzle", { code: code });
    if (T !== t) return;
    if (st.puzzles.length >= LIMIT) {
      say(TYPE_TEXT.full);
      return;
    }
    $("tCode").value = "";
    say("");
    addPuzzle(p);
  } catch (err) {
    if (T !== t) return;
    say((err && err.message) || "משהו השתבש");
    $("tCode").focus();
  } finally {
    $("tFromCode").disabled = false;
  }
}

function addPuzzle(p) {
  st.puzzles = st.puzzles.concat([p]);
  save();
  drawResults();
  const k = st.puzzles.length;
  closeTypeIn();
  toast(TYPE_TEXT.added(k));
}

export function wireTypeIn() {
  $("typeIn").addEventListener("click", openTypeIn);
  $("tClose").addEventListener("click", closeTypeIn);
  $("tCheck").addEventListener("click", typeCheck);
  $("tPlay").addEventListener("click", typePlay);
  $("tAdd").addEventListener("click", typeAdd);
  $("tCodeForm").addEventListener("submit", fromCode);
  $("tClear").addEventListener("click", () => {
    if (T) typeSize(T.n, true);
  });
  const seg = $("tSizes");
  segColumns(seg, typeable().length);
  for (const { size: n } of typeable()) {
    const lab = el("label"), r = el("input");
    r.type = "radio";
    r.name = "tSize";
    r.value = String(n);
    r.addEventListener("change", () => typeSize(n));
    lab.append(r, el("span", "", n + "×" + n));
    seg.append(lab);
  }
  $("tBoard").addEventListener("click", (e) => {
    const c = e.target.closest(".sc");
    if (c && T) {
      T.sel = Number(c.dataset.i);
      drawTypeIn();
    }
  });
  $("tPaste").addEventListener("input", () => {
    if (typePaste($("tPaste").value)) $("tPaste").value = "";
  });
  $("typein").addEventListener("paste", (e) => {
    if (!T || e.target === $("tPaste") || e.target === $("tCode")) return;
    e.preventDefault();
    typePaste(e.clipboardData.getData("text"));
  });
  $("typein").addEventListener("keydown", (e) => {
    if (!T || isPlaying()) return;
    if (e.key === "Escape") {
      e.preventDefault();
      closeTypeIn();
    } else typeKey(e);
  });
}
