// Writes sample booklets as .docx files, for the check that a real word
// processor opens them: docx_sample FOLDER writes four_per_page.docx (5 puzzles,
// 4 to a page, with solutions) and six_by_six.docx (one 6x6 at 1 to a page,
// with solutions).
#include <cstdio>
#include <fstream>
#include <string>

#include "output/docx.h"

namespace {

// A valid board: a shifted pattern for the solution, every other cell given.
kv::Puzzle puzzle(int n, const char* level) {
  kv::Puzzle p;
  p.Size = n;
  p.Level = level;
  int br = n == 6 ? 2 : 3;
  for (int r = 0; r < n; r++)
    for (int c = 0; c < n; c++) {
      int d = (r % br * 3 + r / br + c) % n + 1;
      p.Solution.push_back(d);
      p.Grid.push_back((r * 7 + c * 3) % 5 < 2 ? d : 0);
      p.Clues += p.Grid.back() != 0;
    }
  return p;
}

bool write(const std::string& path, const kv::Booklet& b) {
  std::string bytes;
  if (kv::Error e = kv::buildDocx(b, bytes)) {
    std::fprintf(stderr, "%s\n", e->c_str());
    return false;
  }
  std::ofstream(path, std::ios::binary) << bytes;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: docx_sample FOLDER\n");
    return 2;
  }
  std::string dir = argv[1];
  kv::Booklet four{"חוברת & \"שבת\"", 4, true, {}};
  const char* levels[] = {"easy", "medium", "hard", "expert", "easy"};
  for (const char* l : levels) four.Puzzles.push_back(puzzle(9, l));
  kv::Booklet six{"לילדים", 1, true, {puzzle(6, "easy")}};
  return write(dir + "/four_per_page.docx", four) && write(dir + "/six_by_six.docx", six) ? 0 : 1;
}
