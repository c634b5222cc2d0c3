// The integer kernel against GMP's mpn functions on identical operands. Each
// case runs as NAME/ours and NAME/gmp in the same process; the table at the
// end gives ours / gmp. "img" rows go through the ValueImage API (copy of the
// left operand included, as the in-place interface needs); "kern" rows call
// the limb routines directly. With --benchmark_repetitions=N the best run of
// each counts, which damps the noise of a shared machine.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "num/integer.h"
#include "num/kernel.h"

namespace {

using kx::Word;
using kx::kern::Limb;

std::mt19937_64 rng(12345);
// Operands up to 1,100 limbs: the slot's 136 and the series' longer ones.
constexpr int kLimbs = 1100;
std::vector<Limb> ws(size_t(kx::kern::MulScratch(kLimbs, kLimbs) + 4 * kLimbs));

struct Operand {
  Word img[kx::kSlotWords];  // ValueImage (only for operands of a slot)
  Limb limb[kLimbs];
  int words, limbs;
  explicit Operand(int w, bool odd = false) : words(w), limbs((w + 3) / 4) {
    std::memset(limb, 0, sizeof limb);
    for (int i = 0; i < limbs; ++i) limb[i] = rng();
    if (w % 4) limb[limbs - 1] &= (Limb(1) << (16 * (w % 4))) - 1;
    limb[limbs - 1] |= Limb(1) << ((16 * (w - 1)) % 64 + 15);  // exact length
    if (odd) limb[0] |= 1;
    if (w > kx::kMaxWords) return;
    img[0] = Word(w);
    std::memcpy(img + 1, limb, size_t(w) * 2);
  }
};

Word slot[kx::kSlotWords], slot2[kx::kSlotWords];
Limb out[4 * kLimbs], out2[4 * kLimbs];

void Reg(const std::string& name, void (*f)(benchmark::State&, int, int), int a, int b) {
  benchmark::RegisterBenchmark(name.c_str(), f, a, b);
}

void MulImg(benchmark::State& st, int n, int) {
  Operand a(n), b(n);
  for (auto _ : st) {
    kx::CopyValue(slot, a.img);
    kx::ki::Mul(slot, b.img, 4);
    benchmark::DoNotOptimize(slot);
  }
}
void MulKern(benchmark::State& st, int n, int) {
  Operand a(n), b(n);
  for (auto _ : st) {
    kx::kern::Mul(out, a.limb, a.limbs, b.limb, b.limbs, ws.data());
    benchmark::DoNotOptimize(out);
  }
}
void MulGmp(benchmark::State& st, int n, int) {
  Operand a(n), b(n);
  for (auto _ : st) {
    mpn_mul_n(out, a.limb, b.limb, a.limbs);
    benchmark::DoNotOptimize(out);
  }
}
void SqrImg(benchmark::State& st, int n, int) {
  Operand a(n);
  for (auto _ : st) {
    kx::CopyValue(slot, a.img);
    kx::ki::Sqr(slot, 4);
    benchmark::DoNotOptimize(slot);
  }
}
void SqrKern(benchmark::State& st, int n, int) {
  Operand a(n);
  for (auto _ : st) {
    kx::kern::Sqr(out, a.limb, a.limbs, ws.data());
    benchmark::DoNotOptimize(out);
  }
}
void SqrGmp(benchmark::State& st, int n, int) {
  Operand a(n);
  for (auto _ : st) {
    mpn_sqr(out, a.limb, a.limbs);
    benchmark::DoNotOptimize(out);
  }
}
void DivImg(benchmark::State& st, int n, int d) {
  Operand a(n), b(d);
  for (auto _ : st) {
    kx::CopyValue(slot, a.img);
    kx::ki::IntDiv(slot, b.img, slot2);
    benchmark::DoNotOptimize(slot);
  }
}
void DivKern(benchmark::State& st, int n, int d) {
  Operand a(n), b(d);
  for (auto _ : st) {
    kx::kern::DivRem(out, out2, a.limb, a.limbs, b.limb, b.limbs, ws.data());
    benchmark::DoNotOptimize(out);
  }
}
void DivGmp(benchmark::State& st, int n, int d) {
  Operand a(n), b(d);
  for (auto _ : st) {
    mpn_tdiv_qr(out, out2, 0, a.limb, a.limbs, b.limb, b.limbs);
    benchmark::DoNotOptimize(out);
  }
}
void GcdImg(benchmark::State& st, int n, int) {
  Operand a(n, true), b(n, true);
  for (auto _ : st) {
    kx::ki::Gcd(slot, a.img, b.img);
    benchmark::DoNotOptimize(slot);
  }
}
void GcdGmp(benchmark::State& st, int n, int) {
  Operand a(n, true), b(n, true);
  // mpn_gcd destroys its operands and wants the first not below the second.
  const Limb* x = a.limb;
  const Limb* y = b.limb;
  if (mpn_cmp(x, y, a.limbs) < 0) std::swap(x, y);
  for (auto _ : st) {
    std::memcpy(out, x, a.limbs * 8);
    std::memcpy(out2, y, a.limbs * 8);
    benchmark::DoNotOptimize(mpn_gcd(out, out, a.limbs, out2, a.limbs));
  }
}
void DivWordImg(benchmark::State& st, int n, int d) {
  Operand a(n);
  for (auto _ : st) {
    kx::CopyValue(slot, a.img);
    benchmark::DoNotOptimize(kx::ki::DivWord(slot, Word(d)));
  }
}
void DivWordGmp(benchmark::State& st, int n, int d) {
  Operand a(n);
  for (auto _ : st) benchmark::DoNotOptimize(mpn_divrem_1(out, 0, a.limb, a.limbs, Limb(d)));
}

// Collects real times by case name (the part before the last '/').
struct Collector : benchmark::ConsoleReporter {
  std::map<std::string, std::map<std::string, double>> t;
  std::vector<std::string> order;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Aggregate) continue;
      std::string n = r.benchmark_name();
      size_t s = n.rfind('/');
      std::string c = n.substr(0, s), v = n.substr(s + 1);
      if (!t.count(c)) order.push_back(c);
      double x = r.GetAdjustedRealTime();  // best of the repetitions
      if (!t[c].count(v) || x < t[c][v]) t[c][v] = x;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Threshold experiments: KX_MUL_KARATSUBA / KX_SQR_KARATSUBA / KX_DIV_DC (limbs).
  if (const char* v = std::getenv("KX_MUL_KARATSUBA")) kx::kern::tune::mul_karatsuba = std::atoi(v);
  if (const char* v = std::getenv("KX_SQR_KARATSUBA")) kx::kern::tune::sqr_karatsuba = std::atoi(v);
  if (const char* v = std::getenv("KX_DIV_DC")) kx::kern::tune::div_dc = std::atoi(v);
  for (int n : {16, 64, 160, 200, 252, 270, 400, 1080, 4400}) {
    std::string s = std::to_string(n);
    // A product of two n-word values must fit one value (540 words).
    if (2 * n <= kx::kMaxWords) Reg("mul" + s + "/img", MulImg, n, 0);
    Reg("mul" + s + "/kern", MulKern, n, 0);
    Reg("mul" + s + "/gmp", MulGmp, n, 0);
    if (2 * n <= kx::kMaxWords) Reg("sqr" + s + "/img", SqrImg, n, 0);
    Reg("sqr" + s + "/kern", SqrKern, n, 0);
    Reg("sqr" + s + "/gmp", SqrGmp, n, 0);
  }
  Reg("div540_270/img", DivImg, 540, 270);
  Reg("div500_250/img", DivImg, 500, 250);
  Reg("div500_250/kern", DivKern, 500, 250);
  Reg("div500_250/gmp", DivGmp, 500, 250);
  Reg("div400_200/kern", DivKern, 400, 200);
  Reg("div400_200/gmp", DivGmp, 400, 200);
  Reg("div2160_1080/kern", DivKern, 2160, 1080);
  Reg("div2160_1080/gmp", DivGmp, 2160, 1080);
  Reg("div540_270/kern", DivKern, 540, 270);
  Reg("div540_270/gmp", DivGmp, 540, 270);
  Reg("gcd540/img", GcdImg, 540, 0);
  Reg("gcd540/gmp", GcdGmp, 540, 0);
  Reg("divword540_10000/img", DivWordImg, 540, 10000);
  Reg("divword540_10000/gmp", DivWordGmp, 540, 10000);

  benchmark::Initialize(&argc, argv);
  Collector rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  std::printf("\n%-22s %12s %10s %10s\n", "case (16-bit words)", "gmp ns", "img/gmp", "kern/gmp");
  for (const std::string& c : rep.order) {
    auto& m = rep.t[c];
    if (!m.count("gmp")) continue;
    double g = m["gmp"];
    std::printf("%-22s %12.1f", c.c_str(), g);
    m.count("img") ? std::printf(" %10.2f", m["img"] / g) : std::printf(" %10s", "-");
    m.count("kern") ? std::printf(" %10.2f\n", m["kern"] / g) : std::printf(" %10s\n", "-");
  }
  benchmark::Shutdown();
  return 0;
}
