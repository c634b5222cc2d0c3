// Shared fixture for the numeric tests: values are built on the CalcStack in
// the emulated data segment (the arithmetic takes its scratch slots below the
// top), and converted to and from GMP numbers for the differential tests.
#pragma once
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "num/arith.h"
#include "num/convert.h"
#include "num/integer.h"
#include "num/value.h"
#include "text/cache.h"

#ifdef KX_HAVE_GMP
#include <gmp.h>
#endif

namespace kx::numtest {

#ifdef KX_HAVE_GMP
// mpz_get_str into a std::string, freeing GMP's buffer.
inline std::string ZStr(const mpz_t z, int base) {
  char* c = mpz_get_str(nullptr, base, z);
  std::string s = c;
  void (*free_fn)(void*, size_t);
  mp_get_memory_functions(nullptr, nullptr, &free_fn);
  free_fn(c, s.size() + 1);
  return s;
}
#endif

template <class F>
std::optional<Msg> Raised(F f) {
  try {
    f();
  } catch (const KxError& e) {
    return e.msg;
  }
  return std::nullopt;
}

inline std::vector<Word> Image(const Word* v) { return std::vector<Word>(v, v + ImageWords(v)); }

// Checks the normal form of every numeric kind; returns a description of the
// first fault, or "" when the image is canonical.
inline std::string Canonical(const Word* v) {
  Word k = KindOf(v);
  int n = Len(v);
  if (n == 0) return v[0] == 0 || v[0] == kKindString ? "" : "zero with a nonzero header";
  if (k == kKindInt || k == kKindReal) {
    if (v[n] == 0) return "leading zero word";
    return "";
  }
  if (k == kKindRational) {
    if (IsNeg(v)) return "outer sign set";
    const Word* num = RatNum(v);
    const Word* den = RatDen(v);
    if (!IsInt(num) || !IsInt(den) || IsNeg(den)) return "bad parts";
    if (ImageWords(num) + ImageWords(den) != n) return "bad length";
    if (Len(den) == 1 && den[1] < 2) return "denominator below 2";
    if (!Canonical(num).empty() || !Canonical(den).empty() || IsZero(num)) return "bad part";
    return "";
  }
  if (k == kKindComplex) {
    if (IsNeg(v)) return "outer sign set";
    const Word* re = CplxRe(v);
    const Word* im = CplxIm(v);
    if ((!IsInt(re) && !IsReal(re)) || (!IsInt(im) && !IsReal(im))) return "bad part kinds";
    if (IsZero(im)) return "zero imaginary part";
    if (ImageWords(re) + ImageWords(im) != n) return "bad length";
    if (!Canonical(re).empty() || !Canonical(im).empty()) return "bad part";
    return "";
  }
  return "";
}

class NumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    calc::Reset();
    g.num.point = 4;
    g.num.school = false;
    text::SetTextEnd(memmap::kTextArea + 1);
    SetInt(calc::RemainderCell(), 0);
  }
  void TearDown() override {
    g.num.point = 4;
    g.num.school = false;
  }

  // A fresh CalcStack slot.
  Word* Slot() { return calc::Push(); }
  Word* Int(int64_t x) {
    Word* v = Slot();
    SetInt(v, x);
    return v;
  }
  // A decimal literal such as "-12", "0.05", "3.", ".5" as the evaluator
  // would produce it (the sign applied afterwards, like unary minus).
  Word* Num(std::string s) {
    bool neg = !s.empty() && s[0] == '-';
    if (neg || (!s.empty() && s[0] == '+')) s.erase(0, 1);
    Word* v = Slot();
    size_t dot = s.find('.');
    convert::ParseDecimal(s.substr(0, dot), v);
    if (dot != std::string::npos) {
      Word* f = Slot();
      convert::ParseDecimal("1" + s.substr(dot + 1), f);
      convert::ApplyFraction(v, f);
      calc::Pop();
    }
    if (neg) arith::Neg(v);
    return v;
  }
  Word* Q(int64_t n, int64_t d) {
    Word* v = Int(n);
    Word* e = Int(d);
    arith::RatDiv(v, e);
    calc::Pop();
    return v;
  }
  // re + im*#i from two literals, built as the evaluator would: the
  // imaginary literal times #i added to the real part.
  Word* C(const std::string& re, const std::string& im) {
    Word* r = Num(re);
    Word* i = Num(im);
    MakeImaginary(i);
    arith::Add(r, i);
    calc::Pop();
    return r;
  }
  // A test value written as a literal: 12, -0.5, 1//3, 2+5#i, -#i, "text".
  Word* Val(std::string s) {
    if (!s.empty() && s[0] == '"') return Str(s.substr(1, s.size() - 2));
    size_t pos = s.find("//");
    if (pos != std::string::npos) {
      Word* n = Num(s.substr(0, pos));
      Word* d = Num(s.substr(pos + 2));
      arith::RatDiv(n, d);
      calc::Pop();
      return n;
    }
    if (s.size() >= 2 && s.compare(s.size() - 2, 2, "#i") == 0) {
      std::string body = s.substr(0, s.size() - 2);
      size_t k = body.find_last_of("+-");
      std::string re = "0", im = body;
      if (k != std::string::npos && k > 0) {
        re = body.substr(0, k);
        im = body.substr(k);
      }
      if (im.empty() || im == "+") im = "1";
      if (im == "-") im = "-1";
      if (im[0] == '+') im.erase(0, 1);
      return C(re, im);
    }
    return Num(s);
  }
  // What print would show (strings quoted, packed values in brackets).
  std::string Show(const Word* v) {
    switch (KindOf(v)) {
      case kKindString:
        return "\"" + std::string(reinterpret_cast<const char*>(StringData(v)), size_t(StringBytes(v))) + "\"";
      case kKindPacked: {
        std::string s = "(";
        const Word* e = v + 2;
        for (int i = 0; i < v[1]; ++i, e += ImageWords(e)) s += (i ? "," : "") + Show(e);
        return s + ")";
      }
      default:
        return IsNumeric(v) ? convert::FormatNumber(v) : "?";
    }
  }
  Word* Str(std::string_view s) {
    Word* v = Slot();
    SetString(v, s);
    return v;
  }
  std::string Fmt(const Word* v) { return convert::FormatNumber(v); }
};

#ifdef KX_HAVE_GMP
// Signed magnitude words of an integer or real image (a real gives x * S).
inline void ToMpz(mpz_t z, const Word* v) {
  mpz_import(z, size_t(Len(v)), -1, 2, 0, 0, v + 1);
  if (IsNeg(v)) mpz_neg(z, z);
}
// v := z as an image of the given kind (integer or real).
inline void FromMpz(Word* v, const mpz_t z, Word kind = kKindInt) {
  size_t n = 0;
  mpz_export(v + 1, &n, -1, 2, 0, 0, z);
  if (n > size_t(kMaxWords)) throw std::runtime_error("oracle value too long");
  v[0] = n ? Word(kind | n | (mpz_sgn(z) < 0 ? kSignBit : 0)) : 0;
}
// v := q as a canonical rational or integer image.
inline void FromMpq(Word* v, const mpq_t q) {
  if (mpz_cmp_ui(mpq_denref(q), 1) == 0) {
    FromMpz(v, mpq_numref(q));
    return;
  }
  std::vector<Word> n(kSlotWords), d(kSlotWords);
  FromMpz(n.data(), mpq_numref(q));
  FromMpz(d.data(), mpq_denref(q));
  MakeRational(v, n.data(), d.data());
}
inline void ToMpq(mpq_t q, const Word* v) {
  if (IsRational(v)) {
    ToMpz(mpq_numref(q), RatNum(v));
    ToMpz(mpq_denref(q), RatDen(v));
  } else {
    ToMpz(mpq_numref(q), v);
    mpz_set_ui(mpq_denref(q), 1);
  }
}
// Random magnitude of exactly `words` words (top word nonzero), with some
// adversarial patterns mixed in.
inline void RandomMpz(mpz_t z, int words, std::mt19937_64& rng) {
  if (words == 0) {
    mpz_set_ui(z, 0);
    return;
  }
  std::vector<Word> w(static_cast<size_t>(words), Word(0));
  int pattern = int(rng() % 8);
  for (auto& x : w) x = pattern == 0 ? 0xFFFF : pattern == 1 ? 0 : Word(rng());
  if (pattern == 1) w[0] = 1;
  if (w.back() == 0) w.back() = Word(1 + rng() % 0xFFFF);
  mpz_import(z, w.size(), -1, 2, 0, 0, w.data());
}
#endif

}  // namespace kx::numtest
