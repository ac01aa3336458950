// ---------- Game ----------

let G = null;
let clockTimer = 0;
let gameFrom = null;

function openGame(i, p) {
  p = p || st.puzzles[i];
  const s = SB.shape(p.size);
  if (!G) gameFrom = document.activeElement;
  G = {
    i: i, p: p, n: s.n, br: s.br, bc: s.bc,
    cur: p.grid.slice(),
    notes: new Array(s.n * s.n).fill(0),
    sel: -1, noteMode: false, start: Date.now(),
    done: false, hints: 0, showBad: false,
  };
  $("gTitle").textContent = "סודוקו " + (i + 1);
  $("gLevel").textContent = levelLabel(p);
  const pad = $("gPad");
  pad.replaceChildren();
  for (let d = 1; d <= G.n; d++) {
    const b = button("", String(d), () => enter(d));
    b.dataset.d = String(d);
    pad.append(b);
  }
  $("win").hidden = true;
  $("game").hidden = false;
  $("gNotes").setAttribute("aria-pressed", "false");
  $("gCell").textContent = "";
  lockPage();
  drawGame();
  clearInterval(clockTimer);
  clockTimer = setInterval(tick, 500);
  tick();
  $("gBoard").focus();
}

function closeGame() {
  $("game").hidden = true;
  $("win").hidden = true;
  clearInterval(clockTimer);
  G = null;
  lockPage();
  if (gameFrom && gameFrom.isConnected) gameFrom.focus();
  gameFrom = null;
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

function drawGame() {
  const n = G.n;
  const b = SB.board({ size: n, grid: G.p.grid, solution: G.p.solution });
  const cells = b.children;
  const selD = G.sel >= 0 ? G.cur[G.sel] : 0;
  for (let i = 0; i < cells.length; i++) {
    const c = cells[i];
    if (!isGiven(G, i)) {
      c.textContent = G.cur[i] ? String(G.cur[i]) : "";
      if (G.cur[i]) c.classList.add("mine");
      else if (G.notes[i]) c.append(notesGrid(G.notes[i]));
    }
    if (G.sel >= 0) {
      if (i === G.sel) c.classList.add("sel");
      else {
        if (peers(G, i, G.sel)) c.classList.add("hl");
        if (selD && G.cur[i] === selD) c.classList.add("same");
      }
    }
    if (G.showBad && wrong(G, i)) c.classList.add("bad");
    if (G.done) {
      c.classList.add("won");
      c.style.animationDelay = (Math.floor(i / n) + (i % n)) * 0.04 + "s";
    }
  }
  $("gBoard").replaceChildren(b);
  let empty = 0;
  const seen = new Array(n + 1).fill(0);
  for (const v of G.cur) {
    if (v) seen[v]++;
    else empty++;
  }
  $("gLeft").textContent = "נשארו " + empty;
  for (const k of $("gPad").children) k.classList.toggle("dim", seen[Number(k.dataset.d)] >= n);
}

function notesGrid(mask) {
  const g = el("div", "notes");
  g.setAttribute("aria-hidden", "true");
  for (let d = 1; d <= G.n; d++) g.append(el("span", "", mask & (1 << d) ? String(d) : ""));
  return g;
}

// Spoken description of the selected cell, for people who cannot see the board.
function sayCell() {
  if (!G || G.sel < 0) return;
  const n = G.n, i = G.sel, v = G.cur[i];
  let t = "שורה " + (Math.floor(i / n) + 1) + ", עמודה " + (i % n + 1) + ": " + (v ? v : "ריק");
  if (isGiven(G, i)) t += ", נתון";
  else if (!v && G.notes[i]) {
    const ds = [];
    for (let d = 1; d <= n; d++) if (G.notes[i] & (1 << d)) ds.push(d);
    t += ", טיוטה " + ds.join(" ");
  }
  $("gCell").textContent = t;
}

function select(i) {
  G.sel = i;
  drawGame();
  sayCell();
}

function enter(d) {
  if (!G || G.done || G.sel < 0 || isGiven(G, G.sel)) return;
  const i = G.sel;
  G.showBad = false;
  putDigit(G, i, d);
  drawGame();
  sayCell();
  winTest();
}

// A solved board stays solved: the win panel is showing over it.
function erase() {
  if (!G || G.done || G.sel < 0 || isGiven(G, G.sel)) return;
  G.cur[G.sel] = 0;
  G.notes[G.sel] = 0;
  drawGame();
  sayCell();
}

function check() {
  if (!G) return;
  G.showBad = true;
  drawGame();
  let bad = 0;
  for (let i = 0; i < G.cur.length; i++) if (wrong(G, i)) bad++;
  if (bad) toast("יש " + bad + " טעויות, הן מסומנות באדום", true);
  else toast("הכול נכון עד עכשיו! 👍");
}

function hint() {
  if (!G || G.done) return;
  const sol = G.p.solution;
  let t = -1;
  if (G.sel >= 0 && G.cur[G.sel] !== sol[G.sel]) t = G.sel;
  else t = G.cur.findIndex((v, i) => v !== sol[i]);
  if (t < 0) return;
  G.cur[t] = sol[t];
  G.sel = t;
  G.hints++;
  clearPeerNotes(G, t, sol[t]);
  drawGame();
  sayCell();
  winTest();
}

function toggleNotes() {
  if (!G) return;
  G.noteMode = !G.noteMode;
  $("gNotes").setAttribute("aria-pressed", String(G.noteMode));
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
    $("winText").textContent = "בזמן \u2066" + text + "\u2069" +
      (g.hints ? " · עם " + g.hints + " רמזים" : " · בלי רמזים!");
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
  if (e.ctrlKey || e.metaKey || e.altKey) return;
  if (k.length === 1 && k >= "1" && k <= "9") {
    e.preventDefault();
    if (Number(k) <= G.n) enter(Number(k));
  } else if (k === "Backspace" || k === "Delete" || k === "0") {
    e.preventDefault();
    erase();
  } else if (k === "n" || k === "N" || k === "ט") {
    toggleNotes();
  } else if (k === "ArrowUp" || k === "ArrowDown" || k === "ArrowLeft" || k === "ArrowRight") {
    e.preventDefault();
    move(k);
  }
}

function wireGame() {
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
  $("gRestart").addEventListener("click", () => openGame(G.i, G.p));
  document.addEventListener("keydown", (e) => {
    if (!$("busy").hidden) return;
    if (G) gameKey(e);
    else if (e.key === "Escape" && !$("about").hidden && !firstRun) closeAbout();
  });
}

function confetti() {
  if (matchMedia("(prefers-reduced-motion: reduce)").matches) return;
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
