// On-screen play. The game record G, while a game is open:
//   i (the puzzle's index in the list, -1 for one from outside it), p (the
//   puzzle), n, br, bc (its geometry), sym (the symbol set its board shows),
//   cur (the digits now), notes (pencil marks, bit d for digit d), sel (the
//   selected cell, -1 for none), noteMode, start (ms), done, hints (taken),
//   showBad (wrong digits marked), hinted and hintNotes (cells and notes a
//   hint filled), mark and ladder (the hint being shown and climbed), asking,
//   title (the game's heading), history (the steps to undo and redo).
// The rules (rules.js), the hints (hint.js) and the history (history.js) take
// it as their argument.
import { el } from "../shared/el.js";
import { board, shape } from "../shared/board.js";
import { glyph } from "../shared/catalogue.js";
import { st, $, button, levelLabel, shows, SAY } from "./state.js";
import { call } from "./api.js";
import { toast, dropToast, hideToast, placeToast, lockPage } from "./notice.js";
import { peers, isGiven, wrong, putDigit, solved } from "./rules.js";
import { hintStep, hintRequest, takeHint, hintClasses, leaveHint } from "./hint.js";
import { newHistory, snapshot, record, undo as undoStep, redo as redoStep, historyForDraft, okState, readHistory,
  setCell } from "./history.js";
import { save } from "./draft.js";

let G = null;
let clockTimer = 0;
let gameFrom = null;

// Games left before they were solved, by puzzle index: reopening the same
// puzzle goes on where the player stopped, clock included. A replaced puzzle
// or a new batch ends them.
let games = new Map();

// A game undone to its start can still be redone: it is kept too.
function touched(g) {
  return g.hints > 0 || g.notes.some(Boolean) || g.cur.some((v, i) => v !== g.p.grid[i]) ||
    g.history.undo.length > 0 || g.history.redo.length > 0;
}

export function hasGame(i) {
  const k = games.get(i);
  return !!k && k.g.p === st.puzzles[i];
}

export function forgetGame(i) {
  games.delete(i);
}

export function dropGames() {
  games = new Map();
}

export function takeGames() {
  const m = games;
  games = new Map();
  return m;
}

export function putGames(m) {
  games = m;
}

export function playedAny() {
  for (const i of games.keys()) if (hasGame(i)) return true;
  return false;
}

export function isPlaying() {
  return G !== null;
}

// The draft keeps the games left unsolved, the open one too, with their
// history, so that after a reload or the next start the player goes on where
// they stopped and can still undo. The histories share `room` characters, the
// game played last first.
export function gamesForDraft(room) {
  const list = [];
  for (const [i, k] of games) if (hasGame(i)) list.push({ g: k.g, elapsed: k.elapsed });
  if (G && G.i >= 0 && !G.done && touched(G)) list.push({ g: G, elapsed: Date.now() - G.start });
  const out = [];
  for (let k = list.length - 1; k >= 0; k--) {
    const { g, elapsed } = list[k];
    const h = historyForDraft(g.history, room);
    room -= h.used;
    out.push({ i: g.i, cells: snapshot(g), hints: g.hints, elapsed: Math.round(elapsed), sel: g.sel,
      noteMode: g.noteMode, undo: h.undo, redo: h.redo });
  }
  return out.reverse();
}

// The games of a draft, for the puzzles already restored from it. A game
// that does not fit its puzzle (settings.json edited by hand) is left out.
export function restoreGames(list) {
  games = new Map();
  if (!Array.isArray(list)) return;
  for (const d of list) {
    const kept = readGame(d);
    if (kept) games.set(kept.g.i, kept);
  }
}

function readGame(d) {
  if (!d || typeof d !== "object" || !Number.isInteger(d.i) || d.i < 0 || d.i >= st.puzzles.length) return null;
  const g = newGame(d.i, st.puzzles[d.i]);
  const cells = g.n * g.n;
  if (!Array.isArray(d.cells) || d.cells.length !== cells || !d.cells.every((v, i) => okState(g, i, v))) return null;
  d.cells.forEach((v, i) => setCell(g, i, v));
  if (solved(g)) return null;
  if (Number.isInteger(d.hints) && d.hints >= 0) g.hints = d.hints;
  if (Number.isInteger(d.sel) && d.sel >= -1 && d.sel < cells) g.sel = d.sel;
  if (typeof d.noteMode === "boolean") g.noteMode = d.noteMode;
  g.history = readHistory(g, d.undo, d.redo);
  return { g: g, elapsed: Number.isFinite(d.elapsed) && d.elapsed >= 0 ? d.elapsed : 0 };
}

function newGame(i, p) {
  const s = shape(p.size);
  return {
    i: i, p: p, n: s.n, br: s.br, bc: s.bc, sym: shows(p),
    cur: p.grid.slice(),
    notes: new Array(s.n * s.n).fill(0),
    // The first empty cell is selected, so that a digit typed at once goes in.
    sel: p.grid.indexOf(0), noteMode: false, start: Date.now(),
    done: false, hints: 0, showBad: false,
    hinted: new Array(s.n * s.n).fill(false), mark: null, asking: false,
    // Notes a hint filled in, and the hint being climbed.
    hintNotes: new Array(s.n * s.n).fill(false), ladder: null,
    history: newHistory(),
  };
}

// Opens puzzle `index` of the list, or (index absent) `puzzle`, a puzzle from
// outside it under `title`. `fresh`: from its start, not where it was left.
export function openGame({ index = -1, puzzle, title, fresh }) {
  const i = index;
  const p = i < 0 ? puzzle : st.puzzles[i];
  if (!G) gameFrom = document.activeElement;
  stopConfetti();
  const kept = !fresh && hasGame(i) ? games.get(i) : null;
  if (kept) {
    G = kept.g;
    G.start = Date.now() - kept.elapsed;
    // The booklet's symbols may have changed since.
    G.sym = shows(p);
    // A hint half-climbed is not picked up again: its sentence is gone.
    G.mark = null;
    G.ladder = null;
  } else {
    G = newGame(i, p);
  }
  games.delete(i);
  // A puzzle of the list is named by its place, which copies put in front of
  // it may have moved since it was left.
  G.title = i < 0 ? title : "סודוקו " + (i + 1);
  $("gTitle").textContent = G.title;
  $("gBoard").setAttribute("aria-label", "לוח המשחק, " + G.title);
  $("gLevel").textContent = levelLabel(p);
  const pad = $("gPad"), sym = G.sym;
  pad.replaceChildren();
  pad.dataset.n = String(G.n);
  for (let d = 1; d <= G.n; d++) {
    const b = button("", glyph(d, sym), () => enter(d));
    b.dataset.d = String(d);
    b.setAttribute("aria-keyshortcuts", String(d));
    // Shapes and letters are typed with the digit keys: each key says its digit.
    if (sym !== "digits") {
      b.title = "מקש " + d;
      b.append(el("small", "", String(d)));
    }
    pad.append(b);
  }
  $("win").hidden = true;
  $("game").hidden = false;
  $("gNotes").setAttribute("aria-pressed", String(G.noteMode));
  $("gCell").textContent = "";
  showHint([]);
  hideToast();
  placeToast(true);
  lockPage();
  drawGame();
  clearInterval(clockTimer);
  clockTimer = setInterval(tick, 500);
  tick();
  $("gBoard").focus();
}

// An unfinished game is kept for its puzzle, to be resumed.
export function closeGame() {
  if (!G) return;
  if (G.i >= 0 && !G.done && touched(G)) games.set(G.i, { g: G, elapsed: Date.now() - G.start });
  const i = G.i;
  // The clock of a kept game stands where it was closed.
  save();
  $("game").hidden = true;
  $("win").hidden = true;
  clearInterval(clockTimer);
  G = null;
  hideToast();
  placeToast(false);
  lockPage();
  const play = $("results").querySelector('[data-play="' + i + '"]');
  if (play) play.textContent = hasGame(i) ? "▶ להמשיך" : "▶ לשחק";
  if (gameFrom && gameFrom.isConnected) gameFrom.focus();
  gameFrom = null;
}

// Starting over throws the player's work away: it asks first when there is any.
function restart() {
  if (!G) return;
  const again = { index: G.i, puzzle: G.p, title: G.title, fresh: true };
  if (G.done || !touched(G)) {
    openGame(again);
    return;
  }
  toast("להתחיל מההתחלה? כל מה שמילאתם יימחק.", false, [
    { text: "↺ כן, מההתחלה", gold: true, action: () => {
      if (!G) return;
      openGame(again);
      save();
    } },
    { text: "ביטול", action: () => { hideToast(); $("gBoard").focus(); } },
  ]);
  $("toastBtns").lastChild.focus();
}

function two(v) {
  return (v < 10 ? "0" : "") + v;
}

function clockText() {
  const s = Math.floor((Date.now() - G.start) / 1000);
  return two(Math.floor(s / 60)) + ":" + two(s % 60);
}

function tick() {
  if (!G || G.done) return;
  $("gClock").textContent = clockText();
}

// The board is a grid of rows and cells for screen readers: the board keeps
// the focus and points at the selected cell, whose name says what it holds.
function drawGame() {
  const n = G.n, sym = G.sym;
  const b = board({ size: n, grid: G.p.grid, solution: G.p.solution, variant: G.p.variant, regions: G.p.regions,
    cages: G.p.cages }, { symbols: sym });
  b.setAttribute("role", "none");
  b.removeAttribute("aria-label");
  const cells = [...b.querySelectorAll(":scope > .sc")], marks = b.querySelector(":scope > .mk");
  const selD = G.sel >= 0 ? G.cur[G.sel] : 0;
  for (let i = 0; i < cells.length; i++) {
    const c = cells[i];
    if (!isGiven(G, i)) {
      c.textContent = G.cur[i] ? glyph(G.cur[i], sym) : "";
      if (G.cur[i]) c.classList.add(G.hinted[i] ? "hinted" : "mine");
      else if (G.notes[i]) c.append(notesGrid(G.notes[i], G.hintNotes[i]));
    }
    if (G.sel >= 0) {
      if (i === G.sel) c.classList.add("sel");
      else {
        if (peers(G, i, G.sel)) c.classList.add("hl");
        if (selD && G.cur[i] === selD) c.classList.add("same");
      }
    }
    c.classList.add(...hintClasses(G, i));
    if (G.showBad && wrong(G, i)) c.classList.add("bad");
    if (G.done) {
      c.classList.add("won");
      c.style.animationDelay = (Math.floor(i / n) + (i % n)) * 0.04 + "s";
    }
    c.id = "gc" + i;
    c.setAttribute("role", "gridcell");
    c.setAttribute("aria-label", cellText(i));
    c.setAttribute("aria-selected", String(i === G.sel));
  }
  for (let r = 0; r < n; r++) {
    const row = el("div", "sr");
    row.setAttribute("role", "row");
    row.append(...cells.slice(r * n, r * n + n));
    b.append(row);
  }
  // The variant's marks stay last, over the rows.
  if (marks) b.append(marks);
  $("gBoard").replaceChildren(b);
  if (G.sel >= 0) $("gBoard").setAttribute("aria-activedescendant", "gc" + G.sel);
  else $("gBoard").removeAttribute("aria-activedescendant");
  let empty = 0;
  const seen = new Array(n + 1).fill(0);
  for (const v of G.cur) {
    if (v) seen[v]++;
    else empty++;
  }
  $("gLeft").textContent = G.done ? SAY.solved : SAY.left(empty);
  for (const k of $("gPad").children) k.classList.toggle("dim", seen[Number(k.dataset.d)] >= n);
  $("gUndo").disabled = G.done || !G.history.undo.length;
  $("gRedo").disabled = G.done || !G.history.redo.length;
}

function notesGrid(mask, fromHint) {
  const g = el("div", fromHint ? "notes byhint" : "notes");
  g.setAttribute("aria-hidden", "true");
  for (let d = 1; d <= G.n; d++) g.append(el("span", "", mask & (1 << d) ? glyph(d, G.sym) : ""));
  return g;
}

// Spoken description of a cell, for people who cannot see the board.
function cellText(i) {
  const n = G.n, v = G.cur[i];
  const sym = G.sym;
  let t = "שורה " + (Math.floor(i / n) + 1) + ", עמודה " + (i % n + 1) + ": " + (v ? glyph(v, sym) : "ריק");
  if (isGiven(G, i)) t += ", נתון";
  else if (!v && G.notes[i]) {
    const ds = [];
    for (let d = 1; d <= n; d++) if (G.notes[i] & (1 << d)) ds.push(glyph(d, sym));
    t += (G.hintNotes[i] ? ", טיוטה מהרמז " : ", טיוטה ") + ds.join(" ");
  }
  return t;
}

// A change of the selected cell's content is spoken; moving is spoken by the
// board itself, through the cell it points at.
function sayCell() {
  if (!G || G.sel < 0) return;
  $("gCell").textContent = cellText(G.sel);
}

function select(i) {
  G.sel = i;
  drawGame();
}

function enter(d) {
  if (!G || G.done || G.sel < 0 || isGiven(G, G.sel)) return;
  const i = G.sel, before = snapshot(G);
  G.showBad = false;
  moved(i);
  putDigit(G, i, d);
  changed(before, i);
  drawGame();
  sayCell();
  winTest();
}

// A solved board stays solved: the win panel is showing over it.
function erase() {
  if (!G || G.done || G.sel < 0 || isGiven(G, G.sel)) return;
  const before = snapshot(G);
  moved(G.sel);
  G.cur[G.sel] = 0;
  G.notes[G.sel] = 0;
  changed(before, G.sel);
  drawGame();
  sayCell();
}

function check() {
  if (!G) return;
  G.showBad = true;
  drawGame();
  let bad = 0;
  for (let i = 0; i < G.cur.length; i++) if (wrong(G, i)) bad++;
  // What a check says is about the board as it stands: the next change to the
  // board takes it away.
  if (bad) toast(SAY.mistakes(bad), true, null, { kind: "check" });
  else toast("הכול נכון עד עכשיו! 👍", false, null, { kind: "check" });
}

function toggleNotes() {
  if (!G) return;
  G.noteMode = !G.noteMode;
  $("gNotes").setAttribute("aria-pressed", String(G.noteMode));
  save();
}

// What the player's move (or a hint's step) changed on the board since
// `before` becomes a step to undo, made on cell `at`; the draft follows.
function changed(before, at) {
  record(G, before, at);
  save();
}

// Undo (back) and redo: the cells as they were before the step, or after it
// again, and the selection on the cell it was made on. What a hint or a check
// showed was about the board before, and goes; a hint asks again from its
// first rung. The hint count stays: a hint seen and taken back was still seen.
function stepBack(back) {
  if (!G || G.done) return;
  const at = back ? undoStep(G) : redoStep(G);
  if (at === null) return;
  G.showBad = false;
  G.mark = null;
  G.ladder = null;
  dropToast("check");
  showHint([]);
  if (at >= 0) G.sel = at;
  drawGame();
  $("gCell").textContent = (back ? "בוטל. " : "בוצע שוב. ") + (G.sel >= 0 ? cellText(G.sel) : "");
  // A button that has nothing more to do hands the focus to the board.
  const pressed = $(back ? "gUndo" : "gRedo");
  if (pressed.disabled && (document.activeElement === pressed || document.activeElement === document.body)) $("gBoard").focus();
  save();
  winTest();
}

// The hint button: the next rung of the hint, drawn; a step the server has
// to name is asked for, and dropped when the board changed meanwhile.
async function hint() {
  if (!G || G.done || G.asking) return;
  let before = snapshot(G);
  let r = hintStep(G);
  if (r.ask) {
    const g = G, asked = hintRequest(g);
    let h = null;
    g.asking = true;
    try {
      h = await call("/api/hint", asked);
    } catch (e) {
      h = null; // the program is gone: a cell is revealed instead
    }
    g.asking = false;
    if (G !== g || g.done || g.cur.some((v, i) => v !== asked.current[i])) return;
    before = snapshot(g);
    r = takeHint(g, h);
    if (!r) return;
  }
  // A rung that only says something changes no cell and is no step.
  changed(before, r.placed >= 0 ? r.placed : G.sel);
  if (r.placed >= 0) dropToast("check");
  drawGame();
  if (r.lines.length) showHint(r.lines);
  else {
    showHint([]);
    sayCell();
  }
  if (r.placed >= 0) winTest();
}

// The sentences stay on the side, and the live region says them in the same
// order, until the next move.
function showHint(lines) {
  const box = $("gSay");
  box.textContent = lines.map((t) => t + ".").join("\n");
  box.hidden = !lines.length;
  if (lines.length) $("gCell").textContent = lines.map((t) => t + ".").join(" ");
}

// A digit, a note or an erase in cell i: what the last hint showed goes.
function moved(i) {
  dropToast("check");
  if (leaveHint(G, i) || !$("gSay").hidden) showHint([]);
}

function winTest() {
  if (!solved(G)) return;
  const text = clockText();
  $("gClock").textContent = text;
  G.done = true;
  clearInterval(clockTimer);
  drawGame();
  const g = G;
  setTimeout(() => {
    if (G !== g) return; // closed or restarted meanwhile
    $("winText").textContent = "בזמן \u2066" + text + "\u2069" + SAY.hints(g.hints);
    $("win").hidden = false;
    $("winClose").focus();
    confetti();
  }, 900);
}

function move(key) {
  const n = G.n;
  const i = G.sel < 0 ? 0 : G.sel;
  let r = Math.floor(i / n), c = i % n;
  if (key === "ArrowUp") r = (r + n - 1) % n;
  else if (key === "ArrowDown") r = (r + 1) % n;
  else if (key === "ArrowLeft") c = (c + 1) % n;
  else c = (c + n - 1) % n;
  select(r * n + c);
}

function gameKey(e) {
  const k = e.key;
  if (k === "Escape") {
    e.preventDefault();
    closeGame();
    return;
  }
  // Undo and redo by the keys' places, so that they work in any layout (on a
  // Hebrew one Z types "ז" and Y "ט"): Ctrl+Z, and Ctrl+Y or Ctrl+Shift+Z.
  if ((e.ctrlKey || e.metaKey) && !e.altKey && (e.code === "KeyZ" || e.code === "KeyY")) {
    e.preventDefault();
    stepBack(e.code === "KeyZ" && !e.shiftKey);
    return;
  }
  if (e.ctrlKey || e.metaKey || e.altKey) return;
  if (k.length === 1 && k >= "1" && k <= "9") {
    e.preventDefault();
    if (Number(k) <= G.n) enter(Number(k));
  } else if (k === "Backspace" || k === "Delete" || k === "0") {
    e.preventDefault();
    erase();
  } else if (k === "n" || k === "N" || k === "ט" || e.code === "KeyN") {
    // The N key by its place on the keyboard, so that it works in any
    // layout (on a Hebrew one it types "מ").
    toggleNotes();
  } else if (k === "ArrowUp" || k === "ArrowDown" || k === "ArrowLeft" || k === "ArrowRight") {
    e.preventDefault();
    move(k);
  }
}

export function wireGame() {
  $("gBoard").addEventListener("click", (e) => {
    const c = e.target.closest(".sc");
    if (c && G) select(Number(c.dataset.i));
  });
  $("gClose").addEventListener("click", closeGame);
  $("winClose").addEventListener("click", closeGame);
  $("gNotes").addEventListener("click", toggleNotes);
  $("gErase").addEventListener("click", erase);
  $("gCheck").addEventListener("click", check);
  $("gHint").addEventListener("click", hint);
  $("gRestart").addEventListener("click", restart);
  $("gUndo").addEventListener("click", () => stepBack(true));
  $("gRedo").addEventListener("click", () => stepBack(false));
  document.addEventListener("keydown", (e) => {
    if ($("busy").hidden && G) gameKey(e);
  });
}

// Each shower has its number; a new game ends the one still falling.
let fxRun = 0;

function stopConfetti() {
  fxRun++;
  const cv = $("fx");
  cv.getContext("2d").clearRect(0, 0, cv.width, cv.height);
}

function confetti() {
  if (matchMedia("(prefers-reduced-motion: reduce)").matches) return;
  const run = ++fxRun;
  const cv = $("fx");
  const w = (cv.width = innerWidth);
  const h = (cv.height = innerHeight);
  const cx = cv.getContext("2d");
  const colors = ["#f0c04f", "#ffffff", "#3b82f6", "#22c55e", "#f97316"];
  let ps = [];
  for (let k = 0; k < 200; k++) {
    ps.push({
      x: w / 2, y: h / 3,
      vx: (Math.random() - 0.5) * 16, vy: -(Math.random() * 14) - 4,
      s: Math.random() * 6 + 4, c: colors[k % 5], a: 0, age: 0,
    });
  }
  function frame() {
    if (run !== fxRun) return;
    cx.clearRect(0, 0, w, h);
    ps = ps.filter((p) => p.age < 200);
    for (const p of ps) {
      p.age += 1;
      p.vy += 0.3;
      p.x += p.vx;
      p.y += p.vy;
      p.a += 0.1;
      cx.save();
      cx.translate(p.x, p.y);
      cx.rotate(p.a);
      cx.fillStyle = p.c;
      cx.fillRect(-p.s / 2, -p.s / 4, p.s, p.s / 2);
      cx.restore();
    }
    if (ps.length) requestAnimationFrame(frame);
    else cx.clearRect(0, 0, w, h);
  }
  requestAnimationFrame(frame);
}
