// ESLint for the page scripts (web/). The main page's script is one function
// joined at build time from the parts under web/page/ (cmake/embed.cmake), so a
// part means nothing alone: the processors below lint each page's script as it
// is joined and report every finding in the file and line it came from.
import { readFileSync, readdirSync } from "node:fs";
import { dirname, join, relative } from "node:path";
import { fileURLToPath } from "node:url";

const WEB = join(dirname(fileURLToPath(import.meta.url)), "web");
const PAGES = readdirSync(WEB, { recursive: true }).filter((f) => f.endsWith(".html"));
const MARKER = /\/\*@include ([^*]+)\*\//;

// The page's lines with every include marker (alone on its line) replaced by
// its part, and for each line the file and line number it came from.
function expand(file, lines = [], from = []) {
  const text = readFileSync(join(WEB, file), "utf8").replace(/\n$/, "");
  text.split("\n").forEach((line, k) => {
    const m = MARKER.exec(line);
    if (m && line.trim() !== m[0]) throw new Error(`${file}:${k + 1}: an include marker stands alone on its line`);
    if (m) expand(m[1], lines, from);
    else {
      lines.push(line);
      from.push({ file, line: k + 1 });
    }
  });
  return { lines, from };
}

// The scripts of a page, each with the origin of its lines. The text on the
// opening tag's line after <script> stays on the script's first line.
function scripts(page) {
  const { lines, from } = expand(page);
  const out = [];
  for (let k = 0; k < lines.length; k++) {
    const open = lines[k].indexOf("<script>");
    if (open < 0) continue;
    const body = [lines[k].slice(open + 8)];
    const origin = [from[k]];
    while (!body[body.length - 1].includes("</script>")) {
      k++;
      body.push(lines[k]);
      origin.push(from[k]);
    }
    body[body.length - 1] = body[body.length - 1].replace(/<\/script>.*/, "");
    out.push({ text: body.join("\n"), origin });
  }
  return out;
}

const name = (filename) => relative(WEB, filename).split("\\").join("/");
// The origins of the lines of the scripts last handed to ESLint: it runs
// preprocess and postprocess of one file back to back.
let cut = [];

// The joined scripts are named *.joined, so that the processors do not take
// them up a second time.

// Keeps the findings whose line came from `file`, at that file's line numbers.
function own(file, messages) {
  return messages.flatMap((list, b) => list.flatMap((m) => {
    const at = cut[b] && cut[b][m.line - 1];
    if (!at) return m.fatal ? [m] : [];
    if (at.file !== file) return [];
    const end = m.endLine && cut[b][m.endLine - 1];
    const kept = { ...m, line: at.line, endLine: end && end.file === file ? end.line : undefined };
    // A fix is written for the joined text and would land in the wrong place.
    delete kept.fix;
    delete kept.suggestions;
    return [kept];
  }));
}

const page = {
  meta: { name: "kavrilon-page" },
  processors: {
    // An HTML page: its scripts joined; findings on the page's own lines.
    html: {
      preprocess(text, filename) {
        const s = scripts(name(filename));
        cut = s.map((x) => x.origin);
        return s.map((x, k) => ({ text: x.text, filename: k + ".joined" }));
      },
      postprocess(messages, filename) {
        return own(name(filename), messages);
      },
    },
    // A part: the first page that includes it, joined; findings on the part's lines.
    part: {
      preprocess(text, filename) {
        const file = name(filename);
        for (const p of PAGES) {
          for (const s of scripts(p)) {
            if (!s.origin.some((o) => o.file === file)) continue;
            cut = [s.origin];
            return [{ text: s.text, filename: "0.joined" }];
          }
        }
        throw new Error(`${file} is a part that no page includes`);
      },
      postprocess(messages, filename) {
        return own(name(filename), messages);
      },
    },
  },
};

// The browser's names that the pages use; the language's own are known anyway.
const browser = Object.fromEntries([
  "window", "document", "location", "history", "fetch", "setTimeout", "clearTimeout", "setInterval",
  "clearInterval", "requestAnimationFrame", "matchMedia", "innerWidth", "innerHeight",
  "addEventListener", "globalThis",
].map((g) => [g, "readonly"]));

// Faults rather than taste: names that do not exist, names that are never
// used, a second declaration of a name, loose comparison, a use before the
// declaration has run.
const rules = {
  "no-undef": "error",
  "no-unused-vars": ["error", { caughtErrors: "none" }],
  "no-redeclare": "error",
  "eqeqeq": "error",
  "no-use-before-define": ["error", { functions: false, classes: true, variables: false }],
  "no-dupe-keys": "error",
  "no-unreachable": "error",
  "no-const-assign": "error",
  "no-self-assign": "error",
  "no-fallthrough": "error",
};

export default [
  { files: ["web/**/*.html"], plugins: { page }, processor: "page/html" },
  { files: ["web/page/**/*.js", "web/shared/**/*.js"], plugins: { page }, processor: "page/part" },
  {
    files: ["web/**/*.js", "web/**/*.joined"],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: "script",
      // SB comes from the board script, which the server puts where
      // __BOARDJS__ stands, with the level names at __LEVELNAMES__; the print
      // page gets its booklet and credit the same way.
      globals: { ...browser, SB: "readonly", __BOARDJS__: "readonly", __LEVELNAMES__: "readonly", __SYMBOLS__: "readonly", __PUZZLE__: "readonly", __CREDITJSON__: "readonly" },
    },
    linterOptions: { reportUnusedDisableDirectives: "error" },
    rules,
  },
];
