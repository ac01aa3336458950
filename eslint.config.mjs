// ESLint for the page scripts (web/): the modules as they are served, and the
// module script inside an HTML page (the print page), found by the processor
// below and reported at the page's own line numbers.

// Lines of `text` before offset `at`.
const linesBefore = (text, at) => text.slice(0, at).split("\n").length - 1;
let offsets = [];

const page = {
  meta: { name: "kavrilon-page" },
  processors: {
    html: {
      preprocess(text) {
        const blocks = [];
        offsets = [];
        for (const m of text.matchAll(/<script type="module">([\s\S]*?)<\/script>/g)) {
          const at = m.index + m[0].indexOf(">") + 1;
          offsets.push(linesBefore(text, at));
          blocks.push({ text: m[1], filename: blocks.length + ".js" });
        }
        return blocks;
      },
      postprocess(messages) {
        return messages.flatMap((list, k) => list.map((m) => {
          const moved = { ...m, line: m.line + offsets[k] };
          if (m.endLine) moved.endLine = m.endLine + offsets[k];
          // A fix is written for the script alone and would land in the wrong place.
          delete moved.fix;
          delete moved.suggestions;
          return moved;
        }));
      },
    },
  },
};

// The browser's names that the pages use; the language's own are known anyway.
const browser = Object.fromEntries([
  "window", "document", "location", "history", "fetch", "setTimeout", "clearTimeout", "setInterval",
  "clearInterval", "requestAnimationFrame", "matchMedia", "innerWidth", "innerHeight",
  "addEventListener", "globalThis", "AbortController", "AbortSignal", "TextEncoder",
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
  {
    files: ["web/**/*.js"],
    languageOptions: { ecmaVersion: 2022, sourceType: "module", globals: browser },
    linterOptions: { reportUnusedDisableDirectives: "error" },
    rules,
  },
  // The print page's script gets its booklet, pictures and credit from the
  // server, in place of these placeholders.
  {
    files: ["web/**/*.html/*.js"],
    languageOptions: { globals: { __PUZZLE__: "readonly", __CREDITJSON__: "readonly" } },
  },
];
