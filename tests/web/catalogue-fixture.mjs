// The page's modules read the board catalogue from an element the server
// writes into the page; under node this stands in for that element, with the
// catalogue as the server writes it today.
export const CATALOGUE = {
  boards: [
    { size: 9, boxRows: 3, boxCols: 3, levels: ["easy", "medium", "hard", "expert"], symbols: ["digits", "letters"],
      printScale: 1, typeIn: { paste: 81 } },
    { size: 6, boxRows: 2, boxCols: 3, levels: ["easy", "medium", "hard"], symbols: ["digits", "letters", "shapes"],
      printScale: 0.92, typeIn: { paste: 36 } },
    { size: 4, boxRows: 2, boxCols: 2, levels: ["easy", "medium"], symbols: ["digits", "letters", "shapes"],
      printScale: 0.8, typeIn: { paste: 16 } },
  ],
  variants: [
    { id: "classic", name: "קלאסי", rule: "", sizes: [9, 6, 4], digitsOnly: false, typeIn: true },
    { id: "x", name: "אלכסונים", rule: "", sizes: [9, 6], digitsOnly: false, typeIn: true },
    { id: "jigsaw", name: "אזורים", rule: "", sizes: [9, 6, 4], digitsOnly: false, typeIn: false },
    { id: "killer", name: "כלובים", rule: "", sizes: [9, 6, 4], digitsOnly: true, typeIn: false },
  ],
  levelNames: { easy: "קל", medium: "בינוני", hard: "קשה", expert: "מומחה" },
  symbolSets: {
    digits: ["1", "2", "3", "4", "5", "6", "7", "8", "9"],
    letters: ["א", "ב", "ג", "ד", "ה", "ו", "ז", "ח", "ט"],
    shapes: ["\u25CF", "\u25A0", "\u25B2", "\u2665", "\u2666", "\u2663"],
  },
  symbolLooks: {
    digits: { scale: 1, boldGivens: true },
    letters: { scale: 1, boldGivens: true },
    shapes: { scale: 1.35, boldGivens: false },
  },
  solutionLayout: { 1: 4, 2: 6, 4: 12, 6: 12 },
  marks: { shade: "#DDE1E8", cageInset: 0.08, cageSum: 0.26, cageSumFont: 0.8, cageLine: 0.26 },
};

globalThis.document = {
  getElementById: (id) => (id === "catalogue" ? { textContent: JSON.stringify(CATALOGUE) } : null),
};
