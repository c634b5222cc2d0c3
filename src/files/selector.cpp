// The grid: cells of 15 characters in 16-column steps, five to a row. The
// chosen entry is taken from the list itself rather than read back from the
// screen, so names longer than a cell still load.
#include "files/selector.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "screen/screen.h"
#include "files/filename.h"
#include "files/program_format.h"
#include "platform/console.h"
#include "platform/dir.h"
#include "platform/files.h"
#include "platform/sjis.h"

namespace kx::files {
namespace {

// The width test in Draw and the column arithmetic in Run both rest on this step, so the two have
// to agree on five cells to a row.
constexpr int kCellStep = 16;
constexpr int kPerRow = screen::kColumns / kCellStep;  // 5
// A short-name cell is 8 name bytes, a blank, the 'p' flag and 4 size digits, 14 in all; the
// fifteenth is a blank that stays unmarked.
constexpr int kMarked = 14;                            // cells whose colours swap
constexpr size_t kPreviewBytes = 1078;
// Rows the grid may use: the key line and two rows stay free below it.
constexpr int kGridRows = screen::kRows - 4;

enum Key : int { kEnter = 0x0D, kLineFeed = 0x0A, kEsc = 0x1B, kRight = 0x04, kLeft = 0x13, kUp = 0x05, kDown = 0x18 };

struct Cell {
  std::string base;  // Shift-JIS, without '.'
  int x, y;
};

// Cuts at the last dot, so "A.B.KX" gives "A.B"; a name whose only dot comes first is kept whole
// rather than becoming empty.
std::string BaseOf(const std::string& host_name) {
  const size_t dot = host_name.rfind('.');
  const std::string base = dot == std::string::npos || dot == 0 ? host_name : host_name.substr(0, dot);
  return sjis::FromUtf8(base);
}

// The first `n` bytes of a Shift-JIS text, never half a character.
std::string Cut(const std::string& s, size_t n) {
  // Steps by whole characters: thirteen single bytes followed by a double-byte one stop at 13 when
  // n is 14. A lead byte that ends the string counts as one byte, so the index never passes the
  // end.
  size_t i = 0;
  while (i < s.size()) {
    const size_t w = sjis::IsLead(uint8_t(s[i])) && i + 1 < s.size() ? 2 : 1;
    if (i + w > n) break;
    i += w;
  }
  return s.substr(0, i);
}

// Both branches return exactly 15 bytes, which keeps the columns aligned. The size is in hundreds
// of bytes rounded up and capped at 9999 to hold four digits: 250 bytes show as 3.
std::string CellText(const platform::DirEntry& e, const std::string& base) {
  std::string t = base.size() > 8 ? Cut(base, kMarked) : base;
  if (base.size() > 8) {
    t.resize(kMarked + 1, ' ');  // a long name takes the size's place
    return t;
  }
  t.resize(8, ' ');
  t += ' ';
  t += e.read_only ? 'p' : ' ';
  char size[8];
  std::snprintf(size, sizeof size, "%4u", unsigned(std::min<uint64_t>((e.size + 99) / 100, 9999)));
  t += size;
  t += ' ';
  return t;
}

// Swaps the two halves of the attribute byte, 0x07 becoming 0x70. A second call on the same cell
// restores it, so Run uses this both to set and to remove the mark.
void Mark(const Cell& c) {
  for (int x = c.x; x < c.x + kMarked && x < screen::kColumns; ++x) {
    uint8_t* w = screen::CellWord(x, c.y);
    w[1] = uint8_t(w[1] << 4 | w[1] >> 4);
  }
  screen::Changed();
}

// Needs at least one entry, because Run marks cells_[0] at once and computes n - 1; SelectFile
// returns before building a Grid for an empty list.
class Grid {
 public:
  Grid(SelectMode mode, std::string directory, std::vector<platform::DirEntry> entries)
      : mode_(mode), dir_(std::move(directory)), entries_(std::move(entries)) {
    // Cells remember absolute screen positions, so the list is cut to what fits; if the grid
    // scrolled, Mark would recolour the wrong rows.
    const size_t room = size_t(kGridRows) * kPerRow;
    if (entries_.size() > room) entries_.resize(room);
  }

  Selection Run() {
    Draw();
    size_t at = 0;
    Mark(cells_[at]);
    for (;;) {
      const int key = platform::CurrentConsole().ReadKey();
      const size_t n = cells_.size();
      size_t next = at;
      switch (key) {
        // A key value of -1 ends the selection just as ESC does, instead of looping on it.
        case -1:
        case kEsc:
          Mark(cells_[at]);
          screen::Locate(0, key_row_ + 1 < screen::kRows ? key_row_ + 1 : key_row_);
          return {Selection::kCancelled, {}};
        case kEnter:
        case kLineFeed: {
          Selection s{Selection::kChosen, cells_[at].base};
          screen::NewLineIfNeeded();
          screen::Clear();
          return s;
        }
        case kRight: next = at + 1 < n ? at + 1 : 0; break;
        case kLeft: next = at ? at - 1 : n - 1; break;
        case kUp:
          if (at >= size_t(kPerRow)) {
            next = at - kPerRow;
          } else {
            // With 12 entries, Up from 3 computes 13, which is past the end, and falls back one
            // row to 8. With a single row the result is the entry itself.
            next = (n - 1) / kPerRow * kPerRow + at;  // the same column on the last row
            if (next >= n) next -= kPerRow;
          }
          break;
        case kDown:
          // Mirrors Up: with 12 entries, Down from 8 would reach 13, so it wraps to 8 % 5 = 3, the
          // top of the same column.
          next = at + kPerRow < n ? at + kPerRow : at % kPerRow;
          break;
        default:
          // Function keys do nothing; any other key shows the file (program mode).
          if (key >= 0x100 || mode_ != SelectMode::kProgram) continue;
          // The preview wipes the screen, so the grid is drawn and marked again. Draw rebuilds
          // cells_ in the same order, which keeps `at` valid.
          Preview(cells_[at].base);
          Draw();
          Mark(cells_[at]);
          continue;
      }
      if (next != at) {
        Mark(cells_[at]);
        at = next;
        Mark(cells_[at]);
      }
    }
  }

 private:
  void Draw() {
    screen::NewLineIfNeeded();
    screen::Clear();
    cells_.clear();
    for (const platform::DirEntry& e : entries_) {
      const std::string base = BaseOf(e.name);
      cells_.push_back({base, screen::X(), screen::Y()});
      screen::Write(CellText(e, base));
      // Writing a cell leaves X one column short of the next step. If another whole step still
      // fits, a blank completes this one; otherwise the row ends here.
      if (screen::X() + kCellStep <= screen::kColumns) screen::PutByte(' ');
      else screen::NewLine();
    }
    screen::NewLineIfNeeded();
    key_row_ = screen::Y();
    // The literals are split because a hex escape swallows every hex digit after it, and the
    // letters F and e would be taken as part of the byte.
    screen::Write("<RET>\x81" "F\x91I\x91\xF0\t<ESC>\x81" "F\x92\x86\x8E~");
    if (mode_ == SelectMode::kProgram) screen::Write("\t<SPACE>\x81" "F\x93\xE0\x97" "e\x95\\\x8E\xA6");
    screen::NewLine();
  }

  void Preview(const std::string& base) {
    screen::NewLineIfNeeded();
    screen::Clear();
    std::string head;
    platform::ReadFilePrefix(HostName(dir_ + base + ".KX"), kPreviewBytes, head);
    const int last_row = screen::kRows - 3;
    // The first two bytes, low byte first, choose the view. Text starting with "10" reads as
    // 0x3031 and is shown raw, while 0x0120 goes to PreviewLines.
    if (head.size() >= 2 && uint16_t(uint8_t(head[0]) | uint8_t(head[1]) << 8) < 0x0D00) {
      for (const std::string& line : PreviewLines(head)) {
        if (screen::Y() >= last_row) break;
        screen::Write(line.substr(0, size_t(screen::kColumns) * 3));
        screen::NewLine();
      }
    } else {
      for (char ch : head) {
        if (screen::Y() >= last_row) break;
        const uint8_t c = uint8_t(ch);
        // Only the line feed breaks a line; the CR of a CR LF pair falls under the other control
        // bytes and is dropped.
        if (c == '\n') screen::NewLine();
        else if (c >= 0x20 || c == 0x09) screen::PutByte(c == 0x09 ? ' ' : c);
      }
      screen::NewLineIfNeeded();
    }
    platform::CurrentConsole().ReadKey();
  }

  SelectMode mode_;
  std::string dir_;
  std::vector<platform::DirEntry> entries_;
  std::vector<Cell> cells_;
  int key_row_ = 0;
};

}  // namespace

Selection SelectFile(SelectMode mode, const std::string& directory, const std::string& pattern) {
  const std::string host_dir = directory.empty() ? std::string(".") : platform::HostPath(HostName(directory));
  // The directory part is stripped from the pattern, since the listing is made in `directory` and
  // matches bare names.
  const std::string dir_part = DirectoryPart(pattern);
  std::vector<platform::DirEntry> entries =
      platform::ListDirectory(host_dir, HostName(pattern.substr(dir_part.size())));
  // A directory cannot be loaded: only files are offered.
  std::erase_if(entries, [](const platform::DirEntry& e) { return e.is_dir; });
  if (entries.empty()) return {Selection::kNoFiles, {}};
  return Grid(mode, directory, std::move(entries)).Run();
}

}  // namespace kx::files
