// A fresh game world on the scripted platform for every test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/scripted/scripted_platform.h"

namespace dd::test {

// Puts every global record of the game back to its start-up value.
void ResetGlobals();

// The cells of one row as raw code page 437 bytes.
std::string RowBytes(int row, int page = 0);
// Characters of a stretch of a row, raw bytes.
std::string TextAt(int row, int col, int length, int page = 0);
uint8_t AttrAt(int row, int col, int page = 0);
// Whether the text appears anywhere on the page.
bool ScreenHas(const std::string& text, int page = 0);

// Gives every cell of the page its own character and attribute, so a cell
// that a window fails to put back, or a stray write, shows.
void PaintDistinct(int page = 0, int salt = 0);

// A file of raw 16-bit samples, as SDL's file-writing audio driver leaves
// it; empty when it cannot be read.
std::vector<int16_t> ReadSamples(const std::string& path);

class GameTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The mouse found and in use, as at the start of an attract pass.
  void EnableMouse();

  ScriptedPlatform sys;
};

}  // namespace dd::test
