// Talking to the server: every API call goes through call(). The page stands
// under its run's own base ("/<secret>/"), so every address here is relative
// to it, and the calls carry the token but no cookie: they need none, and a
// call must never hand a cookie to whatever listens on this port after us.

// This run's token, which the server wrote into the page.
const token = () => document.querySelector('meta[name="token"]').content;

// Said once the program is gone: the window's line to it ended, a call found
// nothing listening, or the port answered as another program would (a newer
// run, or something else that took the port). Only starting it again helps.
export const GONE = "התוכנה נסגרה, והחלון הזה כבר לא מחובר אליה. כדי להמשיך, סגרו את החלון והפעילו את Kavrilon שוב מהתפריט או מהסמל שלו.";
// A refusal whose text is not Hebrew comes from below the routes (an internal
// fault): the user gets a sentence by its status.
const FAILED_BY_STATUS = {
  500: "קרתה תקלה בתוכנה והפעולה לא בוצעה. נסו שוב.",
};
const FAILED = "הפעולה לא בוצעה. נסו שוב.";
function failureText(status, text) {
  if (/[\u0590-\u05FF]/.test(text)) return text;
  return FAILED_BY_STATUS[status] || FAILED;
}

// Once the program is gone the page calls this port no more: calls under way
// are cut off, later ones fail at once, and whoever asked is told once.
const over = new AbortController();
// While the window's line is open the program is there: a call that finds no
// answer then met a passing fault, not the program's end.
let lineUp = false;
const goneListeners = [];
export function onGone(f) {
  goneListeners.push(f);
}
function programGone() {
  if (!over.signal.aborted) {
    over.abort();
    for (const f of goneListeners) f();
  }
  return new Error(GONE);
}

// The answers that say this port is not (or no longer) our program: our own
// routes never give them to a call of the page.
const NOT_OURS = [403, 404];

// A ping that gets no answer in this time is asked once more; a second silence
// means the program is stuck or its port is held by a process that never
// answers.
const PING_WAIT = 15000;

async function send(path, body, wait) {
  if (over.signal.aborted) throw new Error(GONE);
  const signals = [over.signal];
  if (wait) signals.push(AbortSignal.timeout(wait));
  let r;
  try {
    r = await fetch("." + path, {
      method: "POST",
      credentials: "omit",
      cache: "no-store",
      headers: { "X-Token": token(), "Content-Type": "application/json" },
      body: JSON.stringify(body === undefined ? {} : body),
      signal: AbortSignal.any(signals),
    });
  } catch (e) {
    if (e && e.name === "TimeoutError") throw e;
    if (lineUp) throw new Error(FAILED);
    throw programGone();
  }
  if (NOT_OURS.includes(r.status)) throw programGone();
  return r;
}

// One API call ("/api/..."): the reply's JSON, or an error whose message is
// the Hebrew sentence to show.
export async function call(path, body) {
  const r = await send(path, body);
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

// The ping: the program lives by the window's line, so the ping is the page's
// own test that the program still answers. Its failures are said only when
// they mean that the program is gone.
export async function ping() {
  for (let tries = 0; tries < 2; tries++) {
    try {
      await send("/api/ping", {}, PING_WAIT);
      return;
    } catch (e) {
      if (!e || e.name !== "TimeoutError") return;
    }
  }
  programGone();
}

// How long to wait before asking again for a line the program had no room for.
const LINE_RETRY = 2000;

// The window's line to the program ("/api/life"), held open for as long as
// the page lives. The browser keeps a page's connections however long its
// window is minimized or hidden and its timers slowed or stopped, so the
// program lives as long as the window; and the line ends the moment the
// program does, so the page says so at once instead of waiting on calls that
// no one will answer.
export async function holdLine() {
  try {
    for (;;) {
      const r = await fetch("./api/life", {
        method: "POST",
        credentials: "omit",
        cache: "no-store",
        headers: { "X-Token": token() },
        signal: over.signal,
      });
      if (r.status !== 503) {
        if (r.ok) {
          const beats = r.body.getReader();
          lineUp = true;
          while (!(await beats.read()).done) { /* a beat */ }
        }
        break;
      }
      await new Promise((res) => setTimeout(res, LINE_RETRY));
    }
  } catch (e) { /* the line broke */ }
  lineUp = false;
  programGone();
}
