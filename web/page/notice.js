// ---------- Notice, busy overlay, failures ----------

let toastTimer = 0;

// Errors stay until the user closes them; other notices go after 6 seconds,
// 15 when they offer buttons. While a game is open the notice sits in the
// game's side column, so that it never covers the board.
function toast(text, err, btns) {
  const t = $("toast");
  clearTimeout(toastTimer);
  t.classList.remove("off");
  t.classList.toggle("err", !!err);
  $("toastText").replaceChildren(...unbroken(text));
  const box = $("toastBtns");
  box.replaceChildren();
  for (const b of btns || []) {
    box.append(button(b.gold ? "btn gold" : "btn", b.text, b.action));
  }
  if (!err) toastTimer = setTimeout(hideToast, btns && btns.length ? 15000 : 6000);
}

// Words joined by a hyphen ("כ-PDF") keep together on one line.
function unbroken(text) {
  return String(text).split(/(\S+-\S+)/).filter(Boolean)
    .map((w) => (/\S-\S/.test(w) ? el("span", "nw", w) : document.createTextNode(w)));
}

// A file name is shown as Windows writes it, left to right, whatever its
// letters: "סודוקו! (3).pdf" keeps "(3).pdf" at its end, and the sentence around
// it does not move.
function isolate(s) {
  return "\u2066" + s + "\u2069";
}

function hideToast() {
  clearTimeout(toastTimer);
  $("toast").classList.add("off");
  $("toastBtns").replaceChildren();
}

// Where the notice lives: in the game while one is open, else over the page.
function placeToast(inGame) {
  const t = $("toast");
  const home = inGame ? $("gNote") : document.body;
  if (t.parentNode !== home) home.append(t);
}

let busyFrom = null;

// The overlay makes the page inert, which takes the focus away: it goes back
// where it was unless the caller put it somewhere else meanwhile.
function busy(text) {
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

function fail(e) {
  busy();
  toast((e && e.message) || "משהו השתבש", true);
}

// Whatever covers the page takes the keyboard: what lies under it is inert.
function lockPage() {
  const bz = !$("busy").hidden;
  const dlg = !$("about").hidden || !$("game").hidden || !$("typein").hidden;
  $("app").inert = bz || dlg;
  $("about").inert = bz;
  // A typed puzzle's game opens over its dialog.
  $("typein").inert = bz || !$("game").hidden;
  $("game").inert = bz;
}
