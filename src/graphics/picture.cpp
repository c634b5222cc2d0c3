/*
 * Saves the graphics screen to a file and loads it back. Saving cuts the usable screen into up to
 * four blocks, gathers the displayed bit planes of a block into bytes, codes them and appends them
 * behind a 256-byte size table; a name ending in .png goes through libpng instead. Loading derives
 * the mode from the table, decodes and checks the planes in memory, and only then switches the
 * mode and sets pixels. Block, then plane, is the order of both table and data, so writer and
 * reader must walk them alike.
 */
#include "graphics/picture.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef KX_HAVE_PNG
#include <png.h>
#endif

#include "screen/output.h"
#include "eval/eval.h"
#include "files/filename.h"
#include "files/program.h"
#include "graphics/draw.h"
#include "graphics/graphics.h"
#include "platform/files.h"
#include "base/errors.h"
#include "base/interp.h"
#include "base/token_codes.h"

namespace kx::gfx {
namespace {

GraphicsState& G() { return g.gfx; }

constexpr size_t kHeader = 256;

struct Block {
  int x0, y0, cols, rows;
  int Bpr() const { return cols / 8; }
  bool Empty() const { return cols <= 0 || rows <= 0; }
};

// The four blocks of a screen whose usable area is w x h.
Block BlockOf(int b, int w, int h) {
  // 800 x 600 splits into 640 x 400, 160 x 400, 640 x 200 and 160 x 200. At 640 x 480 blocks 1 and
  // 3 get no columns and count as empty.
  Block k;
  k.x0 = b % 2 ? 640 : 0;
  k.y0 = b < 2 ? 0 : 400;
  k.cols = b % 2 ? w - 640 : std::min(w, 640);
  k.rows = b < 2 ? std::min(h, 400) : h - 400;
  return k;
}

// Low byte first. The largest plane, 80 * 400 = 32000 bytes, fits in 16 bits.
uint16_t Rd16(std::string_view s, size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }
void Wr16(std::string& s, size_t at, unsigned v) {
  s[at] = char(v & 0xFF);
  s[at + 1] = char(v >> 8 & 0xFF);
}

}  // namespace

std::string EncodePlane(std::vector<uint8_t> img, int bpr) {
  const size_t n = img.size();
  std::string raw(img.begin(), img.end());
  // Horizontal, then vertical difference, each against the data before it.
  for (size_t i = 0; i + 1 < n; ++i) img[i] ^= img[i + 1];
  // Going forward, img[i + bpr] has not had its vertical step yet, and the last row stays as it
  // is. DecodePlane starts from that row, so the direction must not change.
  for (size_t i = 0; i + size_t(bpr) < n; ++i) img[i] ^= img[i + size_t(bpr)];
  std::string out;
  // Coding stops once the output is as long as the image, because the raw bytes are returned then.
  for (size_t i = 0; i < n && out.size() < n;) {
    if (img[i]) {
      out += char(img[i++]);
      continue;
    }
    // A zero run becomes 0 and its length minus one, so 0 0 0 5 is stored as 0 2 5. One byte holds
    // the count, hence the limit of 256; a lone zero grows to two bytes.
    size_t run = 1;
    while (run < 256 && i + run < n && img[i + run] == 0) ++run;
    out += '\0';
    out += char(run - 1);
    i += run;
  }
  // Coded data must be strictly shorter: a stored size equal to the raw size is how DecodePlane
  // recognises an uncoded image.
  return out.size() < n ? out : raw;
}

bool DecodePlane(std::string_view stored, size_t raw, int bpr, std::vector<uint8_t>& out) {
  out.clear();
  if (stored.size() == raw) {
    out.assign(stored.begin(), stored.end());
    return true;
  }
  if (stored.size() > raw || bpr <= 0) return false;
  out.reserve(raw);
  for (size_t i = 0; i < stored.size(); ++i) {
    uint8_t b = uint8_t(stored[i]);
    if (b) {
      out.push_back(b);
    } else {
      // A zero byte must be followed by its count.
      if (i + 1 >= stored.size()) return false;
      size_t run = size_t(uint8_t(stored[++i])) + 1;
      out.insert(out.end(), run, 0);
    }
    // Checked after each step, so damaged data can overshoot the raw size by at most one run.
    if (out.size() > raw) return false;
  }
  if (out.size() != raw) return false;
  // The vertical difference from the last row upward, then the horizontal
  // one from the last byte downward.
  const size_t step = size_t(bpr);
  // Undoes the steps of EncodePlane in reverse order. Running downward, out[i + step] is already
  // restored when it is used.
  for (size_t i = raw > step ? raw - step : 0; i-- > 0;) out[i] ^= out[i + step];
  for (size_t i = raw ? raw - 1 : 0; i-- > 0;) out[i] ^= out[i + 1];
  return true;
}

std::string PictureImage() {
  auto& s = G();
  const int w = s.xmax + 1, h = s.ymax + 1;
  std::string file(kHeader, '\0');
  for (int b = 0; b < 4; ++b) {
    const Block k = BlockOf(b, w, h);
    if (k.Empty()) continue;
    for (int p = 0; p < 4; ++p) {
      // A hidden plane is not saved. Its table entry stays zero, which LoadPicture reads as
      // absent.
      if (!(s.display_planes >> p & 1)) continue;
      std::vector<uint8_t> img(size_t(k.Bpr()) * size_t(k.rows));
      for (int y = 0; y < k.rows; ++y)
        for (int x = 0; x < k.cols; ++x)
          if (Pixel(k.x0 + x, k.y0 + y) >> p & 1) img[size_t(y) * size_t(k.Bpr()) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
      const std::string stored = EncodePlane(img, k.Bpr());
      // Sixteen entries of 16 bytes fill the header. Block 2, plane 1 starts at 144, with the raw
      // size at +0, the stored size at +4 and the row bytes at +8.
      const size_t e = size_t(b * 4 + p) * 16;
      Wr16(file, e, unsigned(img.size()));
      Wr16(file, e + 4, unsigned(stored.size()));
      Wr16(file, e + 8, unsigned(k.Bpr()));
      file += stored;
    }
  }
  return file;
}

void LoadPicture(std::string_view file) {
  if (file.size() < kHeader) Raise(Msg::DiskError);
  auto entry = [&](int b, int p, size_t off) { return Rd16(file, size_t(b * 4 + p) * 16 + off); };
  // The height from the first stored plane of blocks 0 and 2.
  auto first_raw = [&](int b) {
    for (int p = 0; p < 4; ++p)
      if (entry(b, p, 0)) return unsigned(entry(b, p, 0));
    return 0u;
  };
  // Blocks 0 and 2 are 80 bytes wide, so their raw sizes give the rows: (32000 + 16000) / 80 =
  // 600.
  const unsigned height = (first_raw(0) + first_raw(2)) / 80;
  // The height alone selects the mode, and heights in between take a taller one: 450 rows load
  // into 480, 550 into 600. A table without planes in these blocks gives mode 23.
  int mode;
  if (height == 0) mode = 23;
  else if (height < 400) Raise(Msg::BadParameter);
  else if (height == 400) mode = 3;
  else if (height <= 480) mode = 23;
  else if (height == 500) mode = 803;
  else if (height <= 600) mode = 823;
  else Raise(Msg::DiskError);
  const int w = mode >= 800 ? 800 : 640;
  const int h = mode == 3 ? 400 : mode == 803 ? 500 : mode == 23 ? 480 : 600;

  // Decoded planes wait here until the whole file has passed its checks.
  struct Plane {
    Block k;
    int p, rows;
    std::vector<uint8_t> img;
  };
  std::vector<Plane> planes;
  int found = 0;
  // The table holds no offsets; the position of a plane is the sum of the stored sizes before it.
  size_t at = kHeader;
  for (int b = 0; b < 4; ++b) {
    const Block k = BlockOf(b, w, h);
    for (int p = 0; p < 4; ++p) {
      const size_t raw = entry(b, p, 0), stored = entry(b, p, 4), bpr = entry(b, p, 8);
      if (raw == 0) {
        if (stored) Raise(Msg::DiskError);
        continue;
      }
      // The order matters: a block that is not empty has at least one byte per row, so a matching
      // bpr is nonzero before it divides. The subtraction cannot wrap, since `at` never passes the
      // end of the file.
      if (k.Empty() || bpr != size_t(k.Bpr()) || raw % bpr || raw / bpr > size_t(k.rows) || stored == 0 ||
          stored > raw || file.size() - at < stored)
        Raise(Msg::DiskError);
      Plane pl{k, p, int(raw / bpr), {}};
      if (!DecodePlane(file.substr(at, stored), raw, int(bpr), pl.img)) Raise(Msg::DiskError);
      at += stored;
      found |= 1 << p;
      planes.push_back(std::move(pl));
    }
  }
  // The planes found become the displayed ones, or all four if the file has none.
  EnterMode(mode, -1, found ? found : 15);
  auto& s = G();
  for (const Plane& pl : planes) {
    const size_t bpr = size_t(pl.k.Bpr());
    for (int y = 0; y < pl.rows; ++y)
      for (int x = 0; x < pl.k.cols; ++x) {
        // Planes are ORed into the pixels one after another, which relies on EnterMode leaving the
        // pixels zero.
        uint8_t& v = s.pixels[size_t(pl.k.y0 + y) * size_t(s.width) + size_t(pl.k.x0 + x)];
        if (pl.img[size_t(y) * bpr + size_t(x / 8)] >> (7 - x % 8) & 1) v = uint8_t(v | 1 << pl.p);
      }
  }
  // The pixels were written directly, so the change has to be counted here for the window to
  // notice it.
  ++s.generation;
}

std::string PngImage() {
#ifdef KX_HAVE_PNG
  auto& s = G();
  const int w = s.xmax + 1, h = s.ymax + 1;
  png_image im;
  std::memset(&im, 0, sizeof im);
  im.version = PNG_IMAGE_VERSION;
  im.width = png_uint_32(w);
  im.height = png_uint_32(h);
  im.format = PNG_FORMAT_RGB_COLORMAP;
  im.colormap_entries = 16;
  uint8_t cmap[16 * 3];
  for (int i = 0; i < 16; ++i) {
    // Plane masking happens in the colour map while the indices keep all four bits. With
    // display_planes 7, indices 1 and 9 get the same colour.
    uint32_t c = s.dac[s.palette[i & s.display_planes] & 63];
    cmap[3 * i] = uint8_t(c >> 16), cmap[3 * i + 1] = uint8_t(c >> 8), cmap[3 * i + 2] = uint8_t(c);
  }
  std::vector<uint8_t> idx(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) idx[size_t(y) * size_t(w) + size_t(x)] = uint8_t(Pixel(x, y) & 15);
  // With a null buffer libpng just reports the size needed; the second call writes, and the string
  // is then cut to the length used.
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&im, nullptr, &size, 0, idx.data(), w, cmap)) return {};
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&im, out.data(), &size, 0, idx.data(), w, cmap)) return {};
  out.resize(size);
  return out;
#else
  return {};
#endif
}

namespace {

bool EndsWithPng(std::string_view n) {
  if (n.size() < 4) return false;
  std::string t(n.substr(n.size() - 4));
  for (char& c : t) c = char(std::tolower(uint8_t(c)));
  return t == ".png";
}

}  // namespace

void GsaveStatement() {
  EnsureActive();
  const std::string name = files::ReadNameArgument(true);
  // NormaliseName and AppendToBuffer work on a shared name buffer, which BufferName reads back
  // below, so the name must be complete before the host name is formed.
  switch (files::NormaliseName(name)) {
    case files::NameKind::kNoName: Raise(Msg::Syntax);
    case files::NameKind::kNoExtension: files::AppendToBuffer(files::kExtPicture); break;
    case files::NameKind::kExplicit: break;
  }
  bool replace = false;
  if (Accept(tok::kComma)) {
    // ORing 0x20 folds the letter to lower case, so "N" is accepted too.
    if (PeekTok() != tok::kQuote || (PeekTok(1) | 0x20) != 'n' || PeekTok(2) != tok::kQuote) Raise(Msg::Syntax);
    Advance(3);
    replace = true;
  }
  const std::string host = files::HostName(files::BufferName());
  const bool png = EndsWithPng(files::BufferName());
  // The image is built before an existing file is removed, so a failed PNG conversion leaves that
  // file in place.
  std::string image = png ? PngImage() : PictureImage();
  if (png && image.empty()) Raise(Msg::DiskError);
  if (replace) {
    // ENOENT is accepted because a file that has vanished since the test needs no removal.
    if (platform::FileExists(host) && std::remove(platform::HostPath(host).c_str()) != 0 && errno != ENOENT)
      Raise(Msg::DiskError);
  } else if (platform::FileExists(host) && !files::AskOverwrite()) {
    output::Write("\x92\x86\x8E\x7E\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81\x42");  // 中止しました。
    throw KxToLoop{true};
  }
  if (platform::WriteWholeFile(host, image) != platform::WriteStatus::kOk) Raise(Msg::DiskError);
}

void GloadStatement() {
  const std::string name = files::ReadNameArgument();
  files::NameKind kind = files::NormaliseName(name);
  if (kind == files::NameKind::kNoName) {
    // Without a name the user picks one through the selector, if one is installed; cancelling
    // leaves the statement without an error message from here.
    if (!files::file_selector) Raise(Msg::FileNotFound);
    const std::string dir(files::BufferName());
    files::Selection sel = files::file_selector(files::SelectMode::kPlain, dir, dir + "*.KXP");
    if (sel.outcome == files::Selection::kCancelled) throw KxToLoop{true};
    if (sel.outcome != files::Selection::kChosen) Raise(Msg::FileNotFound);
    files::SetBufferName(dir + sel.base + ".KXP");
  } else if (kind == files::NameKind::kNoExtension) {
    files::AppendToBuffer(files::kExtPicture);
  }
  output::Write("gload \"");
  output::Write(files::BufferName());
  output::Write("\"");
  output::NewLine();
  const std::string host = files::HostName(files::BufferName());
  if (!platform::FileExists(host)) Raise(Msg::FileNotFound);
  std::string bytes;
  // A picture is at most 256 bytes and 16 planes of 32,000 bytes.
  if (platform::ReadFilePrefix(host, 600000, bytes) != platform::ReadStatus::kOk) Raise(Msg::DiskError);
  LoadPicture(bytes);
  Present(true);
}

}  // namespace kx::gfx
