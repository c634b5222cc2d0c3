// Data files under the numbers 1..10 (binary "QS" files of ValueImages, or
// text files) and the file arrays file1..file3 ("DR" files of fixed slots).
#pragma once
#include <cstdint>
#include <string>

namespace kx::files {

// Closes every data file and file array (also entry 0); never fails.
void CloseAllDataFiles();
// True while any data file or file array is open.
bool AnyDataFileOpen();

// Installs print #, input #, restore # and the closing of all files.
void RegisterDataFiles();

// Handlers: open, close, eof(, and the file array elements file1( .. file3(
// read and assigned.
void Open();
void Close();
void Eof();
void File1Value();
void File2Value();
void File3Value();
void File1Assign();
void File2Assign();
void File3Assign();

// Memory images: the descriptor of data entry n (0..10) or file array k, -1
// when closed; and opening again, from the file's host path, what a restored
// table says is open (an entry that cannot be opened is cleared, false).
int DataDescriptor(int n);
int ArrayDescriptor(int k);
bool ReopenData(int n, const std::string& path);
bool ReopenArray(int k, const std::string& path);

// The binary data file header for `point`.
std::string DataHeader(uint16_t point);

}  // namespace kx::files
