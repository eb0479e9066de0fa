#pragma once
// A frame number painted into the picture, so that a viewer can read back from the decoded pixels
// which picture it shows: a row of 18 square blocks near the top, one block wide each, where a
// block is a twentieth of the picture's width (32 pixels at 640):
//
//   block 0        white: the row's start
//   blocks 1..16   the frame number modulo 65536, most significant bit first; white is 1
//   block 17       black: the row's end
//
// Block b covers columns [(1 + b) W / 20, (2 + b) W / 20) and rows [W / 20, 2 W / 20) of a W-pixel
// wide picture, so the row keeps its place relative to the picture whatever size a viewer scales
// it to (with its shape kept). Luma 16 for black and 235 for white, chroma neutral, and blocks as
// large as that: they survive the encoder at the streams' bitrate with room to spare. The reader
// looks at the middle half of each block only, clear of the edges that coding and scaling blur.
//
// Pure logic, shared by camsim (which paints into raw I420 pictures before they are encoded) and
// the tests (which read the BGRA pictures the viewer delivers).

#include <cstddef>
#include <cstdint>
#include <optional>

namespace seekmark::camsim {

inline constexpr int kFrameCounterBits = 16;
inline constexpr int kFrameCounterBlocks = kFrameCounterBits + 2; // with the start and end blocks
inline constexpr int kFrameCounterUnits = 20;                     // block widths per picture width
inline constexpr std::uint8_t kCounterBlackLuma = 16;
inline constexpr std::uint8_t kCounterWhiteLuma = 235;

// Whether a picture of this size has room for the row (in rows as in columns).
inline bool FrameCounterFits(int width, int height) {
    return width >= 2 * kFrameCounterUnits && 2 * width / kFrameCounterUnits <= height;
}

// Paints `number` (modulo 65536) into an I420 picture: a luma plane of width x height and two
// chroma planes of half the size, rounded up. Does nothing when the row does not fit.
inline void PaintFrameCounter(std::uint64_t number, int width, int height, std::uint8_t* luma,
                              int luma_stride, std::uint8_t* cb, int cb_stride, std::uint8_t* cr,
                              int cr_stride) {
    if (!FrameCounterFits(width, height))
        return;
    const int y0 = width / kFrameCounterUnits;
    const int y1 = 2 * width / kFrameCounterUnits;
    for (int block = 0; block < kFrameCounterBlocks; ++block) {
        bool white = block == 0;
        if (block >= 1 && block <= kFrameCounterBits)
            white = ((number >> (kFrameCounterBits - block)) & 1u) != 0;
        const int x0 = (1 + block) * width / kFrameCounterUnits;
        const int x1 = (2 + block) * width / kFrameCounterUnits;
        const std::uint8_t value = white ? kCounterWhiteLuma : kCounterBlackLuma;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                luma[static_cast<std::ptrdiff_t>(y) * luma_stride + x] = value;
        for (int y = y0 / 2; y < (y1 + 1) / 2; ++y) {
            for (int x = x0 / 2; x < (x1 + 1) / 2; ++x) {
                cb[static_cast<std::ptrdiff_t>(y) * cb_stride + x] = 128;
                cr[static_cast<std::ptrdiff_t>(y) * cr_stride + x] = 128;
            }
        }
    }
}

// The frame number (modulo 65536) a 32-bit BGRA picture carries, however it was scaled with its
// shape kept; null when the row is not there or a block is neither clearly black nor clearly white
// (a picture without the row, or a damaged one).
inline std::optional<std::uint16_t> ReadFrameCounter(const std::uint8_t* bgra, int width,
                                                     int height, int stride) {
    if (bgra == nullptr || !FrameCounterFits(width, height))
        return std::nullopt;
    const double unit = static_cast<double>(width) / kFrameCounterUnits;
    const int reach =
        unit >= 4 ? static_cast<int>(unit / 4) : 0; // half the block, around its middle
    const int cy = static_cast<int>(1.5 * unit);
    unsigned number = 0;
    for (int block = 0; block < kFrameCounterBlocks; ++block) {
        const int cx = static_cast<int>((1.5 + block) * unit);
        unsigned sum = 0;
        unsigned count = 0;
        for (int y = cy - reach; y <= cy + reach; ++y) {
            for (int x = cx - reach; x <= cx + reach; ++x) {
                if (x < 0 || y < 0 || x >= width || y >= height)
                    continue;
                const std::uint8_t* pixel = bgra + static_cast<std::ptrdiff_t>(y) * stride + 4 * x;
                sum += pixel[0] + pixel[1] + pixel[2];
                count += 3;
            }
        }
        const unsigned level = count == 0 ? 128 : sum / count;
        const bool white = level >= 176;
        if (!white && level > 80)
            return std::nullopt;
        if ((block == 0 && !white) || (block == kFrameCounterBlocks - 1 && white))
            return std::nullopt;
        if (block >= 1 && block <= kFrameCounterBits)
            number = (number << 1) | (white ? 1u : 0u);
    }
    return static_cast<std::uint16_t>(number);
}

} // namespace seekmark::camsim
