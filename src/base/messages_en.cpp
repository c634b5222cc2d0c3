/*
 * Looks up screen texts by index, choosing the English or Japanese one from host.shell.english at
 * each call.
 */
#include "base/messages_en.h"

#include "base/interp.h"

namespace kx {

const char* MessageText(int m) { return host.shell.english ? kMessageTableEn[m] : kMessageTable[m]; }

const char* Text(StartupText t) {
  const StartupTexts& s = kStartupTexts[size_t(t)];
  return host.shell.english ? s.en : s.ja;
}

}  // namespace kx
