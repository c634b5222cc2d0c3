// The real functions at `point` 539 against the same reductions and series
// carried out with GMP (mpz over mpn, the yardstick), and modpow on a
// 1,200-digit modulus against mpz_powm. Prints the best of several runs and
// the ratio ours / GMP, measured in the same run; GNU bc and PARI/GP, when
// installed, are timed beside them for context.
#include <gmp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "builtins/constants.h"
#include "builtins/numtheory_core.h"
#include "builtins/transcend_core.h"

namespace {

using namespace kx;
using nat::Nat;
// Reals here are fixed-point integers scaled by B^p with B = 2^16, so 1.0 is stored as 2^(16p) and
// p counts the 16-bit fraction words.
constexpr int kP = 539;

// Returns the fastest of reps runs in seconds. The minimum is the figure least disturbed by other
// load.
double Best(const std::function<void()>& f, int reps) {
  double best = 1e30;
  for (int r = 0; r < reps; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s < best) best = s;
  }
  return best;
}

// ---- the yardstick: the same algorithms on mpz ------------------------------------

struct Z {
  // Frees the number at scope exit and converts to mpz_ptr, so it can be passed straight to GMP
  // calls. Do not copy one: both copies would clear the same limbs.
  mpz_t v;
  Z() { mpz_init(v); }
  ~Z() { mpz_clear(v); }
  operator mpz_ptr() { return v; }
};

// Limbs are 8 bytes, least significant first.
void FromNat(mpz_t z, const Nat& a) { mpz_import(z, a.size(), -1, 8, 0, 0, a.data()); }

// floor(a * b / B^p)
inline void FMul(mpz_t r, const mpz_t a, const mpz_t b, int p) {
  // The product carries the scale B^(2p); shifting out 16p bits brings it back to B^p. r may be
  // the same number as a or b, which the series loops rely on.
  mpz_mul(r, a, b);
  mpz_tdiv_q_2exp(r, r, 16 * p);
}

// Filled by main at kP fraction words before any yardstick runs. A routine called with another p
// needs a constant rescaled to match.
Z ln2, pi, ath, atq;

// Writes x = k ln 2 + r, sums the Taylor series on a small argument and shifts by k at the end.
// For x = 1, k is 1 and r is 0.3069, giving 2 * 1.3591 = 2.7183.
void GExp(mpz_t out, const mpz_t x, int p) {  // positive x
  Z y, q, r, t, s;
  mpz_set(y, x);
  unsigned long k = 0;
  bool flip = false;
  // True up to about 0x58B9 / 65536 = 0.3466, roughly half of ln 2. Bit lengths settle the clear
  // cases; otherwise the top fraction word is compared.
  auto small = [p](const mpz_t v) {
    size_t bits = mpz_sizeinbase(v, 2);
    if (mpz_sgn(v) == 0 || bits <= size_t(16 * p - 16)) return true;
    if (bits > size_t(16 * p)) return false;
    Z top;
    mpz_tdiv_q_2exp(top, v, 16 * (p - 1));
    return mpz_get_ui(top) <= 0x58B9;
  };
  if (!small(x)) {
    mpz_tdiv_qr(q, r, x, ln2);
    k = mpz_get_ui(q);
    if (small(r)) mpz_set(y, r);
    else { ++k; mpz_sub(y, ln2, r); flip = true; }
  }
  mpz_set_ui(s, 1);
  mpz_mul_2exp(s, s, 16 * p);
  mpz_set(t, y);
  // On entry to round i, t is y^i / (i-1)!; dividing by i makes it the next term. The loop ends
  // once truncation brings t to zero.
  for (unsigned long i = 1; mpz_sgn(t.v); ++i) {
    mpz_tdiv_q_ui(t, t, i);
    mpz_add(s, s, t);
    FMul(t, t, y, p);
  }
  if (flip) {
    Z one;
    mpz_set_ui(one, 1);
    // The numerator is scaled by B^(2p), so dividing by s at scale B^p leaves the reciprocal at
    // scale B^p.
    mpz_mul_2exp(one, one, 32 * p);
    mpz_tdiv_q(s, one, s);
  }
  mpz_mul_2exp(out, s, k);
}

// Uses ln x = 2 (u + u^3/3 + u^5/5 + ...) with u = (x-1)/(x+1). For 1.5, u = 0.2 and the sum
// doubles to 0.4055.
void GLog(mpz_t out, const mpz_t x0, int p) {  // x0 in [1, 2) here
  Z x, one, u, u2, pw, q, s, den;
  mpz_set(x, x0);
  mpz_set_ui(one, 1);
  mpz_mul_2exp(one, one, 16 * p);
  long k = 0;
  // More than 16p + 1 bits means x >= 2; each halving is counted in k and paid back as k ln 2.
  while (mpz_sizeinbase(x, 2) > size_t(16 * p + 1)) { mpz_tdiv_q_2exp(x, x, 1); ++k; }
  mpz_sub(u, x, one);
  // Scaled up before the division, since a quotient of two B^p numbers would otherwise lose its
  // fraction.
  mpz_mul_2exp(u, u, 16 * p);
  mpz_add(den, x, one);
  mpz_tdiv_q(u, u, den);
  FMul(u2, u, u, p);
  mpz_set(pw, u);
  mpz_set(s, u);
  for (unsigned long i = 3;; i += 2) {
    FMul(pw, pw, u2, p);
    mpz_tdiv_q_ui(q, pw, i);
    if (!mpz_sgn(q.v)) break;
    mpz_add(s, s, q);
  }
  mpz_mul_2exp(s, s, 1);
  if (k) {
    Z l;
    mpz_mul_ui(l, ln2, k);  // (ln 2 at p words; the guard word is immaterial for timing)
    mpz_add(s, s, l);
  }
  mpz_set(out, s);
}

// Sums y - y^3/3 + y^5/5 - ... until a term truncates to zero. The caller reduces y first, because
// the series slows down badly as y nears 1.
void GAtanSeries(mpz_t out, const mpz_t y, int p) {
  Z y2, pw, q;
  FMul(y2, y, y, p);
  mpz_set(pw, y);
  mpz_set(out, y);
  bool sub = true;
  for (unsigned long i = 3;; i += 2, sub = !sub) {
    FMul(pw, pw, y2, p);
    mpz_tdiv_q_ui(q, pw, i);
    if (!mpz_sgn(q.v)) break;
    if (sub) mpz_sub(out, out, q); else mpz_add(out, out, q);
  }
}

// One loop serves both series: the first term is 1 for cosine and x for sine, and each round
// multiplies by x^2 and divides by the next two integers. Cosine divides by 1*2, then 3*4; sine by
// 2*3, then 4*5.
void GSinCosSeries(mpz_t out, const mpz_t x, bool cosine, int p) {
  Z x2, t;
  FMul(x2, x, x, p);
  if (cosine) { mpz_set_ui(t, 1); mpz_mul_2exp(t, t, 16 * p); }
  else mpz_set(t, x);
  mpz_set(out, t);
  unsigned long i = cosine ? 0 : 1;
  for (bool sub = true;; sub = !sub) {
    FMul(t, t, x2, p);
    mpz_tdiv_q_ui(t, t, ++i);
    mpz_tdiv_q_ui(t, t, ++i);
    if (!mpz_sgn(t.v)) break;
    if (sub) mpz_sub(out, out, t); else mpz_add(out, out, t);
  }
}

// sin(1): 1 >= pi/4, so cos(pi/2 - 1) with the reduction's constants.
void GSin1(mpz_t out, int p) {
  Z h, x;
  // Needs pi at p words: at another scale the subtraction from pi/2 would be meaningless. The
  // argument is 0.5708, whose cosine is 0.8415.
  mpz_tdiv_q_2exp(h, pi, 1);
  mpz_set_ui(x, 1);
  mpz_mul_2exp(x, x, 16 * p);
  mpz_sub(x, h, x);
  GSinCosSeries(out, x, true, p);
}

struct Row {
  const char* name;
  double ours, gmp;
};

// Returns everything the command prints, or an empty string if it cannot be started; callers test
// for emptiness or pass the text to atof, which turns empty into 0.
std::string Shell(const std::string& cmd) {
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return "";
  char buf[256];
  std::string s;
  while (fgets(buf, sizeof buf, f)) s += buf;
  pclose(f);
  return s;
}

// A single run that includes starting the shell and the program.
double TimeCommand(const std::string& cmd) {
  return Best([&] { (void)!std::system((cmd + " >/dev/null 2>&1").c_str()); }, 1);
}

}  // namespace

int main(int argc, char** argv) {
  // "nt_bench modpow": only the modpow row (quicker on a busy machine).
  const bool only_modpow = argc > 1 && std::string(argv[1]) == "modpow";
  constants::Install();
  FromNat(ln2, tr::ConstRaw(constants::kLn2, kP));
  FromNat(pi, tr::ConstRaw(constants::kPi, kP));
  FromNat(ath, tr::ConstRaw(constants::kAtanHalf, kP));
  FromNat(atq, tr::ConstRaw(constants::kAtanQuarter, kP));
  const int reps = 15;
  std::vector<Row> rows;
  Nat one = nat::One(kP), two = one;
  nat::ShiftLeft(two, 1);
  Nat x03 = one;  // 0.3 = 3/10
  nat::MulSmall(x03, 3);
  nat::DivSmall(x03, 10);
  Nat x15 = one;
  nat::MulSmall(x15, 3);
  nat::DivSmall(x15, 2);
  // Collects result sizes and is printed at the end, so the timed calls have a visible use.
  size_t sink = 0;
  Z gx, gr;
  if (!only_modpow) {

  {
    Z g2;
    FromNat(g2, two);
    // The extra shift by 16 kP bits makes the radicand 2 * B^(2p), whose root is sqrt(2) at scale
    // B^p.
    rows.push_back({"sqrt(2)", Best([&] { sink += tr::Sqrt(two, kP).size(); }, reps),
                    Best([&] { mpz_mul_2exp(gr, g2, 16 * kP); mpz_sqrt(gr, gr); }, reps)});
  }
  FromNat(gx, one);
  rows.push_back({"exp(1)", Best([&] { sink += tr::Exp(one, false, kP).size(); }, reps),
                  Best([&] { GExp(gr, gx, kP); }, reps)});
  bool neg;
  FromNat(gx, two);
  // Reducing 2 leaves exactly 1 * ln 2 and no series, so the yardstick is one multiplication.
  rows.push_back({"log(2)", Best([&] { sink += tr::Log(two, kP, neg).size(); }, reps),
                  Best([&] { mpz_mul_ui(gr, ln2, 1); }, reps)});
  FromNat(gx, x15);
  rows.push_back({"log(1.5)", Best([&] { sink += tr::Log(x15, kP, neg).size(); }, reps),
                  Best([&] { GLog(gr, gx, kP); }, reps)});
  // Likewise atan(1) is pi / 4, just a shift of the constant.
  rows.push_back({"atan(1)", Best([&] { sink += tr::Atan(one, kP).size(); }, reps),
                  Best([&] { mpz_tdiv_q_2exp(gr, pi, 2); }, reps)});
  FromNat(gx, x03);
  rows.push_back({"atan(0.3)", Best([&] { sink += tr::Atan(x03, kP).size(); }, reps),
                  Best([&] {
                    // 0.3 >= 1/4: A = atan(1/4), y = (4y - 1)/(y + 4); 0.0377 < 1/8
                    Z y, num, den, four;
                    mpz_mul_ui(num, gx, 4);
                    mpz_set_ui(four, 1);
                    mpz_mul_2exp(four, four, 16 * kP);
                    mpz_sub(num, num, four);
                    // four held 1.0 for the subtraction above and becomes 4.0 only here, for the
                    // denominator.
                    mpz_mul_ui(four, four, 4);
                    mpz_add(den, gx, four);
                    mpz_mul_2exp(num, num, 16 * kP);
                    // In numbers 0.2 / 4.3 = 0.0465; its arctangent plus atan(1/4) = 0.2450 gives
                    // 0.2915.
                    mpz_tdiv_q(y, num, den);
                    GAtanSeries(gr, y, kP);
                    mpz_add(gr, gr, atq);
                  }, reps)});
  // At point 539 an argument >= 1 is refused by the sine reduction (point + 2m
  // must not exceed 540), so sin(1) runs at point 538 and sin(0.3) at 539.
  {
    Nat one538 = nat::One(kP - 1);
    // GSin1 takes its scale from p, so pi is reloaded with 538 fraction words and put back to 539
    // after the row.
    FromNat(pi, tr::ConstRaw(constants::kPi, kP - 1));
    rows.push_back({"sin(1) at 538", Best([&] { sink += tr::SinCos(one538, false, false, kP - 1, neg).size(); }, reps),
                    Best([&] { GSin1(gr, kP - 1); }, reps)});
    FromNat(pi, tr::ConstRaw(constants::kPi, kP));
  }
  // The yardstick relies on gx still holding 0.3 from the atan(0.3) row.
  rows.push_back({"sin(0.3)", Best([&] { sink += tr::SinCos(x03, false, false, kP, neg).size(); }, reps),
                  Best([&] { GSinCosSeries(gr, gx, false, kP); }, reps)});

  }
  // modpow with a 1,200-digit odd modulus, base and exponent of that size.
  {
    std::mt19937_64 rng(1);
    Z m, a, e, r;
    // m starts at 10^1199 and gains a random t below that, so it stays under 2 * 10^1199 and has
    // 1,200 digits. Setting bit 0 then makes it odd.
    mpz_ui_pow_ui(m, 10, 1199);
    Z t;
    gmp_randstate_t st;
    gmp_randinit_default(st);
    mpz_urandomm(t, st, m);
    mpz_add(m, m, t);
    mpz_setbit(m, 0);
    mpz_urandomm(a, st, m);
    mpz_urandomm(e, st, m);
    gmp_randclear(st);
    // Builds the length-prefixed form: mpz_export fills words from index 1 and reports how many it
    // wrote, about 249 for these sizes. Zero would write none and leave length 0.
    auto img = [](const mpz_t z) {
      std::vector<Word> w(kSlotWords, 0);
      size_t n = 0;
      mpz_export(w.data() + 1, &n, -1, 2, 0, 0, z);
      w[0] = Word(n);
      return w;
    };
    auto wa = img(a), we = img(e), wm = img(m);
    std::vector<Word> out(kSlotWords);
    // Alternating runs, the best of each: a busy spell hits both alike.
    double ours = 1e30, theirs = 1e30;
    for (int i = 0; i < 2 * reps; ++i) {
      ours = std::min(ours, Best([&] { nt::ModPow(out.data(), wa.data(), we.data(), wm.data()); }, 1));
      theirs = std::min(theirs, Best([&] { mpz_powm(r, a, e, m); }, 1));
    }
    rows.push_back({"modpow 1200 digits", ours, theirs});
    // both agree
    Z chk;
    // Reads back our last result to compare with r, so a wrong answer cannot pass as a fast one.
    mpz_import(chk, size_t(Len(out.data())), -1, 2, 0, 0, out.data() + 1);
    if (mpz_cmp(chk, r) != 0) std::printf("modpow MISMATCH\n");
  }

  std::printf("%-20s %12s %12s %8s\n", "function (point 539)", "ours ms", "GMP ms", "ratio");
  for (auto& r : rows)
    std::printf("%-20s %12.4f %12.4f %8.2f\n", r.name, r.ours * 1e3, r.gmp * 1e3, r.ours / r.gmp);
  if (only_modpow) return 0;

  // Exact 32-bit functions over 100,001 consecutive arguments from 4e9.
  {
    // The whole range stays below 2^32 = 4,294,967,296, so the uint32_t casts below lose nothing.
    const uint64_t lo = 4000000000ull, n = 100001;
    Word x[4], out[kSlotWords];
    uint64_t acc = 0;
    // Adding a word of each result to acc keeps the calls in use.
    double tn = Best([&] { for (uint64_t v = lo; v < lo + n; ++v) { nt::PutU64(x, v); nt::NxtPrm(out, x); acc += out[1]; } }, 3);
    double tp = Best([&] { for (uint64_t v = lo; v < lo + n; ++v) { nt::PutU64(x, v); nt::PrmDiv(out, x); acc += out[1]; } }, 3);
    double te = Best([&] { for (uint64_t v = lo; v < lo + n; ++v) acc += nt::Eul(uint32_t(v)); }, 3);
    // The + 1 moves -1, 0 and 1 to 0, 1 and 2 before the unsigned sum.
    double tm = Best([&] { for (uint64_t v = lo; v < lo + n; ++v) acc += uint64_t(nt::Moeb(uint32_t(v)) + 1); }, 3);
    sink += size_t(acc);
    std::printf("\n%-28s %12s %12s\n", "n = 4e9 .. 4e9+100000", "ours ms", "PARI/GP ms");
    bool gp = !Shell("command -v gp").empty();
    // Splices body into a gp loop over the same arguments and reads back elapsed milliseconds.
    // Without gp it returns 0, which the table prints as 0.0.
    auto gpt = [&](const char* body) -> double {
      if (!gp) return 0;
      std::string cmd = std::string("echo 's=0;t=getabstime();for(n=4000000000,4000100000,s+=") + body +
                        ");print(getabstime()-t)' | gp -q -f 2>/dev/null";
      return std::atof(Shell(cmd).c_str());
    };
    std::printf("%-28s %12.1f %12.1f\n", "nxtprm / nextprime(n+1)", tn * 1e3, gpt("nextprime(n+1)"));
    std::printf("%-28s %12.1f %12.1f\n", "prmdiv / factor(n,2^17)", tp * 1e3, gpt("factor(n,2^17)[1,1]"));
    std::printf("%-28s %12.1f %12.1f\n", "eul / eulerphi", te * 1e3, gpt("eulerphi(n)"));
    std::printf("%-28s %12.1f %12.1f\n", "moeb / moebius", tm * 1e3, gpt("moebius(n)"));
  }

  if (!Shell("command -v bc").empty()) {
    std::printf("\nGNU bc -l at scale=2600 (one run, whole process):\n");
    for (auto [n, e] : {std::pair{"sqrt(2)", "sqrt(2)"}, {"exp(1)", "e(1)"}, {"log(2)", "l(2)"},
                        {"atan(1)", "a(1)"}, {"sin(1)", "s(1)"}})
      std::printf("  %-10s %10.1f ms\n", n,
                  TimeCommand(std::string("echo 'scale=2600; ") + e + "' | bc -l") * 1e3);
  }
  if (!Shell("command -v gp").empty()) {
    std::printf("\nPARI/GP at \\p 2600 (per call, 2000 calls timed inside gp):\n");
    // printf '%s\n' puts each argument on its own line, so the precision is set before the loop
    // starts. The loop reports milliseconds for 2,000 calls, hence the final division.
    for (auto e : {"sqrt(2)", "exp(1)", "log(2)", "atan(1)", "sin(1)", "log(1.5)", "atan(0.3)"})
      std::printf("  %-10s %10.4f ms\n", e,
                  std::atof(Shell(std::string("printf '%s\\n' 'default(realprecision,2600)' "
                                              "'t=getabstime();for(i=1,2000,x=") + e +
                                  ");print(getabstime()-t)' | gp -q -f 2>/dev/null").c_str()) / 2000);
  }
  std::printf("\n(%zu)\n", sink);
  return 0;
}
