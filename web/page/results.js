// ---------- Results ----------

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

function levelLabel(p) {
  const l = LVC[p.level] || LV[0];
  return l.name + (p.size === 6 ? " · 6×6" : "");
}

function givens(p) {
  return typeof p.clues === "number" ? p.clues : p.grid.filter((v) => v !== 0).length;
}

let countEl = null;

function drawCount() {
  if (countEl) {
    const n = st.puzzles.length;
    countEl.textContent = n + " לוחות · " + Math.ceil(n / st.per) + " דפים";
  }
}

function drawResults() {
  const box = $("results");
  box.replaceChildren();
  countEl = null;
  if (!st.puzzles.length) {
    const empty = el("div", "empty");
    empty.append(SB.board({ size: 9, grid: DEMO }),
      el("h2", "", 'בוחרים, ולוחצים "יצירת סודוקו"'),
      el("p", "", "בכל לחיצה נוצרים לוחות חדשים לגמרי, ולכל אחד יש פתרון אחד בדיוק."));
    box.append(empty);
    return;
  }
  const bar = el("div", "bar");
  countEl = el("span", "cnt");
  drawCount();
  const tabs = el("div", "tabs");
  tabs.setAttribute("role", "tablist");
  for (const [id, text] of [["cards", "הלוחות"], ["pages", "תצוגת הדפים"]]) {
    const t = button("", text, () => {
      if (tab === id) return;
      tab = id;
      drawResults();
      box.querySelector('[role="tab"][aria-selected="true"]').focus();
    });
    t.setAttribute("role", "tab");
    t.setAttribute("aria-selected", String(tab === id));
    tabs.append(t);
  }
  const outs = el("div", "outs");
  outs.append(
    iconButton("btn gold", "print", "הדפסה", printIt),
    iconButton("btn", "pdf", "PDF", () => saveAs("pdf")),
    iconButton("btn", "word", "Word", () => saveAs("docx")));
  const ttl = el("div", "ttl");
  ttl.append(el("h2", "", "הסודוקו שלכם"), countEl);
  bar.append(ttl, el("span", "grow"), tabs, outs);
  box.append(bar);

  if (tab === "pages") {
    const wrap = el("div", "frameWrap");
    const f = el("iframe");
    f.id = "frame";
    f.title = "תצוגת הדפים";
    wrap.append(f);
    box.append(wrap);
    preview();
    return;
  }
  const grid = el("div", "cards");
  st.puzzles.forEach((p, i) => grid.append(card(p, i)));
  box.append(grid);
}

function card(p, i) {
  const l = LVC[p.level] || LV[0];
  const c = el("article", "card");
  const lab = el("div", "lab");
  const pill = el("span", "pill", levelLabel(p));
  pill.style.color = l.color;
  pill.style.background = l.color + "22";
  lab.append(el("span", "", "סודוקו " + (i + 1)), pill, el("span", "giv", givens(p) + " נתונות"));
  const acts = el("div", "acts");
  const play = button("btn gold", "▶ לשחק", () => openGame(i));
  play.dataset.play = String(i);
  const other = button("btn", "🔄 אחר", () => replace(i, other));
  other.title = "להחליף את הלוח הזה בלוח חדש באותה רמה";
  other.dataset.other = String(i);
  acts.append(play, other);
  c.append(lab, SB.board(p), acts);
  return c;
}

async function make() {
  const items = [];
  for (const l of levels()) for (let k = 0; k < count(l.id); k++) items.push(l.id);
  if (!items.length) {
    toast("בחרו כמה סודוקו ליצור", true);
    return;
  }
  st.seed = newSeed();
  busy("יוצרים " + items.length + " סודוקו, ובודקים שלכל אחד יש פתרון אחד בדיוק...");
  try {
    const r = await call("/api/generate", { size: st.size, items: items, seed: st.seed });
    if (!Array.isArray(r)) throw new Error("");
    busy();
    st.puzzles = r;
    save();
    drawResults();
    toast("נוצרו " + r.length + " סודוקו חדשים ✓");
  } catch (e) {
    fail(e);
  }
}

// A reply that arrives after a new batch replaced the list belongs to the old
// list and is dropped, so it cannot overwrite a puzzle of the new one.
async function replace(i, btn) {
  const list = st.puzzles;
  const p = list[i];
  btn.disabled = true;
  btn.setAttribute("aria-busy", "true");
  try {
    const r = await call("/api/generate", { size: p.size, items: [p.level], seed: newSeed() });
    if (st.puzzles !== list) return;
    if (!Array.isArray(r) || !r.length) throw new Error("");
    st.puzzles[i] = r[0];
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
