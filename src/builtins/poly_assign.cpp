// coeff(V, k) = c: replaces one coefficient of the polynomial held in a
// variable's storage, in place, within the storage's capacity.
#include <vector>

#include "builtins/poly.h"

namespace kx::poly {

// Unpacks the image into a vector, changes one coefficient there, drops zero leading coefficients
// and writes the result back over the same storage. The residue path serves modular images, and a
// zero image while a modulus is set; everything else takes the number path. Size checks come
// before the write, so a raised fault leaves the old image intact.
void SetCoeff(Word* img, uint32_t k, const Word* c, int capacity, Word p) {
  Word kind = KindOf(img);
  bool mod = IsZero(img) ? p != 0 : kind == kKindPolyMod;
  if (!IsZero(img) && kind != kKindPoly && kind != kKindPolyMod) Raise(Msg::BadParameter);
  if (mod) {
    if (!IsZero(img) && img[1] != p) Raise(Msg::BadParameter);
    Word r = Residue(c, p);
    int n = IsZero(img) ? 0 : Len(img) - 1;
    // A new index k needs k + 2 payload words, the modulus and k + 1 residues, so capacity 540
    // admits k = 538 at most.
    if (k + 2 > uint32_t(capacity) && k >= uint32_t(n) && r != 0) Raise(Msg::TooLarge);
    std::vector<Word> res(img + 2, img + 2 + n);
    if (k >= res.size()) {
      if (r == 0) return;
      res.resize(k + 1, 0);
    }
    res[k] = r;
    size_t m = res.size();
    while (m > 0 && res[m - 1] == 0) --m;
    if (m + 1 > size_t(capacity)) Raise(Msg::TooLarge);
    StoreMod(img, p, res.data(), int(m));
    return;
  }
  Word ck = KindOf(c);
  if (!(ck == kKindInt || ck == kKindRational || ck == kKindReal || ck == kKindComplex))
    Raise(Msg::BadParameter);
  // Word offsets of the coefficient images inside the payload.
  int count = IsZero(img) ? 0 : img[1];
  std::vector<std::vector<Word>> coefs;
  const Word* q = img + 2;
  for (int i = 0; i < count; ++i) {
    coefs.emplace_back(q, q + ImageWords(q));
    q += ImageWords(q);
  }
  if (k >= coefs.size()) {
    if (IsZero(c)) return;
    if (k > uint32_t(capacity)) Raise(Msg::TooLarge);
    // Gaps become one-word zero images: setting index 2 of a zero image to 3 gives {0}, {0}, {1,
    // 3} and w = 1 + 1 + 1 + 2 = 5.
    coefs.resize(k + 1, std::vector<Word>{0});
  }
  coefs[k].assign(c, c + ImageWords(c));
  while (!coefs.empty() && coefs.back()[0] == 0) coefs.pop_back();
  if (coefs.empty()) { img[0] = 0; return; }
  size_t w = 1;
  for (auto& x : coefs) w += x.size();
  if (w > size_t(capacity)) Raise(Msg::TooLarge);
  img[0] = Word(kKindPoly | w);
  img[1] = Word(coefs.size());
  Word* o = img + 2;
  for (auto& x : coefs) o = std::copy(x.begin(), x.end(), o);
}

}  // namespace kx::poly
