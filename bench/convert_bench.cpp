// Decimal conversion against Python's str(int) and int(str) on the same
// numbers, measured in the same run (Python through python3 -c, timeit's best
// of several repeats), with GMP's mpz_get_str / mpz_set_str as a second
// yardstick. The table at the end gives ours / python and ours / gmp.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "num/convert.h"
#include "num/value.h"

namespace {

using kx::Word;

// Word 0 holds the length; the value follows from word 1, least significant word first.
Word big[kx::kSlotWords];  // a 540-word integer
std::string big_text;      // its 2,601 decimal digits
std::string lit_text;      // a 2,600-digit literal
Word out[kx::kSlotWords];

void PrintOurs(benchmark::State& st) {
  for (auto _ : st) {
    std::string s = kx::convert::IntegerDigits(big);
    benchmark::DoNotOptimize(s.data());
  }
}
void PrintGmp(benchmark::State& st) {
  mpz_t z;
  mpz_init(z);
  // The -1 means least significant word first and the 2 means two bytes per word; big + 1 skips
  // the length word, which is not part of the value.
  mpz_import(z, 540, -1, 2, 0, 0, big + 1);
  // Must hold the 2,601 digits, a possible sign and the final zero, since mpz_get_str does no
  // bounds check.
  std::vector<char> buf(4000);
  for (auto _ : st) {
    mpz_get_str(buf.data(), 10, z);
    benchmark::DoNotOptimize(buf.data());
  }
  mpz_clear(z);
}
void ParseOurs(benchmark::State& st) {
  for (auto _ : st) {
    kx::convert::ParseDecimal(lit_text, out);
    benchmark::DoNotOptimize(out);
  }
}
void ParseGmp(benchmark::State& st) {
  mpz_t z;
  mpz_init(z);
  for (auto _ : st) {
    mpz_set_str(z, lit_text.c_str(), 10);
    benchmark::DoNotOptimize(z);
  }
  mpz_clear(z);
}

// Nanoseconds per call of `stmt` in python3 (best of 7 repeats), or -1.
double Python(const std::string& setup_value, const std::string& stmt) {
  // A writable array, because mkstemp puts the real name in place of the X's.
  char path[] = "/tmp/kx_convert_benchXXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return -1;
  FILE* f = fdopen(fd, "w");
  std::fputs(setup_value.c_str(), f);
  // Closing flushes the number to disk before Python opens the file.
  std::fclose(f);
  // stmt lands inside single quotes within a double-quoted shell argument, so it may contain
  // neither kind of quote. Where Python has a limit on int/str digits, it is lifted first, or
  // int(s) would refuse these lengths.
  std::string cmd =
      "python3 -c \"import sys, timeit\n"
      "if hasattr(sys, 'set_int_max_str_digits'): sys.set_int_max_str_digits(0)\n"
      "s = open('" + std::string(path) + "').read().strip()\n"
      "n = int(s)\n"
      "t = timeit.Timer('" + stmt + "', globals=globals())\n"
      "k, _ = t.autorange()\n"
      "print(min(t.repeat(7, k)) / k * 1e9)\"";
  FILE* p = popen(cmd.c_str(), "r");
  double ns = -1;
  if (p) {
    if (std::fscanf(p, "%lf", &ns) != 1) ns = -1;
    pclose(p);
  }
  // Comes after pclose, which waits for Python to end and so to have read the file.
  std::remove(path);
  return ns;
}

// Prints as usual and also keeps each time under its full name, such as "print540/ours", for the
// table in main. A repeated name keeps the last time.
struct Collector : benchmark::ConsoleReporter {
  std::map<std::string, double> t;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) t[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::mt19937_64 rng(2601);
  big[0] = 540;
  for (int i = 1; i <= 540; ++i) big[i] = Word(rng());
  // With the top bit set the value is at least 2^8639, about 10^2600.6, so it fills all 540 words
  // and has 2,601 digits.
  big[540] |= 0x8000;
  big_text = kx::convert::IntegerDigits(big);
  lit_text.resize(2600);
  for (char& c : lit_text) c = char('0' + rng() % 10);
  // A nonzero first digit keeps the literal at 2,600 significant digits.
  lit_text[0] = '7';

  benchmark::RegisterBenchmark("print540/ours", PrintOurs);
  benchmark::RegisterBenchmark("print540/gmp", PrintGmp);
  benchmark::RegisterBenchmark("parse2600/ours", ParseOurs);
  benchmark::RegisterBenchmark("parse2600/gmp", ParseGmp);
  benchmark::Initialize(&argc, argv);
  Collector rep;
  benchmark::RunSpecifiedBenchmarks(&rep);

  double py_print = Python(big_text, "str(n)");
  double py_parse = Python(lit_text, "int(s)");
  struct Row {
    const char* name;
    double python;
  } rows[] = {{"print540", py_print}, {"parse2600", py_parse}};
  std::printf("\n%-12s %12s %12s %12s %12s %12s\n", "case", "ours ns", "python ns", "gmp ns",
              "ours/python", "ours/gmp");
  for (const Row& r : rows) {
    // A case left out by a command-line filter is absent from the map and reads as 0; the ratio
    // then prints as 0.00, as it does when Python gave -1.
    double ours = rep.t[std::string(r.name) + "/ours"];
    double gmp = rep.t[std::string(r.name) + "/gmp"];
    std::printf("%-12s %12.0f %12.0f %12.0f %12.2f %12.2f\n", r.name, ours, r.python, gmp,
                r.python > 0 ? ours / r.python : 0.0, gmp > 0 ? ours / gmp : 0.0);
  }
  return 0;
}
