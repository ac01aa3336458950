// ---------- Notice, busy overlay, failures ----------

let toastTimer = 0;

function toast(text, err, btns) {
  const t = $("toast");
  clearTimeout(toastTimer);
  t.classList.remove("off");
  t.classList.toggle("err", !!err);
  $("toastText").textContent = text;
  const box = $("toastBtns");
  box.replaceChildren();
  for (const b of btns || []) {
    box.append(button(b.gold ? "btn gold" : "btn", b.text, b.action));
  }
  toastTimer = setTimeout(hideToast, btns && btns.length ? 15000 : 6000);
}

function hideToast() {
  clearTimeout(toastTimer);
  $("toast").classList.add("off");
  $("toastBtns").replaceChildren();
}

function busy(text) {
  const b = $("busy");
  if (text) {
    $("busyText").textContent = text;
    b.hidden = false;
  } else {
    b.hidden = true;
  }
  lockPage();
}

function fail(e) {
  busy();
  toast((e && e.message) || "משהו השתבש", true);
}

// Whatever covers the page takes the keyboard: what lies under it is inert.
function lockPage() {
  const bz = !$("busy").hidden;
  const dlg = !$("about").hidden || !$("game").hidden;
  $("app").inert = bz || dlg;
  $("about").inert = bz;
  $("game").inert = bz;
}
