/*
 * Carries out the statements that write values and steer where output goes: the print family,
 * cursor placement, colour, clearing and the text window. PrintList reads items from the token
 * stream, has each expression evaluated onto the calc stack, and passes the top value to
 * WriteValue, which picks a text form by kind and sends it through Out byte by byte. The output
 * mask chooses the destinations, and together with the `using` layout it is set for one statement
 * and put back at its end. Redirect changes the lasting masks that later statements start from.
 */
#include "console/print.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/token_codes.h"
#include "console/editor.h"
#include "exec/dispatch.h"
#include "screen/output.h"
#include "screen/screen.h"
#include "eval/eval.h"
#include "num/convert.h"
#include "platform/files.h"
#include "vars/vars.h"

namespace kx::print {
namespace {

OutputState& O() { return g.con.out; }

// A token that can begin a print item or a statement argument.
bool StartsItem(uint8_t t) {
  if (t == tok::kEol || t == tok::kColon) return false;
  if (t < tok::kPrefixC) return true;
  switch (t) {
    case tok::kPrefixC: case tok::kVarShort: case tok::kArrayShort: case tok::kVarLong:
    case tok::kArrayLong: case tok::kVarFull: case tok::kArrayFull:
    case tok::kImagUnit: case tok::kRes: case tok::kPrefixD: case tok::kFn: case tok::kHex:
    case tok::kPlus: case tok::kMinus:
    case tok::kNumZero: case tok::kNumShort: case tok::kNumLong: case tok::kTimes:
      return true;
    default:
      return false;
  }
}
bool AtArgumentsEnd() { return !StartsItem(PeekTok()); }

std::string Digits(const Word* v) { return convert::FormatNumber(v); }

// What a value prints: every byte is followed by the keyboard check, so that
// Ctrl-S pauses even a single long number.
void Out(uint8_t b) {
  // The check can throw on Ctrl-C, so Out may not return. The tabs and line ends of PrintList go
  // to the output layer directly and skip it.
  output::PutByte(b);
  if (editor::key_checks_on) editor::CheckKeysPrint();
}
void Out(std::string_view s) {
  for (char c : s) Out(uint8_t(c));
}

// Number form laid out by `using(W, F)`; W or F 0 = not set.
std::string UsingLayout(std::string form, int w, int f) {
  // The first byte is the sign place; the integer digits run from there to the point, if there is
  // one.
  char sign = form[0];
  std::string ip, fp;
  size_t dot = form.find('.');
  ip = form.substr(1, dot == std::string::npos ? std::string::npos : dot - 1);
  if (dot != std::string::npos) fp = form.substr(dot + 1);
  if (f > 0) {
    if (int(fp.size()) < f) {
      fp.append(size_t(f) - fp.size(), '0');
    } else if (int(fp.size()) > f) {
      // Rounds half up on the decimal text, carrying leftwards. For " 9.96" with F 1 the fraction
      // is cut to "9", the 6 turns it into "0", the carry turns "9" into "0", and a "1" goes in
      // front: " 10.0".
      bool up = fp[size_t(f)] >= '5';
      fp.resize(size_t(f));
      for (int i = f - 1; up && i >= 0; --i) {
        if (fp[size_t(i)] == '9') fp[size_t(i)] = '0';
        else { ++fp[size_t(i)]; up = false; }
      }
      for (int i = int(ip.size()) - 1; up && i >= 0; --i) {
        if (ip[size_t(i)] == '9') ip[size_t(i)] = '0';
        else { ++ip[size_t(i)]; up = false; }
      }
      if (up) ip.insert(ip.begin(), '1');
    }
  }
  std::string out;
  int a = 1 + int(ip.size());
  // W counts the sign place and the integer digits, not the point or the decimals. A number that
  // does not fit shows a pattern instead: " 1234" with W 3 and F 2 gives " ?-.--". W must be at
  // least 2 here, which UsingItem ensures.
  if (w > 0 && a > w) {
    out += sign;
    out += '?';
    out.append(size_t(w - 2), '-');
    if (f > 0) {
      out += '.';
      out.append(size_t(f), '-');
    }
    return out;
  }
  // Padding goes in front of the sign: " 42" with W 5 and F 1 gets two blanks, then " 42.0".
  if (w > 0 && a < w) out.append(size_t(w - a), ' ');
  out += sign;
  out += ip;
  if (f > 0) {
    out += '.';
    out += fp;
  }
  return out;
}

void WriteNumber(const Word* v) {
  auto& o = O();
  // Only integers and reals follow the layout. Other kinds keep their usual digits, but lose the
  // trailing blank while `using` is on.
  Word k = KindOf(v);
  if (o.using_on && (k == kKindInt || k == kKindReal)) {
    Out(UsingLayout(Digits(v), o.using_w, o.using_f));
    return;
  }
  Out(Digits(v));
  if (!o.using_on) Out(' ');
}

void WritePacked(const Word* v) {
  Out('(');
  if (Len(v)) {
    // v[1] holds the number of elements, and they follow one another from v + 2 with differing
    // lengths, so ImageWords gives the step to the next. An element may itself be packed;
    // WriteValue then comes back here.
    const Word* p = v + 2;
    for (Word i = 0; i < v[1]; ++i) {
      if (i) Out(',');
      WriteValue(p);
      p += ImageWords(p);
    }
  }
  Out(')');
}

// Appends one term of a polynomial. The first term has a bare minus or nothing, later ones a
// spaced operator: degree 3, negative, magnitude "2" gives " - 2*X^3" with the letter X. An
// integer 1 is left out before the letter but kept at degree 0, and a magnitude that is not an
// integer goes in parentheses.
void AppendTerm(std::string& out, bool first, bool neg, const std::string& mag, bool is_int,
                int degree) {
  if (first) {
    if (neg) out += '-';
  } else {
    out += neg ? " - " : " + ";
  }
  if (degree == 0) {
    out += mag;
    return;
  }
  if (!(is_int && mag == "1")) {
    if (is_int) out += mag;
    else out += "(" + mag + ")";
    out += '*';
  }
  out += O().poly_letter;
  if (degree >= 2) out += "^" + std::to_string(degree);
}

// Integer text of a coefficient magnitude, and its sign.
std::string CoefficientText(const Word* c, bool& neg, bool& is_int) {
  Word k = KindOf(c);
  is_int = k == kKindInt;
  // The sign bit is cleared in a copy, so the coefficient inside the polynomial stays as it is. A
  // rational has its sign one word further on, in its first part. For other kinds `neg` stays
  // false.
  Word tmp[kSlotWords];
  CopyValue(tmp, c);
  neg = false;
  if (k == kKindInt || k == kKindReal) {
    neg = IsNeg(c);
    tmp[0] &= Word(~kSignBit);
  } else if (k == kKindRational) {
    neg = IsNeg(c + 1);
    tmp[1] &= Word(~kSignBit);
  }
  std::string s = Digits(tmp);
  if (!s.empty() && s[0] == ' ') s.erase(0, 1);
  return s;
}

void SetUsing(bool on, int w, int f) {
  auto& o = O();
  o.using_on = on;
  o.using_w = w;
  o.using_f = f;
}

int UsingWidth() {
  eval::Expr();
  const Word* v = calc::Top();
  // Only zero (header 0) or a positive one-word integer (header 1) is accepted, so v[1] is the
  // whole number.
  if (v[0] != 0 && v[0] != 1) Raise(Msg::BadParameter);
  int n = v[0] ? v[1] : 0;
  calc::Pop();
  if (n > 2720) Raise(Msg::BadParameter);
  return n;
}

void UsingItem() {
  int w = 0, f = 0;
  // The width may be left out: `using(,2)` sets two decimals and no width.
  if (PeekTok() != tok::kComma && PeekTok() != ')') w = UsingWidth();
  if (Accept(tok::kComma)) f = UsingWidth();
  Expect(')');
  if (w + f > 2720) Raise(Msg::BadParameter);
  // The overflow pattern needs room for the sign and the '?'; with 1, the dash count w - 2 in
  // UsingLayout would be negative.
  if (w == 1) w = 2;
  // This comma belongs to `using`. Taking it here keeps PrintList from writing a tab for it.
  Expect(tok::kComma);
  SetUsing(true, w, f);
}

// Blanks to the destinations in `dest` only.
void BlanksTo(uint8_t dest, int k) {
  uint8_t saved = output::Mask();
  output::SetMask(dest);
  for (int i = 0; i < k; ++i) output::PutByte(' ');
  output::SetMask(saved);
}

void PrinterColumn(int n) {
  // Goes back to the start of the line first, so a column to the left of the current one can be
  // reached too.
  output::PrinterByte(0x0D);
  for (int i = 0; i < n; ++i) output::PrinterByte(' ');
}

void TabItem() {
  eval::Bracketed();
  int64_t n;
  if (!eval::IntValue(calc::Top(), n) || n > 32767 || n < -32767) Raise(Msg::BadParameter);
  calc::Pop();
  int an = int(n < 0 ? -n : n);
  if (an >= screen::Columns()) Raise(Msg::BadParameter);
  // The distance is measured from the screen cursor, even when the mask leaves the screen out.
  int c = screen::X();
  uint8_t m = output::Mask();
  if (c == an) return;
  if (c < an) {
    int k = an - c;
    // A negative column moves the screen cursor without writing: from column 4, -10 jumps to
    // column 10 and keeps the cells between, while 10 writes six blanks over them. The files get
    // nothing for a negative column.
    if (n < 0) {
      if (m & output::kScreen) screen::Locate(an, screen::Y());
    } else {
      if (m & output::kScreen) BlanksTo(output::kScreen, k);
      BlanksTo(uint8_t(m & (output::kPrintFile | output::kLprintFile)), k);
    }
    if (m & output::kPrinter) {
      if (m & output::kScreen) BlanksTo(output::kPrinter, k);
      else PrinterColumn(an);
    }
    return;
  }
  // For a target to the left, only the printer moves; the screen and the files stay where they
  // are.
  if (m & output::kPrinter) PrinterColumn(an);
}

// `print = dest + dest ...` for the statement whose mask is `mask`.
void Redirect(bool lprint) {
  auto& o = O();
  uint8_t file_bit = lprint ? output::kLprintFile : output::kPrintFile;
  if (lprint) output::CloseLprintFile();
  else output::ClosePrintFile();
  uint8_t mask = 0;
  bool have_file = false;
  // The two keywords are tested by name because here they stand for destinations, not items. An
  // empty list leaves the mask 0, with no destination.
  while (!AtArgumentsEnd() || PeekTok() == tok::kPrint || PeekTok() == tok::kLprint) {
    uint8_t t = PeekTok();
    if (t == tok::kPrint) {
      Advance();
      mask |= output::kScreen;
    } else if (t == tok::kLprint) {
      Advance();
      mask |= output::kPrinter;
    } else {
      if (have_file) Raise(Msg::Syntax);
      eval::Primary();
      const Word* v = calc::Top();
      if (KindOf(v) != kKindString) Raise(Msg::Syntax);
      // The name is copied out because the string belongs to the stack entry popped next.
      std::string name(reinterpret_cast<const char*>(StringData(v)), size_t(StringBytes(v)));
      calc::Pop();
      if (name.size() > 31) Raise(Msg::FileNameTooLong);
      // "r+b" opens an existing file without emptying it, and "w+b" creates a missing one. Output
      // then continues at the file's end.
      std::FILE* f = platform::OpenFile(name, "r+b");
      if (!f) f = platform::OpenFile(name, "w+b");
      if (!f) Raise(Msg::CannotOpen);
      output::PositionAtEnd(f);
      (lprint ? host.out.lprint_file : host.out.print_file) = f;
      char* kept = lprint ? o.lprint_file_name : o.print_file_name;
      std::memcpy(kept, name.data(), name.size());  // at most 31 bytes
      kept[name.size()] = 0;
      mask |= file_bit;
      have_file = true;
    }
    if (!Accept(tok::kPlus)) break;
  }
  (lprint ? o.lprint_mask : o.print_mask) = mask;
}

void PrintList(bool lprint, uint8_t only = 0) {
  auto& o = O();
  // `only` is set for graphics output, which has neither redirection nor data files.
  if (only && (PeekTok() == tok::kEqual || PeekTok() == '#')) Raise(Msg::Syntax);
  if (Accept(tok::kEqual)) {
    Redirect(lprint);
    return;
  }
  uint8_t saved_mask = output::Mask();
  bool su = o.using_on;
  int sw = o.using_w, sf = o.using_f;
  uint8_t mask = only ? only : lprint ? o.lprint_mask : o.print_mask;
  // Branches off before the mask and the layout are touched, so this return has nothing to
  // restore.
  if (PeekTok() == '#') {
    Advance();
    int64_t n = eval::ExprInt(1, 10);
    Expect(tok::kComma);
    if (!print_to_data_file) Raise(Msg::NotOpen);
    print_to_data_file(int(n));
    return;
  }
  output::SetMask(mask);
  SetUsing(false, 0, 0);
  // True while a line end is owed. A bare `print` ends the line; a comma or semicolon after the
  // last item clears the flag and leaves the cursor on the line.
  bool pending = true;
  for (;;) {
    uint8_t t = PeekTok();
    if (t == tok::kComma) {
      Advance();
      output::PutByte(0x09);
      pending = false;
      continue;
    }
    if (t == tok::kSemicolon) {
      Advance();
      pending = false;
      continue;
    }
    if (t == tok::kWord) {
      Advance();
      vars::PrintWordMessage(g.num.word);
    } else if (t == tok::kPoint) {
      Advance();
      vars::PrintPointMessage();
    } else if (t == tok::kPrefixC && PeekTok(1) == tok::kCUsing) {
      Advance(2);
      UsingItem();
      continue;
    } else if (t == tok::kPrefixC && PeekTok(1) == tok::kCTab) {
      Advance(2);
      TabItem();
    } else if (StartsItem(t) && t != tok::kTimes) {
      // `*` is excluded above because it can start a statement argument, as in `console *`, but
      // not a printed item.
      eval::Expr();
      WriteValue(calc::Top());
      calc::Pop();
    } else {
      break;
    }
    pending = true;
    t = PeekTok();
    if (t == tok::kSemicolon) {
      Advance();
      pending = false;
    } else if (t == tok::kComma) {
      Advance();
      output::PutByte(0x09);
      pending = false;
    } else {
      break;
    }
  }
  if (pending) output::NewLine();
  output::SetMask(saved_mask);
  SetUsing(su, sw, sf);
}

void LocateFor(uint8_t mask) {
  int64_t x = -1, y = -1;
  if (!AtArgumentsEnd() || PeekTok() == tok::kComma) {
    if (PeekTok() != tok::kComma) x = eval::ExprInt(0, 0xFFFF);
    if (Accept(tok::kComma)) y = eval::ExprInt(0, 0xFFFF);
  }
  // Checked before the screen cursor moves, so a bad printer column changes nothing.
  if (mask & output::kPrinter && x >= 0 && x > 149) Raise(Msg::BadParameter);
  if (mask & output::kScreen) {
    // An omitted coordinate (-1) keeps its current value, and one too large is cut to the edge:
    // 200 on 80 columns becomes 79.
    int nx = x < 0 ? screen::X() : int(std::min<int64_t>(x, screen::Columns() - 1));
    int ny = y < 0 ? screen::Y() : int(std::min<int64_t>(y, g.con.win_end - 1));
    screen::Locate(nx, ny);
  }
  if (mask & output::kPrinter && x >= 0) {
    PrinterColumn(int(x));
  }
}

void ResetWindow() {
  g.con.win_top = 0;
  g.con.win_end = screen::Rows() - 1;
  g.con.labels_on = true;
  editor::ShowLabels();
}

}  // namespace

void WriteValue(const Word* v) {
  switch (KindOf(v)) {
    case kKindString: {
      const uint8_t m = output::Mask();
      if ((m & output::kGraphics) && output::graphics_string) {
        // Graphics text reads a string as a whole (its script marks).
        output::SetMask(uint8_t(m & ~output::kGraphics));
        // The other destinations get the bytes with the graphics bit off, so that graphics does
        // not receive the text twice. With graphics as the sole destination the loop is skipped.
        for (int i = 0, n = StringBytes(v); m != output::kGraphics && i < n; ++i) Out(StringData(v)[i]);
        output::SetMask(m);
        output::graphics_string(std::string_view(reinterpret_cast<const char*>(StringData(v)), size_t(StringBytes(v))));
        return;
      }
      for (int i = 0, n = StringBytes(v); i < n; ++i) Out(StringData(v)[i]);
      return;
    }
    case kKindPacked: WritePacked(v); return;
    case kKindPoly:
    case kKindPolyMod:
      // The `using` layout does not shape a polynomial; it only drops the blank behind it.
      Out(PolyText(v));
      if (!O().using_on) Out(' ');
      return;
    default: WriteNumber(v);
  }
}

std::string PolyText(const Word* v) {
  std::string out = " ";
  bool first = true;
  if (KindOf(v) == kKindPolyMod) {
    int n = Len(v);
    // Here a coefficient is a single word, with degree d at v[2 + d]. The length n also counts
    // v[1], so n = 4 means degrees 2 to 0.
    for (int d = n - 2; d >= 0; --d) {
      Word r = v[2 + d];
      if (!r) continue;
      AppendTerm(out, first, false, std::to_string(r), true, d);
      first = false;
    }
    return out;
  }
  if (Len(v) == 0) return " 0";
  // Coefficients vary in length and are stored from degree 0 up, so they can only be walked
  // forwards. Their addresses are gathered first, then used from the highest degree down: -1, 0, 3
  // prints as " 3*X^2 - 1".
  std::vector<const Word*> coeff;
  const Word* p = v + 2;
  for (Word i = 0; i < v[1]; ++i) {
    coeff.push_back(p);
    p += ImageWords(p);
  }
  for (int d = int(coeff.size()) - 1; d >= 0; --d) {
    const Word* c = coeff[size_t(d)];
    if (IsZero(c)) continue;
    bool neg, is_int;
    std::string mag = CoefficientText(c, neg, is_int);
    AppendTerm(out, first, neg, mag, is_int, d);
    first = false;
  }
  if (first) out += '0';
  return out;
}

void ResetPrintState() {
  SetUsing(false, 0, 0);
  O().poly_letter = 'X';
}

void PrintStatement() { PrintList(false); }
void LprintStatement() { PrintList(true); }
void GprintStatement() { PrintList(false, output::kGraphics); }
void LocateStatement() { LocateFor(O().print_mask); }
void LlocateStatement() { LocateFor(O().lprint_mask); }

void ColorStatement() {
  if (PeekTok() == tok::kEqual) {
    if (!color_assign) Raise(Msg::Syntax);
    Advance();
    color_assign();
    return;
  }
  if (AtArgumentsEnd()) {
    g.con.attr = 7;
    if (graphics_reset_color) graphics_reset_color();
    return;
  }
  int64_t n = eval::ExprInt(INT64_MIN / 2, INT64_MAX / 2);
  // Only the low byte is kept, so 263 gives attribute 7.
  g.con.attr = uint8_t(n);
}

void ClsStatement() {
  int64_t n = AtArgumentsEnd() ? 0 : eval::ExprInt(0, 3);
  // 0 and 1 clear the text, 2 the graphics, 3 both.
  if (n <= 1 || n == 3) screen::Clear();
  if (n >= 2 && graphics_clear) graphics_clear();
}

void WidthStatement() {
  if (AtArgumentsEnd() && PeekTok() != tok::kComma) return;
  for (;;) {
    if (PeekTok() != tok::kComma) {
      // Arguments are evaluated, so errors in them still show, but their values are dropped.
      eval::Expr();
      calc::Pop();
    }
    if (!Accept(tok::kComma)) return;
  }
}

void ConsoleStatement() {
  if (text_hooks.leave_graphics) text_hooks.leave_graphics();
  auto& c = g.con;
  const int rows = screen::Rows();
  const bool labels_were_on = c.labels_on;
  if (AtArgumentsEnd() && PeekTok() != tok::kComma) {
    ResetWindow();
  } else {
    // An invalid argument puts the default window back before the error is raised.
    auto invalid = [&] {
      ResetWindow();
      Raise(Msg::BadParameter);
    };
    auto value = [&]() -> int64_t {
      try {
        eval::Expr();
      } catch (const KxError&) {
        ResetWindow();  // a malformed argument is an invalid one as well
        throw;
      }
      int64_t x;
      if (!eval::IntValue(calc::Top(), x)) {
        calc::Pop();
        invalid();
      }
      calc::Pop();
      return x;
    };
    // Arguments left out keep the present top and height.
    int top = c.win_top;
    int lines = c.win_end - c.win_top;
    bool to_bottom = false, have_f = false;
    int64_t f = 0;
    if (PeekTok() == tok::kTimes) {
      Advance();
      top = 0;
    } else if (PeekTok() != tok::kComma) {
      int64_t t = value();
      // At least five rows must remain from the top down: with 25 rows, the largest top is 20.
      if (t < 0 || t + 5 > rows) invalid();
      top = int(t);
    }
    if (Accept(tok::kComma)) {
      if (PeekTok() == tok::kTimes) {
        Advance();
        to_bottom = true;
      } else if (PeekTok() != tok::kComma && !AtArgumentsEnd()) {
        int64_t l = value();
        if (l < 5) invalid();
        lines = int(std::min<int64_t>(l, rows));
      }
      if (Accept(tok::kComma)) {
        f = value();
        have_f = true;
      }
    }
    // With 25 rows and a window of rows 0 to 23, `console 10` keeps the height of 24, so the end
    // 34 is cut to 25. The window then reaches the last row, and without a third argument the
    // labels go off. Had they been asked for, the window would end one row earlier.
    int end = to_bottom ? rows : std::min(rows, top + lines);
    if (have_f) c.labels_on = f != 0;
    else if (end >= rows) c.labels_on = false;
    if (end >= rows && c.labels_on) end = rows - 1;
    c.win_top = top;
    c.win_end = end;
  }
  // The window may have moved away from the cursor, so the cursor is brought to its nearest row.
  if (c.y < c.win_top) c.y = c.win_top;
  if (c.y >= c.win_end) c.y = c.win_end - 1;
  // The label row shows the labels, or is emptied when they go, so that
  // their text is never taken for a line of the window.
  if (c.labels_on) editor::ShowLabels();
  else if (labels_were_on) editor::ClearLabelLine();
  screen::Changed();
}

}  // namespace kx::print
