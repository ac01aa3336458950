// Talking to the server: every API call goes through call().

// This run's token, which the server wrote into the page.
const token = () => document.querySelector('meta[name="token"]').content;

// A reply that is not JSON carries no message of ours, so the user sees the
// generic Hebrew text instead of the browser's English one. No answer at all
// means the program has ended (its window was closed a while ago, or it was
// stopped): only opening it again helps.
const GONE = "התוכנה לא עונה, כנראה שהיא נסגרה. פתחו אותה שוב כדי להמשיך.";
// A refusal whose text is not Hebrew comes from below the routes (a token from
// an earlier run, an internal fault): the user gets a sentence by its status.
const FAILED_BY_STATUS = {
  403: "החלון הזה שייך להפעלה קודמת של התוכנה. סגרו אותו ופתחו את התוכנה שוב.",
  500: "קרתה תקלה בתוכנה והפעולה לא בוצעה. נסו שוב.",
};
const FAILED = "הפעולה לא בוצעה. נסו שוב.";
function failureText(status, text) {
  if (/[\u0590-\u05FF]/.test(text)) return text;
  return FAILED_BY_STATUS[status] || FAILED;
}
export async function call(path, body) {
  let r;
  try {
    r = await fetch(path, {
      method: "POST",
      headers: { "X-Token": token(), "Content-Type": "application/json" },
      body: JSON.stringify(body === undefined ? {} : body),
    });
  } catch (e) {
    throw new Error(GONE);
  }
  if (!r.ok) {
    let t = "";
    try { t = (await r.text()).trim(); } catch (e) { /* no body */ }
    throw new Error(failureText(r.status, t));
  }
  try {
    return await r.json();
  } catch (e) {
    throw new Error("");
  }
}
