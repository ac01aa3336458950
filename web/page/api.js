const TOKEN = "__TOKEN__";

// ---------- Talking to the server ----------

// A network failure or a reply that is not JSON carries no message of ours, so
// the user sees the generic Hebrew text instead of the browser's English one.
async function call(path, body) {
  let r;
  try {
    r = await fetch(path, {
      method: "POST",
      headers: { "X-Token": TOKEN, "Content-Type": "application/json" },
      body: JSON.stringify(body === undefined ? {} : body),
    });
  } catch (e) {
    throw new Error("");
  }
  if (!r.ok) {
    let t = "";
    try { t = (await r.text()).trim(); } catch (e) { /* no body */ }
    throw new Error(t || "שגיאה");
  }
  try {
    return await r.json();
  } catch (e) {
    throw new Error("");
  }
}
