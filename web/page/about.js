// ---------- About dialog and the terms ----------

let firstRun = false;
let aboutFrom = null;

function openAbout(first) {
  firstRun = first;
  aboutFrom = document.activeElement;
  $("aboutX").hidden = first;
  $("firstRun").hidden = !first;
  $("agree").checked = false;
  $("start").disabled = true;
  $("about").hidden = false;
  lockPage();
  (first ? $("agree") : $("aboutX")).focus();
}

function closeAbout() {
  $("about").hidden = true;
  firstRun = false;
  lockPage();
  if (aboutFrom && aboutFrom.isConnected) aboutFrom.focus();
}

function wireAbout() {
  $("aboutBtn").addEventListener("click", () => openAbout(false));
  $("aboutX").addEventListener("click", closeAbout);
  $("agree").addEventListener("change", (e) => {
    $("start").disabled = !e.target.checked;
  });
  $("start").addEventListener("click", () => {
    call("/api/accept").then(closeAbout, fail);
  });
  $("toastX").addEventListener("click", hideToast);
}
