// A hint teaches one step in three presses of the button: where to look, why,
// and then the step itself (the digit placed, or the candidates taken out of
// the notes). A wrong digit of the player's is named first and corrected on
// the next press. The server names the step; when it needs eliminations
// before a digit can be placed, each of them is a step of its own, taken in
// turn. When no technique helps, or the server cannot be reached, one cell is
// revealed.
//
// Each function takes the game record g (see game.js) and changes only it;
// what a press did comes back as { lines, placed }: the sentences to show and
// the cell that took the solution's digit (-1 for none). The game draws it.
import { glyph } from "../shared/catalogue.js";
import { peers, wrong, clearPeerNotes } from "./rules.js";

const HINT_IN = { row: "בשורה", column: "בעמודה" };
const HINT_IN_ALL = { row: "בשורות", column: "בעמודות" };
const HINT_THE = {
  row: "השורה", column: "העמודה", box: "הריבוע", cage: "הכלוב", diagonal: "האלכסון", region: "האזור",
};
// A unit as a place: rows and columns by number from 1, the others by their marks.
const HINT_MARKED = { box: "בריבוע המסומן", cage: "בכלוב המסומן", diagonal: "באלכסון המסומן", region: "באזור המסומן" };
const HINT_THE_MARKED = { box: "הריבוע המסומן", diagonal: "האלכסון המסומן", region: "האזור המסומן" };
const hintWhere = (u) => HINT_MARKED[u.kind] || HINT_IN[u.kind] + " " + (u.index + 1);
const hintTheUnit = (u) => HINT_THE_MARKED[u.kind] || HINT_THE[u.kind] + " " + (u.index + 1);
// A line that runs through a box or a region: rows and columns are feminine
// words in Hebrew, a diagonal is masculine.
const hintRunsThrough = (u) => HINT_THE[u.kind] + (u.kind === "diagonal" ? " שעובר בו" : " שעוברת בו");
// The units a naked single's cell sees, as places: "בשורה, בעמודה, בריבוע או
// באלכסון", with the cage of a killer board.
const HINT_IN_OWN = { row: "בשורה", column: "בעמודה", box: "בריבוע", region: "באזור", diagonal: "באלכסון", cage: "בכלוב" };
function hintOwnUnits(s, g) {
  const kinds = s.units.map((u) => u.kind);
  if (g && g.p.variant === "killer" && !kinds.includes("cage")) kinds.push("cage");
  const places = [];
  for (const k of kinds) {
    if (k === "diagonal" && kinds.filter((x) => x === k).length > 1) {
      if (!places.includes("באלכסונים")) places.push("באלכסונים");
    } else if (!places.includes(HINT_IN_OWN[k])) {
      places.push(HINT_IN_OWN[k]);
    }
  }
  return places.slice(0, -1).join(", ") + " או " + places[places.length - 1];
}
const hintAnd = (ds) => (ds.length > 1 ? ds.slice(0, -1).join(", ") + " ו־" + ds[ds.length - 1] : String(ds[0]));

// How many cells, before "המשבצות": the feminine construct forms.
const HINT_COUNT = ["", "", "שתי", "שלוש", "ארבע", "חמש", "שש", "שבע", "שמונה", "תשע"];
// A killer step's units that are added up (rows, columns or boxes, all of one
// kind), named as they are seen ("השורות 1 ו־2") and as a place ("בשורות 1 ו־2").
const HINT_LINES = {
  row: ["השורה", "השורות", "בשורה", "בשורות"],
  column: ["העמודה", "העמודות", "בעמודה", "בעמודות"],
};
function hintLines(s, inside) {
  const lines = s.units.filter((u) => u.kind !== "cage");
  if (lines[0].kind === "box")
    return (inside ? "ב" : "ה") + (lines.length > 1 ? "ריבועים המסומנים" : "ריבוע המסומן");
  const w = HINT_LINES[lines[0].kind];
  return w[(inside ? 2 : 0) + (lines.length > 1 ? 1 : 0)] + " " + hintAnd(lines.map((u) => u.index + 1));
}
// What the units of a killer step add up to: each holds every digit once.
const hintTotal = (g, s) => s.units.filter((u) => u.kind !== "cage").length * g.n * (g.n + 1) / 2;
// A cage's sum, and what its empty cells still have to make.
const hintCage = (g, u) => (g.p.cages && g.p.cages[u.index]) || { cells: [], sum: 0 };
const hintRest = (g, u) => hintCage(g, u).cells.reduce((left, i) => left - g.cur[i], hintCage(g, u).sum);
// The digits already on the board among a step's proving cells.
const hintFilled = (g, s) => s.cells.reduce((sum, i) => sum + g.cur[i], 0);

// Every sentence a hint says, for a board that shows the symbol set `sym`;
// the game record g for the killer steps, which name their cages' sums.
function sentences(sym, g) {
  // A digit as the board shows it (a letter or a shape in those booklets), with
  // the noun that fits it. The three nouns are all feminine, so the words around
  // them agree whichever it is.
  const HINT_NOUNS = { digits: ["ספרה", "ספרות"], letters: ["אות", "אותיות"], shapes: ["צורה", "צורות"] };
  const hintNoun = (many) => (HINT_NOUNS[sym] || HINT_NOUNS.digits)[many ? 1 : 0];
  const hintSym = (d) => glyph(d, sym);
  const hintThe = (d) => "ה" + hintNoun() + " " + hintSym(d);
  const hintTheAll = (ds) => "ה" + hintNoun(true) + " " + hintAnd(ds.map(hintSym));
  // The digits a step takes out of the notes, ascending.
  const hintCut = (s) => [...new Set(s.removals.flatMap((r) => r.digits))].sort((a, b) => a - b);
  const hintDigits = (ds) => (ds.length > 1 ? hintTheAll(ds) : hintThe(ds[0]));

  // `look`: where to look, without the digit; `why`: the reason, naming the
  // digit; then what was done.
  return {
    look: {
      nakedSingle: () => "הסתכלו על המשבצת המסומנת: רק " + hintNoun() + " אחת יכולה להיות בה",
      hiddenSingle: (s) => hintWhere(s.units[0]) + " יש " + hintNoun() + " שיכולה להיות רק במשבצת המסומנת",
      pointing: (s) => "הסתכלו על " + hintTheUnit(s.units[0]) + " ועל " + hintRunsThrough(s.units[1]),
      claiming: (s) => "הסתכלו על " + hintTheUnit(s.units[0]) + " ועל " + hintTheUnit(s.units[1]),
      nakedPair: (s) => hintWhere(s.units[0]) + " יש שתי משבצות שיכולות להכיל רק אותן שתי " + hintNoun(true),
      hiddenPair: (s) => hintWhere(s.units[0]) + " יש שתי " + hintNoun(true) + " שיכולות להיות רק באותן שתי משבצות",
      xWing: (s) => "הסתכלו " + HINT_IN_ALL[s.units[0].kind] + " " + hintAnd([s.units[0].index + 1, s.units[1].index + 1]) +
        ": יש " + hintNoun() + " שיכולה להיות בהן רק באותם שני מקומות",
      nakedTriple: (s) => hintWhere(s.units[0]) + " יש שלוש משבצות שיכולות להכיל רק שלוש " + hintNoun(true),
      cageDigits: (s) => {
        const c = hintCage(g, s.units[0]);
        return "הסתכלו על הכלוב וסכומו: בכלוב המסומן " +
          (c.cells.length > 1 ? c.cells.length + " משבצות שסכומן " : "משבצת אחת שסכומה ") + c.sum;
      },
      innie: (s) => "הסתכלו על " + hintLines(s) + ": סכום ה" + hintNoun(true) + " שם הוא " + hintTotal(g, s),
      outie: (s) => "הסתכלו על " + hintLines(s) + " ועל הכלובים שיש להם משבצת שם",
      cagePointing: (s) => "הסתכלו על הכלוב וסכומו, ועל " + hintTheUnit(s.units[1]),
      cageClaiming: (s) => "הסתכלו על " + hintTheUnit(s.units[0]) + " ועל הכלוב וסכומו",
    },
    why: {
      nakedSingle: (s) => "למשבצת הזו נשארה רק " + hintThe(s.digit) +
        ": כל שאר ה" + hintNoun(true) + " כבר נמצאות " + hintOwnUnits(s, g) + " שלה",
      hiddenSingle: (s) => s.units[0].kind === "cage"
        ? "כל דרך להשלים את סכום הכלוב, " + hintCage(g, s.units[0]).sum + ", צריכה את " + hintThe(s.digit) +
          ", ובכלוב היא יכולה להיות רק במשבצת הזו"
        : hintWhere(s.units[0]) + " " + hintThe(s.digit) + " יכולה להיות רק במשבצת הזו",
      pointing: (s) => hintWhere(s.units[0]) + " " + hintThe(s.digit) + " יכולה להיות רק " + hintWhere(s.units[1]) +
        ", לכן היא לא יכולה להיות במשבצות האחרות של " + HINT_THE[s.units[1].kind],
      claiming: (s) => hintWhere(s.units[0]) + " " + hintThe(s.digit) + " יכולה להיות רק " + hintWhere(s.units[1]) +
        ", לכן היא לא יכולה להיות במשבצות האחרות של " + HINT_THE[s.units[1].kind],
      nakedPair: (s) => hintWhere(s.units[0]) + " שתי המשבצות המסומנות יכולות להכיל רק את " + hintTheAll(s.digits) +
        ", לכן ה" + hintNoun(true) + " האלה לא יכולות להיות במשבצות האחרות של " + HINT_THE[s.units[0].kind],
      hiddenPair: (s) => hintWhere(s.units[0]) + " " + hintTheAll(s.digits) +
        " יכולות להיות רק בשתי המשבצות המסומנות, לכן אין בהן מקום ל" + hintNoun(true) + " אחרות",
      xWing: (s) => {
        const [a, b, x, y] = s.units;
        return hintThe(s.digit) + " יכולה להיות " + hintWhere(a) + " ו" + hintWhere(b) +
          " רק " + HINT_IN_ALL[x.kind] + " " + hintAnd([x.index + 1, y.index + 1]) +
          ", לכן " + HINT_IN_ALL[x.kind] + " האלה היא לא יכולה להיות " + HINT_IN_ALL[a.kind] + " אחרות";
      },
      nakedTriple: (s) => hintWhere(s.units[0]) + " שלוש המשבצות המסומנות יכולות להכיל רק את " + hintTheAll(s.digits) +
        ", לכן ה" + hintNoun(true) + " האלה לא יכולות להיות במשבצות האחרות של " + HINT_THE[s.units[0].kind],
      cageDigits: (s) => {
        const open = s.cells.length, rest = hintRest(g, s.units[0]);
        return (open > 1 ? HINT_COUNT[open] + " המשבצות הריקות של הכלוב משלימות " : "המשבצת הריקה של הכלוב משלימה ") +
          rest +
          ": זה אפשרי רק עם " + hintDigits(s.digits) + (open > 1 ? ", בלי " + hintNoun() + " שחוזרת" : "") +
          ", לכן אין בו מקום ל" + hintNoun(true) + " אחרות";
      },
      innie: (s) => {
        const f = hintFilled(g, s);
        return hintLines(s, true) + " סכום ה" + hintNoun(true) + " הוא " + hintTotal(g, s) +
          ", והכלובים שכולם שם מסתכמים ב־" + s.sum +
          (f ? ", ועם ה" + hintNoun(true) + " שכבר כתובות מחוץ להם ב־" + (s.sum + f) : "") +
          ". לכן במשבצת שנשארה מחוץ לכלובים האלה " + hintThe(s.digit);
      },
      outie: (s) => {
        const f = hintFilled(g, s);
        return hintLines(s, true) + " סכום ה" + hintNoun(true) + " הוא " + hintTotal(g, s) +
          ", והכלובים שיש להם משבצת שם מסתכמים ב־" + s.sum +
          (f ? ", מהם " + f + " במשבצות המלאות שבחוץ" : "") +
          ". לכן במשבצת המסומנת, שבולטת החוצה, מה שעודף: " + hintThe(s.digit);
      },
      cagePointing: (s) => "בכל דרך להשלים את סכום הכלוב יש את " + hintThe(s.digit) +
        ", ובכלוב היא יכולה להיות רק " + hintWhere(s.units[1]) +
        ", לכן היא לא יכולה להיות במשבצות האחרות של " + HINT_THE[s.units[1].kind],
      cageClaiming: (s) => hintWhere(s.units[0]) + " " + hintThe(s.digit) +
        " יכולה להיות רק בכלוב המסומן, לכן הכלוב מכיל אותה שם: היא לא יכולה להיות במשבצות האחרות שלו," +
        " ואין בו מקום ל" + hintNoun(true) + " שמשלימות את הסכום רק בלעדיה",
    },
    placed: (d) => "כתבנו במשבצת את " + hintThe(d),
    cut: (s) => "מחקנו את " + hintDigits(hintCut(s)) + " מהטיוטה של המשבצות המקווקוות",
    more: "לחצו שוב על „רמז” לצעד הבא",
    after: "עכשיו ",
    wrong: () => "ה" + hintNoun() + " כאן לא נכונה. לחצו שוב על „רמז” כדי לתקן אותה",
    fixed: (d) => "תיקנו: כאן צריכה להיות " + hintThe(d),
    none: "הפעם אין צעד פשוט, אז גילינו משבצת אחת",
  };
}

// The next press of the hint button: { ask: true } when the server has to
// name the next step (send it hintRequest(g), then hand its answer to
// takeHint).
export function hintStep(g) {
  const t = g.sel >= 0 && wrong(g, g.sel) ? g.sel : g.cur.findIndex((v, i) => wrong(g, i));
  if (t >= 0) return hintWrong(g, t);
  if (g.ladder && g.ladder.steps) return climb(g);
  return { ask: true };
}

export function hintRequest(g) {
  const req = { size: g.n, givens: g.p.grid, current: g.cur.slice(), solution: g.p.solution };
  // The rules the step is found under; a classic puzzle sends none.
  if (g.p.variant && g.p.variant !== "classic") req.variant = g.p.variant;
  if (g.p.regions && g.p.regions.length) req.regions = g.p.regions;
  if (g.p.cages && g.p.cages.length) req.cages = g.p.cages;
  return req;
}

// The server's answer h (null when it could not be asked), for the board as
// it was asked about: its steps are climbed, or a cell is revealed; null when
// the board has nothing left to hint.
export function takeHint(g, h) {
  if (!usableHint(g, h)) {
    const sol = g.p.solution;
    const t = g.sel >= 0 && g.cur[g.sel] !== sol[g.sel] ? g.sel : g.cur.findIndex((v, i) => v !== sol[i]);
    return t >= 0 ? reveal(g, t, h && h.technique === "none" ? [sentences(g.sym, g).none] : []) : null;
  }
  g.ladder = { steps: h.steps, k: 0, rung: 0 };
  return climb(g);
}

// A wrong digit: named and marked on the first press, corrected on the next.
function hintWrong(g, t) {
  if (g.ladder && g.ladder.wrong === t) {
    g.ladder = null;
    g.mark = null;
    return place(g, t, [sentences(g.sym, g).fixed(g.p.solution[t])]);
  }
  g.hints++;
  g.ladder = { wrong: t };
  g.sel = t;
  g.mark = { unit: new Set(), proof: new Set(), cut: new Set(), wrong: t };
  return { lines: [sentences(g.sym, g).wrong()], placed: -1 };
}

// Steps the page can show: each of a known technique, the last one placing
// the solution's digit in an empty cell.
function usableHint(g, h) {
  if (!h || !Array.isArray(h.steps) || !h.steps.length) return false;
  const last = h.steps[h.steps.length - 1], why = sentences(g.sym, g).why;
  return h.steps.every((s) => Object.hasOwn(why, s.technique) && Array.isArray(s.removals)) &&
    g.cur[last.cell] === 0 && g.p.solution[last.cell] === last.digit;
}

// One rung further on the current step; after the third, the next step of
// the chain starts at the first rung.
function climb(g) {
  const L = g.ladder, say = sentences(g.sym, g);
  const s = L.steps[L.k];
  const last = L.k === L.steps.length - 1;
  L.rung++;
  if (L.rung === 1) {
    g.hints++;
    g.mark = stepMarks(g, s, 1);
    if (last) g.sel = s.cell;
    return { lines: [say.look[s.technique](s)], placed: -1 };
  }
  if (L.rung === 2) {
    if (!last) noteFor(g, s);
    g.mark = stepMarks(g, s, 2);
    return { lines: [(last && L.k > 0 ? say.after : "") + say.why[s.technique](s)], placed: -1 };
  }
  if (last) {
    g.ladder = null;
    return place(g, s.cell, [say.placed(s.digit)]);
  }
  for (const r of s.removals) for (const d of r.digits) g.notes[r.cell] &= ~(1 << d);
  L.k++;
  L.rung = 0;
  return { lines: [say.cut(s), say.more], placed: -1 };
}

// The cells an elimination talks about show their candidates as notes, the
// way the player would have noted them: only where the player has noted
// nothing, from the digits on the board less what earlier steps took out.
function noteFor(g, s) {
  const cells = new Set([...s.cells, ...s.removals.map((r) => r.cell)]);
  for (const i of cells) {
    if (g.cur[i] || g.notes[i]) continue;
    let m = 0;
    for (let d = 1; d <= g.n; d++) m |= 1 << d;
    for (let k = 0; k < g.n * g.n; k++) if (g.cur[k] && k !== i && peers(g, k, i)) m &= ~(1 << g.cur[k]);
    for (const done of g.ladder.steps.slice(0, g.ladder.k))
      for (const r of done.removals) if (r.cell === i) for (const d of r.digits) m &= ~(1 << d);
    g.notes[i] = m;
    g.hintNotes[i] = true;
  }
}

// The marks of a step on a rung: its units from the first rung on (the cell
// too, for a placement); the cells that prove it and those that lose
// candidates from the second.
function stepMarks(g, s, rung) {
  const m = { unit: new Set(), proof: new Set(), cut: new Set(), wrong: -1 };
  for (const u of s.units) if (s.technique !== "nakedSingle") unitCells(g, u).forEach((i) => m.unit.add(i));
  if (s.cell >= 0) m.unit.add(s.cell);
  if (rung < 2) return m;
  s.cells.forEach((i) => m.proof.add(i));
  s.removals.forEach((r) => m.cut.add(r.cell));
  return m;
}

function unitCells(g, u) {
  if (u.kind === "cage") return hintCage(g, u).cells.slice();
  const n = g.n, out = [];
  if (u.kind === "region") {
    for (let i = 0; i < n * n; i++) if (g.p.regions && g.p.regions[i] === u.index) out.push(i);
    return out;
  }
  for (let k = 0; k < n; k++) {
    if (u.kind === "row") out.push(u.index * n + k);
    else if (u.kind === "diagonal") out.push(k * n + (u.index === 0 ? k : n - 1 - k));
    else if (u.kind === "column") out.push(k * n + u.index);
    else {
      const r0 = Math.floor(u.index / (n / g.bc)) * g.br, c0 = (u.index % (n / g.bc)) * g.bc;
      out.push((r0 + Math.floor(k / g.bc)) * n + c0 + (k % g.bc));
    }
  }
  return out;
}

// The classes the last hint puts on cell i.
export function hintClasses(g, i) {
  const m = g.mark, out = [];
  if (!m) return out;
  if (m.unit.has(i)) out.push("hunit");
  if (m.proof.has(i)) out.push("hproof");
  if (m.cut.has(i)) out.push("hcut");
  if (m.wrong === i) out.push("hwrong");
  return out;
}

// Cell t takes the solution's digit, as a hint of its own.
function reveal(g, t, lines) {
  g.hints++;
  g.mark = null;
  g.ladder = null;
  return place(g, t, lines);
}

function place(g, t, lines) {
  const d = g.p.solution[t];
  g.cur[t] = d;
  g.hinted[t] = true;
  g.sel = t;
  clearPeerNotes(g, t, d);
  return { lines: lines, placed: t };
}

// A digit, a note or an erase in cell i: the cell is the player's, and what
// the last hint showed goes, with the rest of its ladder. Says whether a
// hint's marks were showing.
export function leaveHint(g, i) {
  g.hinted[i] = false;
  g.hintNotes[i] = false;
  g.ladder = null;
  const marked = !!g.mark;
  g.mark = null;
  return marked;
}
