// The printer: bytes sent to it are appended to a file (KALRIX_PRINTER, by
// default "kalrix-printer.txt" in the current directory; "-" is standard error).
#pragma once
#include <cstdint>
#include <string_view>

namespace kx::platform {

void PrinterWrite(uint8_t byte);
void PrinterWrite(std::string_view bytes);
void PrinterFlush();

}  // namespace kx::platform
