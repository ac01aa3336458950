// ---------- Start ----------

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

wirePanel();
wireAbout();
wireGame();
wireTypeIn();
setInterval(() => call("/api/ping").catch(() => {}), 10000);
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
