// The output buttons: print, and save as PDF or Word.
import { booklet } from "./state.js";
import { call } from "./api.js";
import { busy, fail, fileNamed, toast } from "./notice.js";

export async function printIt() {
  try {
    const r = await call("/api/print", booklet());
    window.open(r.url, "print", "width=900,height=1000");
  } catch (e) {
    fail(e);
  }
}

// One save at a time: a second click while one runs (a double click) saves
// nothing more.
let saving = false;

export async function saveAs(kind) {
  if (saving) return;
  saving = true;
  busy(kind === "pdf" ? "יוצרים PDF..." : "יוצרים קובץ Word...");
  try {
    const r = await call("/api/" + kind, booklet());
    busy();
    toast([(kind === "pdf" ? "ה-PDF" : "קובץ ה-Word") + " נשמר: ", fileNamed(r.name)], false, [
      // A file moved or deleted since, or no program to open it: said.
      { text: "פתיחה", gold: true, action: () => call("/api/open", { path: r.path }).catch(fail) },
      { text: "התיקייה", action: () => call("/api/open", {}).catch(fail) },
    ]);
  } catch (e) {
    fail(e);
  } finally {
    saving = false;
  }
}
