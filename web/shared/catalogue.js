// The board catalogue the server writes into each page: every board kind
// (size, boxes, levels, symbol sets, print scale, how it can be typed in),
// the levels' Hebrew names and the glyphs of each symbol set. Nothing on the
// page keeps a list of its own.
let data = null;

function catalogue() {
  if (!data) data = JSON.parse(document.getElementById("catalogue").textContent);
  return data;
}

// The board kinds in the panel's order.
export function boards() {
  return catalogue().boards;
}

// The entry of a board size; a size that no board has means 9×9, as it does
// to the server.
export function board(size) {
  const all = boards();
  return all.find((b) => b.size === size) || all.find((b) => b.size === 9) || all[0];
}

// The variants in the panel's order: id, Hebrew name and one-line rule, the
// sizes that offer it, whether it shows digits whatever the booklet's set and
// whether it can be typed in.
export function variants() {
  return catalogue().variants;
}

// A variant's entry; an unknown or missing id is classic, as it is to the server.
export function variant(id) {
  const all = variants();
  return all.find((v) => v.id === id) || all.find((v) => v.id === "classic") || all[0];
}

// How the variants' rules are marked on a board: the diagonals' shade, and a
// cage's outline (its inset from the cell's edges and its sum's size, as
// shares of a cell; its line's width in mm on paper).
export function marks() {
  return catalogue().marks;
}

export function levelName(id) {
  return catalogue().levelNames[id] || "";
}

export function symbolSet(id) {
  return catalogue().symbolSets[id];
}

export function isSymbolSet(id) {
  return typeof id === "string" && Object.hasOwn(catalogue().symbolSets, id);
}

// How digit d is shown in a symbol set: the digit itself where the set is
// unknown or has no glyph for it. The grids keep their digits.
export function glyph(d, symbols) {
  const set = symbolSet(symbols) || symbolSet("digits") || [];
  return set[d - 1] || String(d);
}

// How a set's glyphs are drawn: their size as a share of a digit's, and
// whether the given ones are bold.
export function symbolLook(id) {
  return catalogue().symbolLooks[id] || { scale: 1, boldGivens: true };
}

export function canShow(size, symbols) {
  return board(size).symbols.includes(symbols);
}

// What a board shows in a booklet of `bookletSymbols`: those, where the board
// can show them, else digits. A board never mixes the two.
export function symbolsFor(puzzle, bookletSymbols) {
  if (variant(puzzle.variant).digitsOnly) return "digits";
  return canShow(puzzle.size, bookletSymbols) ? bookletSymbols : "digits";
}

// Boards on one solution sheet for a booklet of `perPage` puzzles to a sheet:
// solutions go denser than the puzzles they answer (the server's sheet plan).
export function solutionLayout(perPage) {
  return catalogue().solutionLayout[perPage];
}
