// The notice, the busy overlay and failures.
import { el } from "../shared/el.js";
import { $, button } from "./state.js";

let toastTimer = 0;
let toastKind = "";

// A notice goes after 6 seconds, 15 when it offers buttons. An error the user
// has to act on (a save or a batch that failed) stays until it is closed:
// `how.stay`. `how.kind` names what the notice is about, so that whatever
// makes it untrue can take it away (`dropToast`).
// Outside a game the notice stands in the credit bar's strip at the bottom,
// where nothing the user needs lies; a notice taller than the strip makes the
// page leave room for it. While a game is open it sits in the game's side
// column, so that it never covers the board.
export function toast(text, err, btns, how) {
  const t = $("toast");
  const o = how || {};
  clearTimeout(toastTimer);
  toastKind = o.kind || "";
  t.classList.remove("off");
  t.classList.toggle("err", !!err);
  $("toastText").replaceChildren(...[].concat(text).flatMap((x) => (typeof x === "string" ? unbroken(x) : [x])));
  const box = $("toastBtns");
  box.replaceChildren();
  for (const b of btns || []) {
    box.append(button(b.gold ? "btn gold" : "btn", b.text, b.action));
  }
  if (!o.stay) toastTimer = setTimeout(hideToast, btns && btns.length ? 15000 : 6000);
  roomForToast();
}

// Hides the notice when it is still the one about `kind`.
export function dropToast(kind) {
  if (toastKind === kind && !$("toast").classList.contains("off")) hideToast();
}

// Whether a notice about something other than `kind` is showing now.
export function otherToastShown(kind) {
  return toastKind !== kind && !$("toast").classList.contains("off");
}

// Words joined by a hyphen ("כ-PDF") keep together on one line.
function unbroken(text) {
  return String(text).split(/(\S+-\S+)/).filter(Boolean)
    .map((w) => (/\S-\S/.test(w) ? el("span", "nw", w) : document.createTextNode(w)));
}

// A file name keeps its own direction inside the sentence, taken from its
// first letter: a Hebrew name reads right to left with ".pdf" at its end, a
// Latin one left to right, and the sentence around it does not move.
export function fileNamed(s) {
  return el("span", "fname", "\u2068" + s + "\u2069");
}

export function hideToast() {
  clearTimeout(toastTimer);
  toastKind = "";
  $("toast").classList.add("off");
  $("toastBtns").replaceChildren();
  roomForToast();
}

// Where the notice lives: in the game while one is open, else over the page.
export function placeToast(inGame) {
  const t = $("toast");
  const home = inGame ? $("gNote") : document.body;
  if (t.parentNode !== home) home.append(t);
  roomForToast();
}

// The page's bottom bar grows to hold a notice of more than one line: the
// panel, the page's end and the dialogs keep clear of it.
function roomForToast() {
  const t = $("toast");
  const over = t.parentNode === document.body && !t.classList.contains("off");
  const h = over ? Math.ceil(t.getBoundingClientRect().height) + 13 : 0;
  document.documentElement.style.setProperty("--notice-h", Math.max(h, 65) + "px");
}

let busyFrom = null;

// The overlay makes the page inert, which takes the focus away: it goes back
// where it was unless the caller put it somewhere else meanwhile.
export function busy(text) {
  const b = $("busy");
  if (text) {
    busyFrom = document.activeElement;
    $("busyText").textContent = text;
    b.hidden = false;
    lockPage();
    return;
  }
  b.hidden = true;
  lockPage();
  const from = busyFrom;
  busyFrom = null;
  if (from && from.isConnected && (!document.activeElement || document.activeElement === document.body)) from.focus();
}

export function fail(e) {
  busy();
  toast((e && e.message) || "משהו השתבש", true, null, { stay: true });
}

// Whatever covers the page takes the keyboard: what lies under it is inert.
export function lockPage() {
  const bz = !$("busy").hidden;
  const dlg = !$("about").hidden || !$("game").hidden || !$("typein").hidden;
  $("app").inert = bz || dlg;
  $("about").inert = bz;
  // A typed puzzle's game opens over its dialog.
  $("typein").inert = bz || !$("game").hidden;
  $("game").inert = bz;
}
