// The page's pixel copies, as a tiny WebAssembly module of its own: a cell is
// two dozen rows of a dozen pixels, and script stores them one word at a
// time, several times slower than these two-word moves. The painter keeps
// the picture and its glyph tiles in the module's memory; addresses are byte
// offsets there, pixels 32-bit words.
#include <cstdint>
#include <cstring>

namespace {

// One row of w pixels, two at a time.
void MoveRow(uint32_t* dst, const uint32_t* src, int w) {
  int i = 0;
  for (; i + 2 <= w; i += 2) {
    uint64_t two;
    std::memcpy(&two, src + i, sizeof two);
    std::memcpy(dst + i, &two, sizeof two);
  }
  if (i < w) dst[i] = src[i];
}

// One row of w pixels in the colour that two holds twice.
void FillRow(uint32_t* dst, uint64_t two, int w) {
  int i = 0;
  for (; i + 2 <= w; i += 2) std::memcpy(dst + i, &two, sizeof two);
  if (i < w) dst[i] = static_cast<uint32_t>(two);
}

}  // namespace

// A tile of w x h pixels, kept row after row, into the picture.
extern "C" __attribute__((export_name("copyRows"))) void copyRows(uint32_t* dst, const uint32_t* src, int w, int h,
                                                                  int stride) {
  for (int r = 0; r < h; r++, dst += stride, src += w) MoveRow(dst, src, w);
}

// A rectangle of w x h pixels in one colour.
extern "C" __attribute__((export_name("fillRows"))) void fillRows(uint32_t* dst, uint32_t colour, int w, int h,
                                                                  int stride) {
  const uint64_t two = (static_cast<uint64_t>(colour) << 32) | colour;
  for (int r = 0; r < h; r++, dst += stride) FillRow(dst, two, w);
}
