// The frame number camsim paints into its pictures (tools/camsim/frame_counter.h): painted into an
// I420 picture, converted to BGRA as a viewer converts it and scaled as the viewer scales it, it
// reads back as the number painted; a picture without the row, or with a block that is neither
// black nor white, reads as nothing; and nothing outside the row changes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "tools/camsim/frame_counter.h"

namespace seekmark::camsim {
namespace {

// An I420 picture with a busy background, so that the row is read from the blocks alone.
struct I420 {
    int width;
    int height;
    std::vector<std::uint8_t> y, u, v;

    I420(int w, int h)
        : width(w), height(h), y(std::size_t(w) * h), u(std::size_t((w + 1) / 2) * ((h + 1) / 2)),
          v(u.size()) {
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col)
                y[std::size_t(row) * w + col] = std::uint8_t(16 + (col * 7 + row * 3) % 220);
        for (std::size_t i = 0; i < u.size(); ++i) {
            u[i] = std::uint8_t(64 + i % 128);
            v[i] = std::uint8_t(192 - i % 128);
        }
    }
    int ChromaStride() const { return (width + 1) / 2; }
    void Paint(std::uint64_t number) {
        PaintFrameCounter(number, width, height, y.data(), width, u.data(), ChromaStride(),
                          v.data(), ChromaStride());
    }
};

std::uint8_t Clamp(double value) {
    return std::uint8_t(std::clamp(value + 0.5, 0.0, 255.0));
}

// BT.601, limited range, as the viewer's converter takes the cameras' pictures; then scaled to
// `to_width` x `to_height` by averaging the source pixels each target pixel covers.
std::vector<std::uint8_t> ToBgra(const I420& picture, int to_width, int to_height) {
    const int w = picture.width;
    const int h = picture.height;
    std::vector<std::uint8_t> full(std::size_t(w) * h * 4);
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            const double luma = 1.164 * (picture.y[std::size_t(row) * w + col] - 16);
            const std::size_t c = std::size_t(row / 2) * picture.ChromaStride() + col / 2;
            const double cb = picture.u[c] - 128.0;
            const double cr = picture.v[c] - 128.0;
            std::uint8_t* p = &full[(std::size_t(row) * w + col) * 4];
            p[0] = Clamp(luma + 2.018 * cb);
            p[1] = Clamp(luma - 0.813 * cr - 0.391 * cb);
            p[2] = Clamp(luma + 1.596 * cr);
            p[3] = 255;
        }
    }
    std::vector<std::uint8_t> scaled(std::size_t(to_width) * to_height * 4);
    for (int row = 0; row < to_height; ++row) {
        const int r0 = row * h / to_height;
        const int r1 = std::max(r0 + 1, (row + 1) * h / to_height);
        for (int col = 0; col < to_width; ++col) {
            const int c0 = col * w / to_width;
            const int c1 = std::max(c0 + 1, (col + 1) * w / to_width);
            for (int channel = 0; channel < 4; ++channel) {
                unsigned sum = 0;
                for (int r = r0; r < r1; ++r)
                    for (int c = c0; c < c1; ++c)
                        sum += full[(std::size_t(r) * w + c) * 4 + channel];
                scaled[(std::size_t(row) * to_width + col) * 4 + channel] =
                    std::uint8_t(sum / unsigned((r1 - r0) * (c1 - c0)));
            }
        }
    }
    return scaled;
}

TEST(FrameCounter, ReadsBackWhatWasPaintedAtTheSizesAViewerShows) {
    struct Case {
        const char* name;
        int width, height;      // the stream's picture
        int shown_w, shown_h;   // as the viewer delivers it
        std::uint64_t number;   // painted
        std::uint16_t expected; // read
    };
    const Case cases[] = {
        {"VGA as sent", 640, 480, 640, 480, 0, 0},
        {"VGA in the viewer's box", 640, 480, 368, 276, 0xA5C3, 0xA5C3},
        {"QVGA, one", 320, 240, 320, 240, 1, 1},
        {"720p in the viewer's box, all ones", 1280, 720, 392, 220, 0xFFFF, 0xFFFF},
        {"QCIF, blocks of uneven width", 176, 144, 176, 144, 25, 25},
        {"number past 16 bits wraps", 800, 600, 368, 276, 65536 + 7, 7},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        I420 picture(k.width, k.height);
        const I420 background = picture;
        picture.Paint(k.number);

        // Only the row's rectangle changed in luma.
        const int y0 = k.width / kFrameCounterUnits;
        const int y1 = 2 * k.width / kFrameCounterUnits;
        const int x0 = k.width / kFrameCounterUnits;
        const int x1 = (1 + kFrameCounterBlocks) * k.width / kFrameCounterUnits;
        int outside = 0;
        for (int row = 0; row < k.height; ++row)
            for (int col = 0; col < k.width; ++col)
                if ((row < y0 || row >= y1 || col < x0 || col >= x1) &&
                    picture.y[std::size_t(row) * k.width + col] !=
                        background.y[std::size_t(row) * k.width + col])
                    ++outside;
        EXPECT_EQ(outside, 0);

        const auto bgra = ToBgra(picture, k.shown_w, k.shown_h);
        EXPECT_EQ(ReadFrameCounter(bgra.data(), k.shown_w, k.shown_h, k.shown_w * 4), k.expected);
    }
}

TEST(FrameCounter, ReadsNothingFromAPictureWithoutAClearRow) {
    struct Case {
        const char* name;
        bool paint;
        int grey_block; // -1: none; else this block is overwritten with mid grey after painting
    };
    const Case cases[] = {
        {"no row", false, -1},
        {"a bit block grey", true, 7},
        {"start block grey", true, 0},
        {"end block grey", true, kFrameCounterBlocks - 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        I420 picture(640, 480);
        if (k.paint)
            picture.Paint(0x1234);
        if (k.grey_block >= 0)
            for (int row = 32; row < 64; ++row)
                std::fill_n(
                    &picture.y[std::size_t(row) * 640 + std::size_t(32 * (1 + k.grey_block))], 32,
                    std::uint8_t(126));
        const auto bgra = ToBgra(picture, 368, 276);
        EXPECT_EQ(ReadFrameCounter(bgra.data(), 368, 276, 368 * 4), std::nullopt);
    }
    EXPECT_EQ(ReadFrameCounter(nullptr, 368, 276, 368 * 4), std::nullopt);
}

} // namespace
} // namespace seekmark::camsim
