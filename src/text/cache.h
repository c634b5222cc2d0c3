// What the program text caches in its own slots, and where it ends. Other
// subsystems fill the caches (a handler stores a SkipLink, the binder enters
// variable addresses) and tell the text through these calls; only the text
// changes its state.
#pragma once
#include <cstdint>

#include "base/interp.h"
#include "num/value.h"

namespace kx::text {

// A SkipLink, loop link or `{`-link was stored in the program text.
inline void NoteLinksCached() { g.text.links_cached = true; }
// A line-number or label reference was rewritten to its target.
inline void NoteJumpsResolved() { g.text.jumps_resolved = true; }
// The variable references of the program carry entry addresses, or the
// names again.
inline void NoteVariablesBound(bool bound) { g.text.variables_bound = bound; }
// The LabelTable no longer matches the program, or was built from it.
inline void InvalidateLabels() { g.text.labels_valid = false; }
inline void NoteLabelsBuilt() { g.text.labels_valid = true; }
// The program was replaced as a whole: no slot holds a cached value.
inline void InvalidateCaches() {
  g.text.links_cached = false;
  g.text.jumps_resolved = false;
  g.text.variables_bound = false;
  g.text.labels_valid = false;
}

// While one lives, variable references are read as the names they hold, for
// text that is not the bound program (a string's items, a file's lines).
class NamesAsWritten {
 public:
  NamesAsWritten() : saved_(g.text.variables_bound) { g.text.variables_bound = false; }
  ~NamesAsWritten() { g.text.variables_bound = saved_; }
  NamesAsWritten(const NamesAsWritten&) = delete;
  NamesAsWritten& operator=(const NamesAsWritten&) = delete;

 private:
  bool saved_;
};

// The program text ends at `end` (just behind the first byte of its zero
// word); the CalcStack floor follows it.
inline void SetTextEnd(uint16_t end) {
  g.text.text_end = end;
  calc::SetFloor(end);
}

}  // namespace kx::text
