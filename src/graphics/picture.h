// Picture files: the block and plane format of `gsave`/`gload` (".KXP") and
// PNG output of the screen.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx::gfx {

// One plane image (rows of bpr bytes) as stored: differenced and zero-run
// coded, or the image itself when that is not shorter.
std::string EncodePlane(std::vector<uint8_t> img, int bpr);
// The inverse for a plane of `raw` bytes; false when the data are damaged.
bool DecodePlane(std::string_view stored, size_t raw, int bpr, std::vector<uint8_t>& out);

// The whole picture file of the current screen.
std::string PictureImage();
// Checks the whole file, then enters its mode and draws it. Raises
// BadParameter for a height no mode has and DiskError for damaged data,
// before any pixel changes.
void LoadPicture(std::string_view file);
// The screen as a PNG (palette image of the usable rows); empty without libpng.
std::string PngImage();

void GsaveStatement();
void GloadStatement();

}  // namespace kx::gfx
