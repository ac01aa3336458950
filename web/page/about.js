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

// After the first run the panel's first field takes the focus; otherwise it
// goes back to whatever opened the dialog.
function closeAbout() {
  const first = firstRun;
  $("about").hidden = true;
  firstRun = false;
  lockPage();
  if (!first && aboutFrom && aboutFrom.isConnected && aboutFrom !== document.body) aboutFrom.focus();
  else $("title").focus();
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
