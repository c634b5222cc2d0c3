// The language reference of docs/reference, compiled in: one Markdown file per
// topic, README.md the index. Text is UTF-8 as written.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kx::files {

struct ReferenceFile {
  const char* name;  // "dir.md"
  const char* text;
};
extern const ReferenceFile kReferenceFiles[];
extern const int kReferenceFileCount;

// The file whose heading or "Spellings:" line names `topic` (ASCII case
// ignored, a final "(" or "$" optional); "" finds the index. nullptr if none.
const ReferenceFile* FindTopic(std::string_view topic);

// The spellings a topic file names: its heading and the `...` items of its
// "Spellings:" line.
std::vector<std::string> TopicSpellings(const char* text);

// A topic as plain text lines (UTF-8): headings without their marks, code
// fences dropped and code indented, links as their text, backquotes removed.
std::vector<std::string> PlainText(const char* text);

// The one line of `help` for a topic that does not exist (topic in Shift-JIS).
void ReportNoTopic(std::string_view topic);

}  // namespace kx::files
