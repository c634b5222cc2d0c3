#include "files/help.h"

#include <cstring>

#include "screen/output.h"
#include "screen/screen.h"
#include "files/reference.h"
#include "platform/console.h"
#include "platform/sjis.h"
#include "base/errors.h"
#include "base/interp.h"

namespace kx::files {
namespace {

// A spelling as looked up: trimmed, ASCII lower case, a final "(" dropped;
// with loose also a final "$" ("left$" finds "left(").
std::string Key(std::string_view s, bool loose) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  std::string k(s);
  for (char& c : k)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  if (k.size() > 1 && k.back() == '(') k.pop_back();
  if (loose && k.size() > 1 && k.back() == '$') k.pop_back();
  return k;
}

std::string_view LineAt(const char*& p) {
  const char* e = std::strchr(p, '\n');
  if (!e) e = p + std::strlen(p);
  std::string_view line(p, size_t(e - p));
  p = *e ? e + 1 : e;
  return line;
}

// Inline marks off: `code` -> code, [text](target) -> text.
std::string Inline(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '`') continue;
    if (c == '[') {
      const size_t close = s.find("](", i);
      const size_t end = close == std::string_view::npos ? close : s.find(')', close);
      if (end != std::string_view::npos) {
        out += Inline(s.substr(i + 1, close - i - 1));
        i = end;
        continue;
      }
    }
    out += c;
  }
  return out;
}

// ---- showing -----------------------------------------------------------------

// Shift-JIS lines cut to rows of `cols` cells; a double-byte character is never split.
std::vector<std::string> Rows(const std::vector<std::string>& lines, int cols) {
  std::vector<std::string> rows;
  for (const std::string& l : lines) {
    std::string s = sjis::FromUtf8(l);
    do {
      size_t n = 0;
      while (n < s.size() && int(n) < cols) {
        const size_t w = sjis::IsLead(uint8_t(s[n])) && n + 1 < s.size() ? 2 : 1;
        if (int(n + w) > cols) break;
        n += w;
      }
      rows.push_back(s.substr(0, n));
      s.erase(0, n);
    } while (!s.empty());
  }
  return rows;
}

void PrintPlain(const std::vector<std::string>& lines) {
  for (const std::string& l : lines) {
    output::Write(sjis::FromUtf8(l));
    output::NewLine();
  }
}

// A pager over the screen: the screen is saved, pages are drawn into it and
// the saved cells come back when the user leaves with ESC.
void Page(const std::vector<std::string>& lines, const std::string& title) {
  platform::Console& con = platform::CurrentConsole();
  const int cols = screen::Columns(), rows = screen::Rows(), height = rows - 1;
  const std::vector<std::string> text = Rows(lines, cols);
  const size_t row_bytes = size_t(cols) * 2;
  std::vector<uint8_t> saved(screen::Shadow(), screen::Shadow() + row_bytes * size_t(rows));
  const int sx = screen::X(), sy = screen::Y();
  const uint8_t lead = screen::PendingLead();
  const int last_top = std::max(0, int(text.size()) - height);
  int top = 0;
  for (;;) {
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < cols; ++x) {
        uint8_t* cell = screen::CellWord(x, y);
        cell[0] = ' ';
        cell[1] = y == height ? 0x70 : 0x07;
      }
    for (int y = 0; y < height && top + y < int(text.size()); ++y) {
      const std::string& r = text[size_t(top + y)];
      for (size_t x = 0; x < r.size(); ++x) screen::CellWord(int(x), y)[0] = uint8_t(r[x]);
    }
    const std::string status = sjis::FromUtf8(" " + title + "  " + std::to_string(top + 1) + "-" +
                                              std::to_string(std::min<int>(top + height, int(text.size()))) + "/" +
                                              std::to_string(text.size()) + "   Space/PgDn PgUp/b Up Down Home   ESC: leave");
    for (size_t x = 0; x < status.size() && int(x) < cols; ++x) screen::CellWord(int(x), height)[0] = uint8_t(status[x]);
    screen::Locate(0, height);
    screen::Changed();
    const int k = con.ReadKey();
    if (k < 0 || k == 0x1B || k == 'q' || k == 'Q') break;
    switch (k) {
      case ' ': case 0x03: case 0x06: top += height; break;  // Space, PgDn
      case 0x12: case 'b': case 'B': top -= height; break;       // PgUp
      case 0x18: case 0x0D: case 'j': top += 1; break;           // Down, Enter
      case 0x05: case 'k': top -= 1; break;                      // Up
      case 0x11: top = 0; break;                                 // Home
      default: break;
    }
    top = std::max(0, std::min(top, last_top));
  }
  // Row by row: every row the pager drew must be drawn again.
  for (int y = 0; y < rows; ++y) std::memcpy(screen::CellWord(0, y), saved.data() + row_bytes * size_t(y), row_bytes);
  screen::RestorePendingLead(lead);
  screen::Locate(sx, sy);
  screen::Changed();
}

}  // namespace

std::vector<std::string> TopicSpellings(const char* text) {
  std::vector<std::string> out;
  const char* p = text;
  while (*p) {
    std::string_view line = LineAt(p);
    if (line.substr(0, 2) == "# " && out.empty()) {
      out.push_back(Inline(line.substr(2)));
    } else if (line.substr(0, 10) == "Spellings:") {
      for (size_t i = line.find('`'); i != std::string_view::npos; i = line.find('`', i)) {
        const size_t j = line.find('`', i + 1);
        if (j == std::string_view::npos) break;
        out.emplace_back(line.substr(i + 1, j - i - 1));
        i = j + 1;
      }
      break;
    } else if (line.substr(0, 3) == "## ") {
      break;
    }
  }
  return out;
}

const ReferenceFile* FindTopic(std::string_view topic) {
  if (Key(topic, true).empty()) {
    for (int i = 0; i < kReferenceFileCount; ++i)
      if (std::strcmp(kReferenceFiles[i].name, "README.md") == 0) return &kReferenceFiles[i];
    return nullptr;
  }
  // An exact spelling first ("input" is not "input$("), then one that differs
  // only by a final "$".
  for (bool loose : {false, true}) {
    const std::string want = Key(topic, loose);
    for (int i = 0; i < kReferenceFileCount; ++i) {
      const ReferenceFile& f = kReferenceFiles[i];
      if (std::strcmp(f.name, "README.md") == 0) continue;
      for (const std::string& sp : TopicSpellings(f.text))
        if (Key(sp, loose) == want) return &f;
    }
  }
  return nullptr;
}

std::vector<std::string> PlainText(const char* text) {
  std::vector<std::string> out;
  bool code = false;
  const char* p = text;
  while (*p) {
    std::string_view line = LineAt(p);
    if (line.substr(0, 3) == "```") {
      code = !code;
      // Plain text has no boxes: the shown output of an example is labelled.
      if (code && line.substr(3) == "output") out.push_back("  shows:");
      continue;
    }
    if (code) {
      out.push_back("    " + std::string(line));
      continue;
    }
    size_t h = 0;
    while (h < line.size() && line[h] == '#') ++h;
    if (h > 0 && h < line.size() && line[h] == ' ') line.remove_prefix(h + 1);
    out.push_back(Inline(line));
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

void ReportNoTopic(std::string_view topic) {
  output::NewLineIfNeeded();
  // ヘルプに "topic" の項目はありません
  output::Write(host.shell.english ? "No help topic \"" : "\x83w\x83\x8B\x83v\x82\xC9 \"");
  output::Write(topic);
  output::Write(host.shell.english ? "\"" : "\" \x82\xCC\x8D\x80\x96\xDA\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1");
  output::NewLine();
}

void ShowHelp(std::string_view topic) {
  if (g.gfx.active) return;  // in graphics mode help does nothing
  const ReferenceFile* f = FindTopic(sjis::ToUtf8(topic));
  const bool terminal = platform::CurrentConsole().FullScreen();
  if (!f && !terminal) {
    ReportNoTopic(topic);
    return;
  }
  if (!f) {
    // The help key must not write into the line being edited: the index is
    // paged instead, the status line saying that the word has no topic.
    const std::string msg = host.shell.english ? "No help topic \"" + sjis::ToUtf8(topic) + "\""
                                            : "\xE3\x83\x98\xE3\x83\xAB\xE3\x83\x97\xE3\x81\xAB \"" + sjis::ToUtf8(topic) +
                                                  "\" \xE3\x81\xAE\xE9\xA0\x85\xE7\x9B\xAE\xE3\x81\xAF\xE3\x81\x82\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93";
    Page(PlainText(FindTopic("")->text), msg);
    return;
  }
  const std::vector<std::string> lines = PlainText(f->text);
  if (terminal) {
    const std::vector<std::string> spell = TopicSpellings(f->text);
    Page(lines, spell.empty() ? std::string("help") : spell.front());
    return;
  }
  output::NewLineIfNeeded();
  PrintPlain(lines);
}

}  // namespace kx::files
