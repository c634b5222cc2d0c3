// State owned by the file commands (part of the plain image kx::Interp).
#pragma once
#include <cstdint>

namespace kx {

// Room of the FileNameBuffer: a name string is at most 31 bytes, the longest
// result (a directory part, an eight-digit name, ".KXD") stays well inside.
inline constexpr int kFileNameBufferBytes = 64;

inline constexpr int kDataFiles = 10;  // numbers 1..10
inline constexpr int kFileArrays = 3;  // file1..file3

// One entry of the file table (the host descriptor sits beside the image).
struct DataFileEntry {
  uint8_t mode = 0;        // 0 free, 1 input, 2 output
  uint16_t point = 0;      // `point` of a binary file's header; 0 marks a text file
  uint32_t position = 0;   // read position of an input file
  uint16_t lookahead = 0;  // header of the next value; 0xFFFF at the end
  char name[32] = {};
};

struct FileArrayEntry {
  bool open = false;
  uint32_t last = 0;       // index of the last element
  uint16_t size = 0;       // element size in bytes
  uint16_t point = 0;
  uint32_t bound = 0;      // bound of the last dimension
  char name[32] = {};
};

struct FilesState {
  // FileNameBuffer: the normalised DOS name (Shift-JIS), NUL-terminated.
  char name[kFileNameBufferBytes] = {};
  // The flag byte beside it: `save` writes the text form; the data-file
  // commands use it for a text data file.
  bool text_form = false;
  DataFileEntry data[kDataFiles + 1];  // [0] is the program-file transfer entry
  FileArrayEntry arrays[kFileArrays];
};

}  // namespace kx
