// The page's start: wires the parts, then restores the draft.
import { call, ping, holdLine, onGone, GONE } from "./api.js";
import { fail } from "./notice.js";
import { restore } from "./draft.js";
import { wirePanel, syncControls, drawLevels, drawSum } from "./panel.js";
import { wireAbout, openAbout } from "./about.js";
import { drawResults } from "./results.js";
import { wireGame } from "./game.js";
import { wireTypeIn } from "./typein.js";

// The window came in with the launch secret in its address; the cookie it was
// given opens the page on a reload, so the secret leaves the address bar and
// the history.
if (location.search) history.replaceState(null, "", location.pathname);

function drawAll() {
  syncControls();
  drawLevels();
  drawSum();
  drawResults();
}

// The program asks for a window of 1280 by 860. On a smaller screen (a
// 1366×768 laptop) that window would reach below the screen's edge, and the
// make button with it: the window then fits itself to the screen's free area.
// A browser tab cannot be resized and ignores this.
function fitWindow() {
  const w = window, s = w.screen;
  if (w.outerWidth <= s.availWidth && w.outerHeight <= s.availHeight) return;
  w.moveTo(s.availLeft || 0, s.availTop || 0);
  w.resizeTo(Math.min(w.outerWidth, s.availWidth), Math.min(w.outerHeight, s.availHeight));
}

fitWindow();
wirePanel();
wireAbout();
wireGame();
wireTypeIn();
// Whatever the page is doing when the program goes (a save under way, the
// first-run dialog), the notice says so at once, and stays.
onGone(() => fail(new Error(GONE)));
holdLine();
setInterval(ping, 10000);
// A window that comes back into view asks at once, so that a program that
// stopped answering while it was hidden is said as the user looks.
document.addEventListener("visibilitychange", () => {
  if (document.visibilityState === "visible") ping();
});
drawAll();

// body[data-state] tells automation (and curious users of dev tools) that the
// saved state has been applied.
call("/api/state").then((s) => {
  try {
    restore(s && s.draft);
  } catch (e) { /* keep the start values */ }
  drawAll();
  if (s && s.accepted === false) openAbout(true);
  document.body.dataset.state = "ready";
}, (e) => {
  fail(e);
  document.body.dataset.state = "failed";
});
