// Pictures for the decoder out of the depacketizer's packets (vidro_pictures.h), per codec: a
// picture goes in as soon as the packets show it whole and never before, every byte once and in
// order; a stream that breaks the packetizers' pattern costs speed (and the part that came too
// late, counted), never a picture handed over twice or a part of one that comes out of order.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "liveview/vidro/vidro_pictures.h"

namespace vidro {
namespace {

using Bytes = std::vector<uint8_t>;

// A packet as FFmpeg's depacketizer gives it, with bytes that never hold a start code filling it
// up to `n`: its bytes after the NAL header (H.264, H.265) or all its bytes (MPEG-4) but an end
// code.
//   H.265 (start code, two-byte NAL header):
//     'v' a parameter set (VPS)   'i' a key frame's first slice   'p' a picture's first slice
//     'q' a later slice of a picture                              'f' a bare fragment
//     'a' an aggregate: a parameter set and a first slice behind their start codes
//   H.264 (one-byte NAL header): 's' a slice, 'f' a bare fragment
//   MPEG-4 Part 2 (no NAL units):
//     'c' headers and a picture's start code   'h' headers alone   'o' a picture's start code
//     'f' the rest of a picture                'e' a picture that ends with the end code
Bytes Packet(char kind, size_t n, uint8_t fill, Assembly assembly) {
    Bytes p;
    const auto add = [&](std::initializer_list<uint8_t> bytes) {
        p.insert(p.end(), bytes.begin(), bytes.end());
    };
    if (assembly == Assembly::H265Pictures) {
        switch (kind) {
        case 'v':
            add({0, 0, 0, 1, 0x40, 0x01});
            break;
        case 'i':
            add({0, 0, 0, 1, 0x26, 0x01, 0x80});
            break;
        case 'p':
            add({0, 0, 0, 1, 0x02, 0x01, 0x80});
            break;
        case 'q':
            add({0, 0, 0, 1, 0x02, 0x01, 0x00});
            break;
        case 'a':
            add({0, 0, 0, 1, 0x40, 0x01, 0x0c, 0, 0, 0, 1, 0x02, 0x01, 0x80});
            break;
        default:
            break;
        }
    } else if (assembly == Assembly::H264Units) {
        if (kind == 's')
            add({0, 0, 0, 1, 0x65});
    } else {
        switch (kind) {
        case 'c':
            add({0, 0, 1, 0xB0, 0x01, 0, 0, 1, 0xB6});
            break;
        case 'h':
            add({0, 0, 1, 0xB0, 0x01});
            break;
        case 'o':
        case 'e':
            add({0, 0, 1, 0xB6});
            break;
        default:
            break;
        }
    }
    const size_t header = assembly == Assembly::H265Pictures ? 6
                          : assembly == Assembly::H264Units  ? 5
                                                             : 0;
    const size_t counted = p.size() > header ? p.size() - header : 0;
    for (size_t i = counted; i < n; ++i)
        p.push_back(uint8_t(fill + 1)); // never 0: no start code inside
    if (kind == 'e')
        add({0, 0, 1, 0xB1});
    return p;
}

struct Step {
    char kind;
    size_t size;
    int64_t pts;
    bool leftOut = false; // comes after its picture went in: counted and left out
};

struct Case {
    const char* name;
    Assembly assembly;
    std::vector<Step> steps;
    // After each packet, the time stamps of the runs that went to the decoder; then at the end.
    std::vector<std::string> expected;
    std::string atEnd;
    uint64_t picturesCutShort = 0;
};

// A key frame of three fragments, the last one short: shows the stream's fragment size (1386).
std::vector<Step> KeyFrame(Assembly assembly, int64_t pts) {
    if (assembly == Assembly::Mpeg4Pictures)
        return {{'c', 1386, pts}, {'f', 1386, pts}, {'f', 500, pts}};
    return {{assembly == Assembly::H265Pictures ? 'i' : 's', 1386, pts},
            {'f', 1386, pts},
            {'f', 500, pts}};
}

std::vector<Step> Join(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<Case> Cases() {
    constexpr auto h265 = Assembly::H265Pictures;
    constexpr auto mpeg4 = Assembly::Mpeg4Pictures;
    constexpr auto h264 = Assembly::H264Units;
    return {
        {"H.265: a key frame goes in with its parameter sets at its short last fragment",
         h265,
         Join({{'v', 20, 1}, {'v', 30, 1}}, KeyFrame(h265, 1)),
         {"", "", "", "", "1"},
         ""},
        {"H.265: then a slice shorter than the stream's fragments goes in at once",
         h265,
         Join(KeyFrame(h265, 1), {{'p', 300, 2}, {'p', 12, 3}}),
         {"", "", "1", "2", "3"},
         ""},
        {"H.265: before a fragment showed the size, a one-packet picture waits for the next",
         h265,
         {{'p', 300, 1}, {'p', 300, 2}},
         {"", "1"},
         "2"},
        {"H.265: an aggregate of a parameter set and a short slice goes in at once",
         h265,
         Join(KeyFrame(h265, 1), {{'a', 200, 2}}),
         {"", "", "1", "2"},
         ""},
        {"H.265: parameter sets alone do not end a picture",
         h265,
         Join(KeyFrame(h265, 1), {{'v', 20, 2}, {'v', 20, 2}, {'p', 300, 2}}),
         {"", "", "1", "", "", "2"},
         ""},
        {"H.265: a later slice after its picture went in is left out; then pictures wait",
         h265,
         Join(KeyFrame(h265, 1),
              {{'q', 300, 1, true}, {'p', 300, 2}, {'q', 300, 2}, {'p', 300, 3}}),
         {"", "", "1", "", "", "", "2"},
         "3",
         1},
        {"H.265: a slice of two fragments that fill alike waits for the next picture",
         h265,
         {{'i', 1386, 1}, {'f', 1386, 1}, {'p', 1386, 2}},
         {"", "", "1"},
         "2"},
        {"H.264: each unit goes in as it ends, a picture's later slices too",
         h264,
         Join(KeyFrame(h264, 1), {{'s', 300, 1}, {'s', 300, 2}}),
         {"", "", "1", "1", "2"},
         ""},
        {"MPEG-4: a key frame goes in at its short last packet",
         mpeg4,
         KeyFrame(mpeg4, 1),
         {"", "", "1"},
         ""},
        {"MPEG-4: then a picture in one short packet goes in at once",
         mpeg4,
         Join(KeyFrame(mpeg4, 1), {{'o', 300, 2}, {'o', 20, 3}}),
         {"", "", "1", "2", "3"},
         ""},
        {"MPEG-4: before a picture showed the packet size, a one-packet picture waits",
         mpeg4,
         {{'o', 300, 1}, {'o', 300, 2}},
         {"", "1"},
         "2"},
        {"MPEG-4: headers sent alone are no picture",
         mpeg4,
         Join(KeyFrame(mpeg4, 1), {{'h', 30, 2}, {'o', 300, 2}, {'o', 300, 3}}),
         {"", "", "1", "", "", "2,3"},
         ""},
        {"MPEG-4: a picture ends at the end code", mpeg4, {{'e', 40, 1}}, {"1"}, ""},
        {"MPEG-4: a packet longer than the picture's first waits for the next picture",
         mpeg4,
         {{'c', 1000, 1}, {'f', 1386, 1}, {'f', 200, 1}, {'o', 300, 2}},
         {"", "", "", "1"},
         "2"},
        {"MPEG-4: a packet after its picture went in is left out; then pictures wait",
         mpeg4,
         Join(KeyFrame(mpeg4, 1),
              {{'f', 200, 1, true}, {'f', 100, 1, true}, {'o', 300, 2}, {'o', 300, 3}}),
         {"", "", "1", "", "", "", "2"},
         "3",
         1},
    };
}

TEST(PictureAssembler, HandsEachPictureOverAsSoonAsItIsWholeAndNeverBefore) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.steps.size(), c.expected.size());
        Bytes decodedBytes;
        Bytes placeableBytes;
        std::string now;
        AssemblyCounters counters;
        PictureAssembler assembler(
            c.assembly,
            [&](std::span<uint8_t> bytes, int64_t pts) {
                decodedBytes.insert(decodedBytes.end(), bytes.begin(), bytes.end());
                now += (now.empty() ? "" : ",") + std::to_string(pts);
                return 0;
            },
            counters);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            const Bytes packet = Packet(s.kind, s.size, uint8_t(i), c.assembly);
            if (!s.leftOut)
                placeableBytes.insert(placeableBytes.end(), packet.begin(), packet.end());
            now.clear();
            EXPECT_EQ(assembler.Add(packet, s.pts), 0);
            EXPECT_EQ(now, c.expected[i]) << "after packet " << i;
        }
        now.clear();
        assembler.Finish();
        EXPECT_EQ(now, c.atEnd) << "at the end";
        EXPECT_EQ(decodedBytes, placeableBytes) << "every placeable byte once, in order";
        EXPECT_EQ(counters.picturesCutShort.load(), c.picturesCutShort);
        EXPECT_EQ(counters.fragmentsCutShort.load(), 0u);
    }
}

TEST(PictureAssembler, StopsAtTheDecodersFirstError) {
    for (const Assembly assembly :
         {Assembly::H264Units, Assembly::H265Pictures, Assembly::Mpeg4Pictures}) {
        SCOPED_TRACE(int(assembly));
        int calls = 0;
        AssemblyCounters counters;
        PictureAssembler assembler(
            assembly,
            [&](std::span<uint8_t>, int64_t) {
                ++calls;
                return -5;
            },
            counters);
        int result = 0;
        int64_t pts = 1;
        for (int picture = 0; picture < 3; ++picture, ++pts) {
            for (const Step& s : KeyFrame(assembly, pts))
                result = assembler.Add(Packet(s.kind, s.size, 7, assembly), s.pts);
        }
        assembler.Finish();
        EXPECT_EQ(result, -5);
        EXPECT_EQ(calls, 1);
    }
}

TEST(PictureAssembler, FindsSlicesAndFirstSlicesInH265Units) {
    using Units = PictureAssembler<int (*)(std::span<uint8_t>, int64_t)>;
    struct Row {
        const char* name;
        char kind;
        bool anySlice;
        bool firstSlice;
    };
    const Row rows[] = {
        {"a parameter set", 'v', false, false},
        {"a key frame's first slice", 'i', true, true},
        {"a later slice", 'q', true, false},
        {"a parameter set, then a first slice", 'a', true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Bytes unit = Packet(r.kind, 10, 3, Assembly::H265Pictures);
        const auto seen = Units::LookAtH265(unit);
        EXPECT_EQ(seen.anySlice, r.anySlice);
        EXPECT_EQ(seen.firstSlice, r.firstSlice);
    }
}

} // namespace
} // namespace vidro
