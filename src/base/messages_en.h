// English texts shown instead of the Japanese ones with KALRIX_LANG=en or
// --lang en. Only what is written to the screen changes: message numbers,
// `on error` and everything stored keep the Japanese table.
#pragma once
#include <cstddef>
#include <string>

#include "base/messages.h"

namespace kx {

// The fixed texts of start-up and the first prompt, in both languages.
enum class StartupText : uint8_t {
  Banner,            // the banner line
  PrecisionWords,    // "長変数のワード数は " before the word count
  PrecisionAfter,    // " (内部計算のワード数は 540)" after it
  FreeText,          // "未使用テキスト領域 ＝ " before the free bytes
  FreeTextAfter,     // " バイト" after them
  ConstantsMissing,  // "KXCONST7.DAT がありません。"
  kCount,
};

inline constexpr size_t kStartupTextCount = size_t(StartupText::kCount);

struct StartupTexts {
  const char* ja;  // Shift-JIS
  const char* en;
};

inline constexpr StartupTexts kStartupTexts[kStartupTextCount] = {
    {"KALRIX86(32)v8.8f DOS/V\x97\x70", "KALRIX86(32)v8.8f for DOS/V"},  // …用
    {"\x92\xB7\x95\xCF\x90\x94\x82\xCC\x83\x8F\x81\x5B\x83\x68\x90\x94\x82\xCD ",  // 長変数のワード数は
     "Words of a long variable: "},
    {" (\x93\xE0\x95\x94\x8C\x76\x8E\x5A\x82\xCC\x83\x8F\x81\x5B\x83\x68\x90\x94\x82\xCD 540)",  // 内部計算のワード数は
     " (words of internal calculation: 540)"},
    {"\x96\xA2\x8E\x67\x97\x70\x83\x65\x83\x4C\x83\x58\x83\x67\x97\xCC\x88\xE6 \x81\x81 ",  // 未使用テキスト領域 ＝
     "Free text area = "},
    {" \x83\x6F\x83\x43\x83\x67", " bytes"},  // バイト
    {"KXCONST7.DAT \x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81\x42",  // がありません。
     "KXCONST7.DAT not found."},
};

inline constexpr const char* kMessageTableEn[kMessageCount] = {
    /*  0 */ "Error in the program or in the expression entered",
    /*  1 */ "Unknown error",
    /*  2 */ "Number too large",
    /*  3 */ "Calculation stack full",
    /*  4 */ "Control structures do not match or are nested too deeply",
    /*  5 */ "Line number not allowed",
    /*  6 */ "Line longer than the limit",
    /*  7 */ "No such line number (label)",
    /*  8 */ "Too many variables. Run asave, then new.",
    /*  9 */ "Variable area full",
    /* 10 */ "Division by 0",
    /* 11 */ "Disk full",
    /* 12 */ "Disk error",
    /* 13 */ "Cannot do that",
    /* 14 */ "No room left in the text area",
    /* 15 */ "Array subscript out of range",
    /* 16 */ "Undefined variable or array referenced",
    /* 17 */ "Array declared twice",
    /* 18 */ "Type mismatch",
    /* 19 */ "No matching while(wend)",
    /* 20 */ "No matching repeat(until)",
    /* 21 */ "No matching for(next)",
    /* 22 */ "No matching gosub(return)",
    /* 23 */ "File not found",
    /* 24 */ "Series does not converge: calculation abandoned",
    /* 25 */ "Out of data",
    /* 26 */ "Wrong variable after next",
    /* 27 */ "Integer division does not take fractions",
    /* 28 */ "Wrong file type",
    /* 29 */ "File number already open",
    /* 30 */ "Cannot open",
    /* 31 */ "Not open",
    /* 32 */ "A short variable cannot hold a fraction",
    /* 33 */ "No program to save",
    /* 34 */ "Bad parameter",
    /* 35 */ "Bad data read",
    /* 36 */ "File already exists",
    /* 37 */ "Undefined user routine",
    /* 38 */ "Array too small",
    /* 39 */ "Stack full",
    /* 40 */ "Stack empty",
    /* 41 */ "Stack corrupted",
    /* 42 */ "Function return value not set",
    /* 43 */ "Too many labels (100 at most)",
    /* 44 */ "Label already defined",
    /* 45 */ "Corrupted program",
    /* 46 */ "A file is open",
    /* 47 */ "Cannot melt",
    /* 48 */ "No matching mark",
    /* 49 */ "No matching loop(endloop)",
    /* 50 */ "Wrong number of blocks",
    /* 51 */ "File name too long",
    /* 52 */ "A simple short variable cannot be passed by address",
    /* 53 */ "Cannot change point while fractions exist",
    /* 54 */ "word too small",
    /* 55 */ "Not enough work area",
    /* 56 */ "Blocks cannot be nested",
    /* 57 */ "A variable cannot be declared local now",
    /* 58 */ "Wrong modulus",
    /* 59 */ "ema area full or corrupted",
    /* 60 */ "Wrong video mode",
};

// Every entry present: a shorter initialiser list leaves null pointers.
constexpr bool EnglishTableComplete() {
  for (const char* s : kMessageTableEn)
    if (s == nullptr || *s == 0) return false;
  for (const StartupTexts& t : kStartupTexts)
    if (t.ja == nullptr || t.en == nullptr || *t.en == 0) return false;
  return true;
}
static_assert(EnglishTableComplete(), "an English text is missing");

// The texts as the screen shows them in the session's language.
const char* MessageText(int m);
const char* Text(StartupText t);

}  // namespace kx
