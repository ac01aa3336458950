// The settings panel.
import { el } from "../shared/el.js";
import { boards, canShow, variants, variant } from "../shared/catalogue.js";
import { st, $, segColumns, PERS, LIMIT, SVGNS, button, levels, count, total, counted, sheetsFor } from "./state.js";
import { toast } from "./notice.js";
import { save } from "./draft.js";
import { make, refreshPreview, drawResults, drawStale, drawCount } from "./results.js";

function pageIcon(n) {
  const svg = document.createElementNS(SVGNS, "svg");
  svg.setAttribute("viewBox", "0 0 30 38");
  svg.setAttribute("aria-hidden", "true");
  const page = document.createElementNS(SVGNS, "rect");
  for (const [k, v] of [["x", 1], ["y", 1], ["width", 28], ["height", 36], ["rx", 3],
    ["fill", "#fff"], ["stroke", "currentColor"], ["stroke-width", 1.5]]) page.setAttribute(k, v);
  svg.append(page);
  const cols = n >= 4 ? 2 : 1;
  const rows = Math.ceil(n / cols);
  const cw = (30 - 8 - 2 * (cols - 1)) / cols;
  const ch = (38 - 8 - 2 * (rows - 1)) / rows;
  const side = Math.min(cw, ch);
  for (let i = 0; i < n; i++) {
    const x = 4 + (i % cols) * (cw + 2) + (cw - side) / 2;
    const y = 4 + Math.floor(i / cols) * (ch + 2) + (ch - side) / 2;
    const sq = document.createElementNS(SVGNS, "rect");
    for (const [k, v] of [["x", x], ["y", y], ["width", side], ["height", side],
      ["fill", "none"], ["stroke", "#0b1d49"], ["stroke-width", 1.2]]) sq.setAttribute(k, v);
    svg.append(sq);
  }
  return svg;
}

// Who each board is for, beside its size on the panel's buttons.
const FOR_WHOM = { 9: "רגיל", 6: "לילדים", 4: "לקטנטנים" };

// "4×4", "6×6 ו־9×9": boards by their sizes, as a Hebrew list.
export function sizesText(sizes) {
  const t = sizes.map((n) => n + "×" + n);
  return t.length > 1 ? t.slice(0, -1).join(", ") + " ו־" + t[t.length - 1] : t.join("");
}

// One radio button per board kind of the catalogue, in its order.
function buildSizes() {
  const box = $("sizes"), all = boards();
  segColumns(box, all.length);
  for (const b of all) {
    const lab = el("label"), r = el("input");
    r.type = "radio";
    r.name = "size";
    r.value = String(b.size);
    lab.append(r, el("span", "", b.size + "×" + b.size + (FOR_WHOM[b.size] ? " " + FOR_WHOM[b.size] : "")));
    box.append(lab);
  }
  // The note under the symbol sets names the boards that can show shapes.
  const small = all.filter((b) => b.symbols.includes("shapes")).map((b) => b.size).sort((a, b) => a - b);
  $("shapesNote").textContent = "צורות: ללוחות " + sizesText(small);
}

// One radio button per variant of the catalogue; those the size does not
// offer are hidden, and the chosen one's rule is the line under them.
function buildVariants() {
  const box = $("variants");
  for (const v of variants()) {
    const lab = el("label"), r = el("input");
    r.type = "radio";
    r.name = "variant";
    r.value = v.id;
    r.setAttribute("aria-describedby", "variantRule");
    lab.append(r, el("span", "", v.name));
    box.append(lab);
  }
  box.addEventListener("change", (e) => {
    st.variant = e.target.value;
    syncVariants();
    drawStale();
    save();
  });
}

// The variants the panel's size offers; a choice the size lacks falls back to classic.
function syncVariants() {
  const offered = variants().filter((v) => v.sizes.includes(st.size));
  if (!offered.some((v) => v.id === st.variant)) st.variant = "classic";
  for (const r of document.querySelectorAll('input[name="variant"]')) {
    const on = offered.some((v) => v.id === r.value);
    r.closest("label").hidden = !on;
    r.disabled = !on;
    r.checked = r.value === st.variant;
  }
  segColumns($("variants"), offered.length);
  $("variantRule").textContent = variant(st.variant).rule;
}

function buildPer() {
  const box = $("per");
  for (const n of PERS) {
    const lab = el("label");
    const inp = el("input");
    inp.type = "radio";
    inp.name = "per";
    inp.value = String(n);
    const face = el("span");
    face.append(pageIcon(n), el("span", "", n + " בדף"));
    lab.append(inp, face);
    box.append(lab);
  }
  box.addEventListener("change", (e) => {
    st.per = Number(e.target.value);
    drawSum();
    drawCount();
    save();
    refreshPreview();
  });
}

export function drawLevels() {
  const box = $("levels");
  box.replaceChildren();
  for (const l of levels()) {
    const row = el("div", "lvl");
    row.style.setProperty("--c", l.color);
    const txt = el("div", "lt");
    txt.append(el("b", "", l.name), el("small", "", l.desc));
    const out = el("output", "", String(count(l.id)));
    out.id = "n-" + l.id;
    out.setAttribute("aria-label", l.name);
    const plus = button("", "+", () => step(l.id, 1));
    plus.setAttribute("aria-label", "עוד " + l.name);
    const minus = button("", "−", () => step(l.id, -1));
    minus.setAttribute("aria-label", "פחות " + l.name);
    const stepper = el("div", "step");
    stepper.append(plus, out, minus);
    row.append(el("span", "dot"), txt, stepper);
    box.append(row);
  }
}

function step(id, d) {
  if (d > 0) {
    if (total() >= LIMIT) {
      toast("אפשר עד 60 בכל פעם", true);
      return;
    }
    st.counts[id] = count(id) + 1;
  } else {
    st.counts[id] = Math.max(0, count(id) - 1);
  }
  $("n-" + id).textContent = String(count(id));
  drawSum();
  drawStale();
  save();
}

export function drawSum() {
  const t = total();
  if (t === 0) {
    $("sum").textContent = "בחרו לפחות סודוקו אחד";
    return;
  }
  $("sum").textContent = counted(t, "sudoku") + " · " + sheetsFor(t);
}

export function syncControls() {
  $("title").value = st.title;
  for (const r of document.querySelectorAll('input[name="size"]')) r.checked = Number(r.value) === st.size;
  for (const r of document.querySelectorAll('input[name="per"]')) r.checked = Number(r.value) === st.per;
  $("sols").checked = st.sols;
  $("nameLine").checked = st.nameLine;
  $("showLevels").checked = st.showLevels;
  syncVariants();
  syncSymbols();
}

// A symbol set the panel's size cannot show is not offered: the choice falls
// back to digits, and the note says why.
function syncSymbols() {
  const fell = !canShow(st.size, st.symbols);
  if (fell) st.symbols = "digits";
  let barred = false;
  for (const r of document.querySelectorAll('input[name="symbols"]')) {
    r.checked = r.value === st.symbols;
    r.disabled = !canShow(st.size, r.value);
    barred = barred || r.disabled;
  }
  $("shapesNote").hidden = !barred;
  return fell;
}

// A change of how the sheets look: saved, and shown in the view that is open
// (the cards show the symbols too).
function looks(cards) {
  save();
  if (!refreshPreview() && cards) drawResults();
}

// In one column the panel's footer waits at the window's bottom: the page
// keeps what takes the focus clear of it, by its height as it stands.
function watchPanelFoot() {
  const foot = document.querySelector(".sfoot");
  new window.ResizeObserver(() => {
    document.documentElement.style.setProperty("--sfoot-h", Math.ceil(foot.getBoundingClientRect().height) + 8 + "px");
  }).observe(foot);
}

export function wirePanel() {
  watchPanelFoot();
  buildSizes();
  buildVariants();
  buildPer();
  $("title").addEventListener("input", (e) => {
    st.title = e.target.value;
    save();
  });
  for (const r of document.querySelectorAll('input[name="size"]')) {
    r.addEventListener("change", () => {
      st.size = Number(r.value);
      syncVariants();
      if (syncSymbols()) looks(true);
      drawLevels();
      drawSum();
      drawStale();
      save();
    });
  }
  $("sols").addEventListener("change", (e) => {
    st.sols = e.target.checked;
    drawSum();
    drawCount();
    save();
    refreshPreview();
  });
  $("symbols").addEventListener("change", (e) => {
    st.symbols = e.target.value;
    looks(true);
  });
  $("nameLine").addEventListener("change", (e) => {
    st.nameLine = e.target.checked;
    looks(false);
  });
  $("showLevels").addEventListener("change", (e) => {
    st.showLevels = e.target.checked;
    looks(false);
  });
  $("make").addEventListener("click", make);
}
