#pragma once
// Whole pictures (or, for H.264, whole NAL units) for the decoder, out of FFmpeg's RTP
// depacketizer's packets, as early as the packets show them whole.
//
// FFmpeg's parsers end a picture only when the first bytes of the next one arrive, so a picture
// decoded through them comes out one frame interval after its last byte. The engine reads without
// the parsers and feeds the decoder from here instead, per codec:
//
//   H.264   whole NAL units (vidro_units.h), gathered per picture and handed over whenever a unit
//           ends with the packet just read; the decoder's chunks mode finishes a picture at its
//           last macroblock, so a part of a picture may go in on its own.
//   H.265   FFmpeg's decoder has no such mode: it takes a picture's slices in one packet, or
//           refuses the later ones ("first slice missing"). So whole NAL units (two-byte headers)
//           are gathered per picture, and the picture goes in when a slice ends with the packet
//           just read: one slice per picture, as cameras encode, until the stream shows more.
//           A further slice of a picture already handed over is counted and left out, and from
//           then on a picture goes in only when the next one begins.
//   MPEG-4  Part 2 has no NAL units: the packets are the picture's bytes in order, with a start
//           code in front of every picture and its headers. A picture is whole at its end code
//           (the stream's end), or, as the packetizer sets the RTP marker (which FFmpeg drops),
//           at the first packet shorter than the ones before it (packetizers fill every packet
//           but a picture's last to the path's MTU), or at once when its only packet is shorter
//           than the stream's packets; headers without a picture's start code are no picture
//           yet. A packet that comes after its picture was handed over is
//           counted and left out, and the early rules are switched off for the rest of the stream.
//
// Whatever the codec, a packet with a new time stamp begins a new picture, so the one gathered
// before it is whole: the certain end, one packet late.
//
// `decode(std::span<uint8_t> bytes, int64_t pts)` takes one gathered run and returns the
// decoder's result; once it is negative nothing more is decoded and Add keeps returning it.
//
// Pure logic: no FFmpeg, no I/O.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "liveview/vidro/vidro_units.h"

namespace vidro {

enum class Assembly { H264Units, H265Pictures, Mpeg4Pictures };

// The counters the assembler keeps for the engine's readers.
struct AssemblyCounters {
    // Fragments that came after their NAL unit had been decoded (vidro_units.h).
    std::atomic<uint64_t> fragmentsCutShort{0};
    // H.265 slices and MPEG-4 packets that came after their picture had been decoded.
    std::atomic<uint64_t> picturesCutShort{0};
};

// FFmpeg's "no time stamp".
inline constexpr int64_t kNoTimeStamp = std::numeric_limits<int64_t>::min();

template <typename Decode> class PictureAssembler {
public:
    PictureAssembler(Assembly assembly, Decode decode, AssemblyCounters& counters)
        : assembly_(assembly), decode_(std::move(decode)), counters_(counters),
          units_(assembly == Assembly::H265Pictures ? 2 : 1) {}

    // Takes one packet of the video stream as the depacketizer gave it, with its time stamp.
    int Add(std::span<const uint8_t> packet, int64_t pts) {
        if (assembly_ == Assembly::Mpeg4Pictures) {
            AddMpeg4(packet, pts);
            return result_;
        }
        previousPts_ = currentPts_;
        currentPts_ = pts;
        const uint64_t cutBefore = units_.CutShort();
        units_.Add(packet,
                   [this](std::span<const uint8_t> bytes, bool early) { Take(bytes, early); });
        if (units_.CutShort() != cutBefore)
            counters_.fragmentsCutShort.fetch_add(1, std::memory_order_relaxed);
        // A new picture has begun: the units gathered before it are complete.
        if (gatheredPts_ != currentPts_)
            DecodeGathered();
        return result_;
    }

    // The input has ended: what is pending and gathered goes to the decoder.
    void Finish() {
        // No packet follows: the unit pending began with the last one read.
        previousPts_ = currentPts_;
        if (assembly_ != Assembly::Mpeg4Pictures)
            units_.Finish(
                [this](std::span<const uint8_t> bytes, bool early) { Take(bytes, early); });
        DecodeGathered();
    }

    // H.265: the type of the NAL unit behind each start code in `bytes`, and whether a slice
    // among them is the first of its picture. Slices are the types below 32.
    struct H265Units {
        bool anySlice = false;
        bool firstSlice = false; // a slice with first_slice_segment_in_pic_flag set
    };
    static H265Units LookAtH265(std::span<const uint8_t> bytes) {
        H265Units seen;
        for (size_t i = 0; i + 3 < bytes.size(); ++i) {
            if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1)
                continue;
            const size_t header = i + 3;
            const int type = (bytes[header] >> 1) & 0x3f;
            if (type < 32) {
                seen.anySlice = true;
                // The slice header's first bit follows the two-byte NAL header.
                if (header + 2 < bytes.size() && (bytes[header + 2] & 0x80) != 0)
                    seen.firstSlice = true;
            }
            i = header;
        }
        return seen;
    }

private:
    // One whole unit: `early` ones belong to the packet just read, the others to the one before.
    void Take(std::span<const uint8_t> bytes, bool early) {
        const int64_t pts = early ? currentPts_ : previousPts_;
        bool slice = false;
        if (assembly_ == Assembly::H265Pictures) {
            const H265Units seen = LookAtH265(bytes);
            slice = seen.anySlice;
            if (slice && !seen.firstSlice && decodedAny_ && pts == decodedPts_ && !gatheredSlice_) {
                // A later slice of a picture that went to the decoder already: the decoder cannot
                // place it. Pictures of this stream have more than one slice.
                trustOneSlice_ = false;
                counters_.picturesCutShort.fetch_add(1, std::memory_order_relaxed);
                return;
            }
        }
        if (pts != gatheredPts_)
            DecodeGathered();
        gatheredPts_ = pts;
        gathered_.insert(gathered_.end(), bytes.begin(), bytes.end());
        gatheredSlice_ = gatheredSlice_ || slice;
        if (!early)
            return;
        if (assembly_ == Assembly::H264Units || (slice && trustOneSlice_))
            DecodeGathered();
    }

    void AddMpeg4(std::span<const uint8_t> packet, int64_t pts) {
        if (packet.empty())
            return;
        if (pts != gatheredPts_) {
            // A new picture: the one gathered is whole. If it came in packets all as long as its
            // first, that is the stream's packet size.
            if (packets_ > 1 && regular_)
                packetSize_ = firstSize_;
            DecodeGathered();
            packets_ = 0;
            regular_ = true;
        } else if (gathered_.empty() && decodedAny_ && pts == decodedPts_) {
            // After its picture was taken as whole: the packetizer does not fill its packets as
            // assumed. From now on only the next picture ends one.
            if (trustShortPackets_) {
                trustShortPackets_ = false;
                counters_.picturesCutShort.fetch_add(1, std::memory_order_relaxed);
            }
            return;
        }
        const size_t scanFrom = gathered_.size() >= 3 ? gathered_.size() - 3 : 0;
        gatheredPts_ = pts;
        gathered_.insert(gathered_.end(), packet.begin(), packet.end());
        if (!gatheredPicture_)
            gatheredPicture_ =
                HasStartCode(std::span<const uint8_t>(gathered_).subspan(scanFrom), kVopStartCode);
        ++packets_;
        bool whole = EndsWithEndCode();
        if (packets_ == 1) {
            firstSize_ = packet.size();
            whole = whole || (packetSize_ != 0 && firstSize_ < packetSize_);
        } else if (packet.size() > firstSize_) {
            regular_ = false; // not the fill-to-size pattern: wait for the next picture
        } else if (packet.size() < firstSize_ && regular_) {
            packetSize_ = firstSize_;
            whole = true;
        }
        // Headers alone (a packetizer may send them apart) are no picture yet.
        if (whole && gatheredPicture_ && trustShortPackets_)
            DecodeGathered();
    }

    // 00 00 01 B1: the end of the visual object sequence.
    bool EndsWithEndCode() const {
        const size_t n = gathered_.size();
        return n >= 4 && gathered_[n - 4] == 0 && gathered_[n - 3] == 0 && gathered_[n - 2] == 1 &&
               gathered_[n - 1] == 0xB1;
    }

    static constexpr uint8_t kVopStartCode = 0xB6;
    static bool HasStartCode(std::span<const uint8_t> bytes, uint8_t code) {
        for (size_t i = 0; i + 3 < bytes.size(); ++i) {
            if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == code)
                return true;
        }
        return false;
    }

    void DecodeGathered() {
        if (gathered_.empty() || result_ < 0)
            return;
        result_ = decode_(std::span<uint8_t>(gathered_), gatheredPts_);
        decodedPts_ = gatheredPts_;
        decodedAny_ = true;
        gathered_.clear();
        gatheredSlice_ = false;
        gatheredPicture_ = false;
    }

    const Assembly assembly_;
    Decode decode_;
    AssemblyCounters& counters_;
    NalUnitCollector units_;
    std::vector<uint8_t> gathered_;
    int64_t gatheredPts_ = kNoTimeStamp;
    int64_t previousPts_ = kNoTimeStamp;
    int64_t currentPts_ = kNoTimeStamp;
    int64_t decodedPts_ = kNoTimeStamp; // the time stamp of the last run decoded
    bool decodedAny_ = false;
    int result_ = 0;
    // H.265
    bool gatheredSlice_ = false; // a slice is among the gathered units
    bool trustOneSlice_ = true;
    // MPEG-4
    bool gatheredPicture_ = false; // a picture's start code is among the gathered bytes
    size_t packets_ = 0;           // packets of the gathered picture
    size_t firstSize_ = 0;         // bytes of its first packet
    bool regular_ = true;          // every packet so far of it was `firstSize_` long
    size_t packetSize_ = 0;        // the stream's packet size, once a picture showed it
    bool trustShortPackets_ = true;
};

} // namespace vidro
