/*
 * Paints one fixed picture, then polls for input and echoes it. Waiting keys come first, then
 * changes of the mouse, and the loop idles only when neither brought news. The echo functions each
 * clear and rewrite a single row to the right of the attribute chart, so the rest of the picture
 * stays as drawn and any damage after the console trip shows. The loop has no exit of its own: Esc
 * and F10 end the program from inside it.
 */
#include "screens/showcase.h"

#include <string>

#include "game/session.h"
#include "platform/mouse.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "ui/attributes.h"
#include "ui/keys.h"
#include "ui/windows.h"

namespace dd {

namespace {

constexpr int kBoxRow = 2;
constexpr int kBoxHeight = 5;
constexpr int kBoxWidth = 9;
constexpr int kChartRow = 9;   // attribute rows 0x0_ .. 0xF_ below the header
constexpr int kChartCol = 4;
constexpr int kGlyphRow = 9;   // 8 rows of 32 glyphs
constexpr int kGlyphCol = 45;
constexpr int kBlinkRow = 18;
constexpr int kKeyRow = 20;
constexpr int kMouseRow = 21;
constexpr int kConsoleRow = 23;
// Keys that arrive as a zero byte and a second byte are numbered 128 plus the second, as
// RunShowcase builds them; F9 sends 0 and 67 and becomes 195.
constexpr KeyCode kF9 = 128 + 67;
constexpr KeyCode kF10 = 128 + 68;
constexpr int kInfoCol = 39;

// The mask keeps the low four bits, so any int gives a valid index and Hex2 need not trim its
// argument.
char HexDigit(int n) { return "0123456789ABCDEF"[n & 15]; }

// High digit first: 224 gives 14 and 0, so "E0".
std::string Hex2(int n) { return {HexDigit(n >> 4), HexDigit(n)}; }

void DrawFrameStyles() {
  for (int style = 1; style <= 7; ++style) {
    // A step of 11 for boxes 9 wide leaves two columns between them for the shadows. Style 1
    // starts at column 2 and style 7 at 68, ending at 76.
    const int col = 2 + (style - 1) * 11;
    const uint8_t attr = MakeAttr(static_cast<uint8_t>(style), 15);
    // Box 1 shows the attribute shadow, box 2 the solid half-block one.
    const uint16_t shade = style == 1 ? palette.shadowAttr : kNoAttr;
    DrawBox(kBoxRow, static_cast<uint8_t>(col), kBoxHeight, kBoxWidth, static_cast<uint8_t>(style), attr, attr,
            shade, MakeAttr(static_cast<uint8_t>(style), 14), std::to_string(style));
    if (style == 2) DrawSolidShadow(kBoxRow, static_cast<uint8_t>(col), kBoxHeight, kBoxWidth, 8, 0);
    WriteCentered(kBoxRow + 2, col, col + kBoxWidth - 1, attr, "Style");
  }
}

void DrawAttributeChart() {
  const uint8_t label = MakeAttr(0, 7);
  for (int fg = 0; fg < 16; ++fg) {
    // Cells are two columns wide; the extra 1 puts the digit above the cell's second character,
    // the one that names the low half.
    WriteAt(kChartRow - 1, kChartCol + fg * 2 + 1, label, std::string(1, HexDigit(fg)));
  }
  for (int hi = 0; hi < 16; ++hi) {
    WriteAt(kChartRow + hi, 2, label, std::string(1, HexDigit(hi)));
    for (int lo = 0; lo < 16; ++lo) {
      // The cell is written in the very attribute it names. For hi 1 and lo 14 that is 30, shown
      // as "1E" on row 10 from column 32.
      const int attr = hi * 16 + lo;
      WriteAt(kChartRow + hi, kChartCol + lo * 2, static_cast<uint16_t>(attr), Hex2(attr));
    }
  }
}

void DrawGlyphs() {
  const uint8_t label = MakeAttr(0, 7);
  WriteAt(kGlyphRow - 1, kInfoCol, label, "Glyphs 00-FF");
  for (int row = 0; row < 8; ++row) {
    WriteAt(kGlyphRow + row, kInfoCol + 1, label, Hex2(row * 32) + ":");
    std::string glyphs;
    // Built byte by byte because the first row begins with 0, which would end a C string; the
    // string's own length carries all 32 glyphs.
    for (int i = 0; i < 32; ++i) glyphs.push_back(static_cast<char>(row * 32 + i));
    WriteAt(kGlyphRow + row, kGlyphCol, MakeAttr(0, 15), glyphs);
  }
}

// The second byte is shown only after a zero first one, so F9 reads "Last key: 195 (bytes 0 67)".
void ShowKey(KeyCode code, uint8_t first, uint8_t second) {
  std::string text = "Last key: " + std::to_string(code) + " (bytes " + std::to_string(first);
  if (first == 0) text += " " + std::to_string(second);
  text += ")";
  // Clears from column 39 through 80, 42 cells, so that a shorter text leaves no remains of a
  // longer one.
  FillArea(kKeyRow, kInfoCol, 1, 80 - kInfoCol + 1, MakeAttr(0, 7), ' ');
  WriteAt(kKeyRow, kInfoCol, MakeAttr(0, 15), text);
}

void ShowMouse(int16_t buttons, int16_t col, int16_t row) {
  const std::string text = "Mouse: row " + std::to_string(row) + ", column " + std::to_string(col) +
                           ", buttons " + std::to_string(buttons);
  FillArea(kMouseRow, kInfoCol, 1, 80 - kInfoCol + 1, MakeAttr(0, 7), ' ');
  WriteAt(kMouseRow, kInfoCol, MakeAttr(0, 15), text);
}

// The line console and back: the picture must return as it was.
void TryConsole() {
  // The result is written only after ConsoleEnd, when the picture is back to receive it.
  Sys().ConsoleBegin();
  Sys().ConsoleSetColours(7, 0);
  Sys().ConsoleClear();
  Sys().ConsoleWrite("Line console: type a line and press Enter.");
  Sys().ConsoleWriteLn();
  Sys().ConsoleWrite("> ");
  const std::string line = Sys().ConsoleReadLine(40);
  Sys().ConsoleEnd();
  FillArea(kConsoleRow, kInfoCol, 1, 80 - kInfoCol + 1, MakeAttr(0, 7), ' ');
  WriteAt(kConsoleRow, kInfoCol, MakeAttr(0, 15), "Console: " + line);
}

// Ends as the farewell screen does: the top of the picture stays on the
// normal screen, a message follows on standard error.
[[noreturn]] void LeaveKeepingTitle() {
  Sys().KeepScreenAtExit(1);
  Sys().ReportError("dicedare: the showcase was left with F10");
  StopProgram(0);
}

void DrawShowcase() {
  FillArea(1, 1, 25, 80, MakeAttr(0, 7), ' ');
  FillArea(1, 1, 1, 80, palette.tableAttr, ' ');
  WriteCentered(1, 1, 80, palette.tableAttr, "Dicedare screen showcase");
  DrawFrameStyles();
  DrawAttributeChart();
  DrawGlyphs();
  WriteAt(kBlinkRow, kInfoCol, MakeAttr(0, 7), "Blink: ");
  // WriteNext goes on where the previous write stopped, so these calls must directly follow their
  // WriteAt. The 16 added to colour 14 asks for blinking.
  WriteNext(MakeAttr(0, 16 + 14), "Blinking");
  WriteAt(kKeyRow, kInfoCol, MakeAttr(0, 15), "Last key: none");
  WriteAt(kMouseRow, kInfoCol, MakeAttr(0, 15), mouse.mousePresent ? "Mouse: no click yet" : "Mouse: none");
  FillArea(25, 1, 1, 80, palette.barLabelAttr, ' ');
  WriteAt(25, 2, palette.barKeyAttr, "Esc");
  WriteNext(palette.barLabelAttr, "-Leave  ");
  WriteNext(palette.barKeyAttr, "F9");
  WriteNext(palette.barLabelAttr, "-Console  ");
  WriteNext(palette.barKeyAttr, "F10");
  WriteNext(palette.barLabelAttr, "-Leave keeping row 1  Other keys: shown");
  SetCursorVisible(false);
}

}  // namespace

void RunShowcase() {
  settings.monochrome = screen.displayCode == 1;
  InitPalette();
  mouse.mousePresent = MouseDetect();
  if (mouse.mousePresent) {
    SetMouseLimits(1, 1, 80, 25);
    SetMousePos(1, 1);
  }
  // Comes after the palette and the mouse check because the drawing reads both.
  DrawShowcase();

  // The mouse state last echoed; a poll that matches it repaints nothing.
  int16_t buttons = 0, col = 0, row = 0;
  for (;;) {
    if (KeyWaiting()) {
      const uint8_t first = ReadKeyByte();
      // Read only after a zero byte, since otherwise it would take the first byte of the next key.
      const uint8_t second = first == 0 ? ReadKeyByte() : 0;
      const KeyCode code = first == 0 ? static_cast<KeyCode>(128 + second) : first;
      ShowKey(code, first, second);
      if (code == kEsc) StopProgram(0);
      if (code == kF9) TryConsole();
      if (code == kF10) LeaveKeepingTitle();
      // Goes straight back for further keys, so all that are waiting are handled before the mouse
      // is polled.
      continue;
    }
    if (mouse.mousePresent) {
      MouseStatus(mouse.buttons, mouse.mouseCol, mouse.mouseRow);
      if (mouse.buttons != buttons || mouse.mouseCol != col || mouse.mouseRow != row) {
        buttons = mouse.buttons;
        col = mouse.mouseCol;
        row = mouse.mouseRow;
        ShowMouse(buttons, col, row);
        continue;
      }
    }
    Sys().IdleWait();
  }
}

}  // namespace dd
