#pragma once
// Whole H.264 and H.265 NAL units out of FFmpeg's RTP depacketizer, as early as they can be known
// whole.
//
// Why this exists: FFmpeg's RTSP client hands out one packet per RTP packet: a single NAL unit or
// an aggregate (each NAL behind a start code), or one fragment of a fragmented NAL unit (the first
// fragment behind a start code and the rebuilt NAL header, the others bare; H.265 the same, with
// a NAL header of two bytes instead of one). It drops the RTP
// marker bit and the fragments' end bit, and leaves it to its H.264 parser to find where a picture
// ends, which that parser learns only from the first bytes of the next picture. So every picture,
// the first one included, came out one frame interval after its last byte had arrived.
//
// The engine therefore reads without that parser and decodes NAL unit by NAL unit (the decoder's
// "chunks" mode), and the decoder finishes a picture as soon as its last macroblock is decoded.
// What it needs from here is whole NAL units, never a part of one:
//   - a packet that begins with a start code begins a new NAL unit, so the one before is whole:
//     certain, whatever the camera's packetizer does;
//   - a fragmented NAL unit is whole at its first fragment shorter than the fragments before it:
//     RTP packetizers fill every fragment but the last to the same size (the path's MTU);
//   - a single packet that is shorter than the stream's fragments cannot be a first fragment, so
//     it is a whole NAL unit (or an aggregate of them).
// The last two need no look at the next picture. Should a packetizer ever break that pattern (a
// bare fragment arrives after its NAL unit was taken as whole), the early rules are switched off
// for the rest of the stream and only the certain one is used; the fragment is counted and left
// out, as the decoder could not place it.
//
// Pure logic: no FFmpeg, no I/O.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vidro {

class NalUnitCollector {
public:
    // `nalHeaderBytes`: bytes of the NAL header FFmpeg rebuilds in front of a first fragment
    // (H.264: one, H.265: two).
    explicit NalUnitCollector(size_t nalHeaderBytes = 1) : nalHeaderBytes_(nalHeaderBytes) {}

    // Takes one packet as the depacketizer gave it and calls emit(std::span<const uint8_t>, bool
    // early) with every NAL unit (start code included) now known whole, in stream order. `early`:
    // the unit ends with this very packet (one of the early rules), so it belongs to this
    // packet's picture; otherwise it ended with the packet before.
    template <typename Emit> void Add(std::span<const uint8_t> packet, Emit&& emit) {
        if (packet.empty())
            return;
        const size_t startCode = StartCodeLength(packet);
        if (startCode != 0) {
            FlushTo(emit);
            pending_.assign(packet.begin(), packet.end());
            const size_t overhead = startCode + nalHeaderBytes_;
            fill_ = packet.size() > overhead ? packet.size() - overhead : 0;
            fragments_ = 1;
            regular_ = true;
            takenEarly_ = false;
            // Shorter than the stream's fragments: not a first fragment, so whole already.
            if (trustShortFragments_ && fragmentSize_ != 0 && fill_ < fragmentSize_)
                EmitEarly(emit);
            return;
        }
        if (pending_.empty()) {
            if (takenEarly_) {
                // The NAL unit went to the decoder without this part: the packetizer does not
                // fill its fragments as assumed. From now on only a new start code ends one.
                trustShortFragments_ = false;
                ++cutShort_;
            }
            // Otherwise the stream was joined in the middle of a NAL unit. Either way the
            // decoder cannot place a bare fragment.
            ++discarded_;
            return;
        }
        pending_.insert(pending_.end(), packet.begin(), packet.end());
        ++fragments_;
        if (packet.size() > fill_) {
            regular_ = false; // not the fill-to-size pattern: wait for the certain end
        } else if (packet.size() < fill_ && regular_ && trustShortFragments_) {
            fragmentSize_ = fill_;
            EmitEarly(emit);
        }
    }

    // The end of the stream: what is pending is all there will be of it.
    template <typename Emit> void Finish(Emit&& emit) { FlushTo(emit); }

    // Fragments that arrived after their NAL unit had been taken as whole.
    uint64_t CutShort() const { return cutShort_; }
    // Bare fragments that could not be placed (those above included).
    uint64_t Discarded() const { return discarded_; }
    bool TrustsShortFragments() const { return trustShortFragments_; }

    // 4 for 00 00 00 01, 3 for 00 00 01, 0 for anything else. Inside a NAL unit no 00 00 0x
    // with x <= 3 occurs (emulation prevention), so a bare fragment never begins like this.
    static size_t StartCodeLength(std::span<const uint8_t> p) {
        if (p.size() >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1)
            return 4;
        if (p.size() >= 3 && p[0] == 0 && p[1] == 0 && p[2] == 1)
            return 3;
        return 0;
    }

private:
    template <typename Emit> void FlushTo(Emit& emit) {
        if (pending_.empty())
            return;
        // A fragmented unit ended by the next start code still tells the fragment size.
        if (fragments_ > 1 && regular_)
            fragmentSize_ = fill_;
        emit(std::span<const uint8_t>(pending_), false);
        pending_.clear();
    }

    template <typename Emit> void EmitEarly(Emit& emit) {
        emit(std::span<const uint8_t>(pending_), true);
        pending_.clear();
        takenEarly_ = true;
    }

    const size_t nalHeaderBytes_;
    std::vector<uint8_t> pending_;
    size_t fill_ = 0;         // payload bytes of the pending unit's first packet
    size_t fragments_ = 0;    // packets in the pending unit
    bool regular_ = true;     // every fragment so far of the pending unit was `fill_` long
    bool takenEarly_ = false; // the last unit was emitted before the next start code
    size_t fragmentSize_ = 0; // the stream's fragment size, once a fragmented unit showed it
    bool trustShortFragments_ = true;
    uint64_t cutShort_ = 0;
    uint64_t discarded_ = 0;
};

} // namespace vidro
