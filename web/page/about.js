// The about dialog and the first run's terms.
import { $ } from "./state.js";
import { call } from "./api.js";
import { fail, hideToast, lockPage, toast } from "./notice.js";

let firstRun = false;
let aboutFrom = null;

export function openAbout(first) {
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

// A build without the maker's address: the credit link opens the about
// dialog, which names the program and its maker, instead of going nowhere.
function wireCredit() {
  const a = $("credit");
  if (a.getAttribute("href")) return;
  a.href = "#about";
  a.removeAttribute("target");
  a.removeAttribute("rel");
  a.setAttribute("aria-label", "נבנה על ידי Pelmorin. אודות ותנאי שימוש");
  a.querySelector(".more").textContent = "אודות";
  a.addEventListener("click", (e) => {
    e.preventDefault();
    openAbout(false);
  });
}

export function wireAbout() {
  wireCredit();
  $("aboutBtn").addEventListener("click", () => openAbout(false));
  $("aboutX").addEventListener("click", closeAbout);
  $("agree").addEventListener("change", (e) => {
    $("start").disabled = !e.target.checked;
  });
  $("start").addEventListener("click", () => {
    // Accepted, even when the choice could not be kept: the reply then says
    // that it will be asked again, which the user reads after the dialog.
    call("/api/accept").then((r) => {
      closeAbout();
      if (r && r.saved === false) toast(r.notice, true, null, { stay: true });
    }, fail);
  });
  $("toastX").addEventListener("click", hideToast);
  // Escape closes the dialog, but not the first run's: the terms come first.
  document.addEventListener("keydown", (e) => {
    if (e.key === "Escape" && $("busy").hidden && !$("about").hidden && !firstRun) closeAbout();
  });
}
