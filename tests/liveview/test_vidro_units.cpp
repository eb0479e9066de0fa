// Whole NAL units out of the depacketizer's packets (vidro_units.h): every byte reaches the
// decoder once, in order, and never as a part of a NAL unit; a unit ends as early as the packets
// show it whole, and a packetizer that breaks the fill-to-size pattern costs speed, not pictures.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "liveview/vidro/vidro_units.h"

namespace vidro {
namespace {

using Bytes = std::vector<uint8_t>;

// A packet as FFmpeg's depacketizer gives it. 'S' + n: a unit's first packet (start code, NAL
// header, n payload bytes); 'F' + n: a bare fragment of n bytes; 'A': a small aggregate.
Bytes Packet(char kind, size_t n, uint8_t fill) {
    Bytes p;
    if (kind == 'S' || kind == 'A')
        p = {0, 0, 0, 1, 0x65};
    for (size_t i = 0; i < n; ++i)
        p.push_back(uint8_t(fill + 1)); // never 0: no start code inside
    return p;
}

struct Step {
    char kind;
    size_t size;
};

// Feeds the packets one by one; per packet, a letter for every unit that left right after it:
// "e" ended with that packet (an early rule), "u" ended with the packet before (a start code).
// Every unit's bytes are appended to `all`, the end of the stream included.
void FeedAll(const std::vector<Step>& steps, NalUnitCollector& collector,
             std::vector<std::string>* perStep, Bytes* all) {
    auto take = [&](std::string& now) {
        return [&](std::span<const uint8_t> unit, bool early) {
            EXPECT_EQ(NalUnitCollector::StartCodeLength(unit), 4u) << "a unit begins whole";
            all->insert(all->end(), unit.begin(), unit.end());
            now += early ? "e" : "u";
        };
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        std::string now;
        collector.Add(Packet(steps[i].kind, steps[i].size, uint8_t(i)), take(now));
        perStep->push_back(now);
    }
    std::string atEnd;
    collector.Finish(take(atEnd));
}

TEST(NalUnitCollector, EndsEachUnitAsEarlyAsThePacketsShowIt) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // After each packet: the units that left (see FeedAll).
        std::vector<std::string> expected;
        bool stillTrusting;
    };
    const std::vector<Case> cases = {
        {"single packets before any fragment wait for the next start code",
         {{'S', 20}, {'S', 8}, {'S', 300}},
         {"", "u", "u"},
         true},
        {"a fragmented unit ends at its short last fragment",
         {{'S', 1386}, {'F', 1386}, {'F', 1386}, {'F', 560}},
         {"", "", "", "e"},
         true},
        {"two slices of a key frame, then small slices of the next picture",
         {{'S', 1386}, {'F', 1386}, {'F', 1017}, {'S', 1386}, {'F', 560}, {'S', 7}, {'S', 12}},
         {"", "", "e", "", "e", "e", "e"},
         true},
        {"a last fragment as long as the others waits for the next start code",
         {{'S', 1386}, {'F', 1386}, {'F', 1386}, {'S', 10}},
         {"", "", "", "ue"},
         true},
        {"a packet as long as a first fragment may be one: it waits",
         {{'S', 1386}, {'F', 500}, {'S', 1386}, {'S', 40}},
         {"", "e", "", "ue"},
         true},
        {"fragments growing again are no fill-to-size pattern: wait",
         {{'S', 1000}, {'F', 1200}, {'F', 700}, {'S', 9}},
         {"", "", "", "u"},
         true},
        {"evenly split fragments: taken early once, then only start codes end units",
         {{'S', 1001}, {'F', 1000}, {'F', 1000}, {'S', 1001}, {'F', 1000}, {'F', 1000}, {'S', 5}},
         {"", "e", "", "", "", "", "u"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NalUnitCollector collector;
        std::vector<std::string> perStep;
        Bytes all;
        FeedAll(c.steps, collector, &perStep, &all);
        EXPECT_EQ(perStep, c.expected);
        EXPECT_EQ(collector.TrustsShortFragments(), c.stillTrusting);
    }
}

// Whatever the packetizer, the bytes that reach the decoder are the packets' bytes in order, less
// only bare fragments nobody could place; nothing is duplicated or reordered.
TEST(NalUnitCollector, PassesEveryPlaceableByteOnceInOrder) {
    const std::vector<std::vector<Step>> streams = {
        {{'S', 1386}, {'F', 1386}, {'F', 17}, {'S', 3}, {'A', 30}, {'S', 1386}, {'F', 1386}},
        {{'F', 400}, {'F', 400}, {'S', 100}, {'F', 100}, {'F', 50}, {'S', 60}},
    };
    for (size_t s = 0; s < streams.size(); ++s) {
        SCOPED_TRACE(s);
        NalUnitCollector collector;
        std::vector<std::string> perStep;
        Bytes all;
        FeedAll(streams[s], collector, &perStep, &all);
        Bytes expected;
        for (size_t i = 0; i < streams[s].size(); ++i) {
            const Bytes p = Packet(streams[s][i].kind, streams[s][i].size, uint8_t(i));
            // The second stream was joined in the middle of a unit: its first bare fragments go.
            if (s == 1 && i < 2)
                continue;
            expected.insert(expected.end(), p.begin(), p.end());
        }
        EXPECT_EQ(all, expected);
        EXPECT_EQ(collector.Discarded(), s == 1 ? 2u : 0u);
        EXPECT_EQ(collector.CutShort(), 0u);
    }
}

TEST(NalUnitCollector, RecognisesStartCodes) {
    const struct {
        Bytes bytes;
        size_t length;
    } cases[] = {
        {{0, 0, 0, 1, 0x67}, 4}, {{0, 0, 1, 0x67}, 3}, {{0, 0, 0, 0, 1}, 0},
        {{0, 1, 0x67}, 0},       {{0, 0}, 0},          {{}, 0},
        {{0x65, 0, 0, 1}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NalUnitCollector::StartCodeLength(c.bytes), c.length);
}

} // namespace
} // namespace vidro
