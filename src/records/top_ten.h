// src/records, above ui: the Top Ten and its file, and the session statistics.

// The ten best game totals, and their file.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace dd {

struct TopTenEntry {
  int16_t score = 0;
  std::string name;  // at most 10 characters
  std::string date;  // " 7/03/2024": month/day/year, at most 10 characters
};

using TopTenTable = std::array<TopTenEntry, 11>;  // rows 1..10

constexpr size_t kTopTenRecordBytes = 24;
constexpr size_t kTopTenFileBytes = 10 * kTopTenRecordBytes;

extern TopTenTable topTen;
extern bool topTenChanged;

// The file's name: the one DICEDARE_SCORES gives, for players who keep one
// table wherever they start the game; otherwise the held stem and ".SCR" in
// the working directory.
std::string TopTenFileName();
std::vector<uint8_t> EncodeTopTen(const TopTenTable& table);
// Whole records only; a length above 10 counts as 10; bytes past 240 ignored.
void DecodeTopTen(std::span<const uint8_t> bytes, TopTenTable& table);
std::string TopTenDate(uint16_t year, uint16_t month, uint16_t day);

void ClearTopTen();
void LoadTopTen();
void SaveTopTen();
void DrawTopTen();
void ShowTopTen(uint8_t highlight);
void EnterTopTen(uint8_t player);

}  // namespace dd
