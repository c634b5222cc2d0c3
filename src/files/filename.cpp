/*
 * Turns the name argument of a file command into the contents of g.files.name, the one
 * NUL-terminated buffer that the functions here share. The string from ReadNameArgument goes
 * through NormaliseName, whose NameKind tells the caller what is left to add. After kNoExtension
 * the buffer ends in '.', so AppendToBuffer can put an extension straight behind it. HostName then
 * converts the Shift-JIS result for the platform layer.
 */
#include "files/filename.h"

#include <algorithm>
#include <cstring>

#include "eval/eval.h"
#include "num/value.h"
#include "platform/sjis.h"
#include "base/errors.h"
#include "base/interp.h"
#include "base/token_codes.h"

namespace kx::files {
namespace {

bool AtNameEnd(bool comma_ends) { return AtStatementOrEvalEnd() || (comma_ends && PeekTok() == tok::kComma); }

bool IsSeparator(uint8_t c) { return c == '\\' || c == '/' || c == ':'; }

}  // namespace

std::string ReadNameArgument(bool comma_ends) {
  if (AtNameEnd(comma_ends)) return {};
  eval::Expr();
  const Word* v = calc::Top();
  std::string s;
  // Tested before the kind, so a numeric 0 passes as an empty name while another number is
  // refused.
  if (!IsZero(v)) {
    if (KindOf(v) != kKindString) {
      calc::Pop();
      Raise(Msg::BadParameter);
    }
    // Copied out before the Pop below gives up the value that v points to.
    s.assign(reinterpret_cast<const char*>(StringData(v)), size_t(StringBytes(v)));
  }
  calc::Pop();
  return s;
}

NameKind NormaliseName(std::string_view s) {
  if (s.size() > size_t(kNameStringMax)) Raise(Msg::FileNameTooLong);
  size_t i = 0;
  while (i < s.size() && uint8_t(s[i]) <= 0x20) ++i;
  std::string out;
  if (i == s.size()) {
    SetBufferName(out);
    return NameKind::kNoName;
  }
  if (s[i] == '.') out += '*';  // ".KX" is the pattern "*.KX"
  int dots = 0;
  bool last_double = false;
  for (; i < s.size(); ++i) {
    const uint8_t c = uint8_t(s[i]);
    if (c == '"' || c == ' ') break;
    // Both bytes are taken together because the second may equal '\\'; last_double keeps such a
    // final byte from passing as a separator below.
    if (sjis::IsLead(c) && i + 1 < s.size()) {
      out += s[i];
      out += s[++i];
      last_double = true;
      continue;
    }
    last_double = false;
    if (c == '.') ++dots;
    out += char(c);
  }
  if (out.empty()) {  // the string began with a '"'
    SetBufferName(out);
    return NameKind::kNoName;
  }
  if (dots == 0) {
    if (!last_double && IsSeparator(uint8_t(out.back()))) {
      if (out.size() > size_t(kDirectoryMax)) Raise(Msg::FileNameTooLong);
      SetBufferName(out);
      return NameKind::kNoName;
    }
    SetBufferName(out + '.');
    return NameKind::kNoExtension;
  }
  // "A." becomes "A" and still counts as explicit, so no default extension is added.
  if (out.back() == '.') out.pop_back();
  SetBufferName(out);
  return NameKind::kExplicit;
}

std::string_view BufferName() { return std::string_view(g.files.name); }

void SetBufferName(std::string_view name) {
  // Every producer stays far below the capacity; the cut only guards the NUL.
  const size_t n = std::min(name.size(), size_t(kFileNameBufferBytes - 1));
  std::memcpy(g.files.name, name.data(), n);
  g.files.name[n] = 0;
}

void AppendToBuffer(std::string_view text) {
  std::string s(BufferName());
  s += text;
  SetBufferName(s);
}

bool ExtensionIs(std::string_view ext2, bool at_end) {
  const std::string_view name = BufferName();
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos || name.size() < dot + 3) return false;
  for (size_t k = 0; k < 2; ++k) {
    char c = name[dot + 1 + k];
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
    char e = ext2[k];
    if (e >= 'A' && e <= 'Z') e = char(e + 32);
    if (c != e) return false;
  }
  // With "KX" the name "A.KXD" matches unless at_end is set: its size is 5, while dot + 3 is 4.
  return !at_end || name.size() == dot + 3;
}

std::string DirectoryPart(std::string_view name) {
  // One past the last separator: "C:\DIR\A.KX" gives 7 and so "C:\DIR\"; without a separator the
  // result is empty.
  size_t cut = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    const uint8_t c = uint8_t(name[i]);
    if (sjis::IsLead(c) && i + 1 < name.size()) {
      ++i;
      continue;
    }
    if (IsSeparator(c)) cut = i + 1;
  }
  return std::string(name.substr(0, cut));
}

std::string HostName(std::string_view sjis_name) {
  for (char c : sjis_name)
    if (uint8_t(c) >= 0x80) return sjis::ToUtf8(sjis_name);
  return std::string(sjis_name);
}

}  // namespace kx::files
