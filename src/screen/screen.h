// The virtual text screen and its character writer: 80 x 25 unless a terminal
// of another size gives its geometry at start. In stream mode every byte that
// reaches the screen is also reflected on standard output by the rules of the
// batch contract (see platform/console.h).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kx::screen {

// The default geometry (always that of stream mode).
inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
// Geometry a terminal may give: at least the default, at most one byte of
// columns and the rows a ScreenShadow below the top of memory can spare.
inline constexpr int kMaxColumns = 255;
inline constexpr int kMaxRows = 100;

// The current geometry. SetGeometry is for start-up, before anything is shown:
// it places the ScreenShadow (a larger one lowers the top of the VariableArea)
// and resets the window (last row for the labels).
int Columns();
int Rows();
void SetGeometry(int columns, int rows);
// The paragraph the ScreenShadow begins at, which is the top of the VariableArea.
uint16_t ShadowParagraph();

void PutByte(uint8_t c);            // CR, LF, BS, FF (clear) and printable bytes
void PutByteQuiet(uint8_t c);       // the same without telling the console (see Changed)
void Write(std::string_view sjis);  // PutByte for each byte
void NewLine();                     // CR LF
void NewLineIfNeeded();             // CR LF unless the cursor is in column 0
int X();
int Y();
void Locate(int x, int y);          // moving forward on the same row writes blanks in stream mode
void Clear();                       // clears the text window, cursor home
// The first half of a double-byte character written without its second (0
// when none); a caller that draws over the screen and puts it back keeps it.
uint8_t PendingLead();
void RestorePendingLead(uint8_t lead);
uint8_t CharAt(int x, int y);
// A line was read from the keyboard or standard input: the typed text takes
// its cells from the cursor and the cursor goes to the start of the next row,
// as Enter does (a line end in the stream unless the cursor was in column 0).
void LineEntered(std::string_view typed = {});
// The logical line whose rows include row y (a row continues on the next when
// its last cell is not empty), as bytes: fillers skipped, empty cells blank,
// trailing blanks dropped. *first_row receives its first row.
std::string LogicalLine(int y, int* first_row);

// Cell access for the screen editor (console/editor.cpp). The ScreenShadow holds
// Rows() rows of Columns() words, character low, attribute high.
const uint8_t* Shadow();
uint8_t* CellWord(int x, int y);
void SetChar(int x, int y, uint8_t ch);  // with the current attribute
// First and last row written since the console last took them (a console
// that copies the screen resets them; see platform::TerminalView).
int* DirtyRows();
void ScrollUp();                         // the window, one row
// True when the cell is the second half of a double-byte character; rows are
// scanned from column 0, as a double-byte character never spans two rows.
bool IsTrailHalf(int x, int y);
bool IsLeadHalf(int x, int y);
// The cells or the cursor changed: the console may redraw.
void Changed();
// Every row changed (a restored memory image): a full-screen console draws
// them all again; the stream writes nothing, as the rows were shown before.
void Repaint();

// The editing control codes the character writer does not handle itself
// (the line editor's, set by the shell).
inline void (*control_code)(uint8_t code) = nullptr;

}  // namespace kx::screen
