#pragma once
// The simulated camera's live streams: RTSP on the camera's rtsp_port (554 unless set), and the
// same RTSP tunnelled over HTTP and HTTPS on its web server's ports. Test patterns, encoded live.
//
//   /mpqvga                                  320x240 H.264
//   /mpeg4/media.amp?resolution=WxH          WxH (even, up to 1920x1080; 640x480 without it),
//                                            MPEG-4 Visual when the encoder is installed (the
//                                            libav plugin), H.264 otherwise; else 404
//   /h265/media.amp?resolution=WxH&slices=N  the same sizes in H.265 when its encoder is
//                                            installed (x265enc), in N slices per picture (1 to
//                                            4; 1 without it); else 404
//   /media.amp?streamprofile=profileN        profile N of 1..9, each with a resolution and test
//                                            pattern of its own (kProfiles); a profile the
//                                            camera has switched off (profileN = no, the CGI
//                                            parameter Image.I0.AppearanceN.Enabled) answers 404
//   /media.amp                               640x480 H.264
// 25 frames a second, a key frame every second, about 1 Mbit/s; each client gets a pipeline of
// its own, started for it. With the camera's frame_counter on, every picture carries its number
// in that pipeline (0 first, key frames at multiples of 25) as a row of blocks (frame_counter.h).
//
// Credentials as the camera's web server takes them: auth=digest takes Digest, auth=basic takes
// Basic, auth=https_only takes either (its plain HTTP port refuses the tunnel as it refuses every
// plain HTTP request). One RTSP server per process, speaking for the first camera: the live view
// is exercised with one camera per namespace.
//
// Threads: GStreamer runs its own main loop on a thread of its own, started with the first
// connection, so that a camera nobody watches never loads it. The rest of the simulator stays on
// the single-threaded event loop: it accepts on the RTSP port itself, as the web server does, and
// hands every connection (RTSP, or a tunnel from the web server) to GStreamer as a pending source
// of GStreamer's main context; the profile switches are shared as one atomic word; the journal is
// written from both threads (each line is one write). A tunnel over HTTPS is decrypted by the
// simulator (TlsRelay, on the event loop) and reaches the RTSP server as plain text over a
// loopback connection made for it; a plain HTTP tunnel's socket is handed over as it is.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/camsim/camera_config.h"
#include "tools/camsim/event_loop.h"
#include "tools/camsim/journal.h"
#include "tools/camsim/rtsp_tunnel.h"

namespace seekmark::camsim {

// What a request path asks for, worked out from the path and its query.
struct StreamChoice {
    enum class Codec { H264, Mpeg4, H265 };
    Codec codec = Codec::H264;
    int width = 640;
    int height = 480;
    int pattern = 0; // videotestsrc's pattern number
    int slices = 1;  // slices per picture (H.265 only)
};

// Null for a path the camera does not serve, a malformed query, or a profile switched off
// (bit N of `enabled_profiles` for profile N). `mpeg4_available`, `h265_available`: whether the
// MPEG-4 and the H.265 encoders are.
std::optional<StreamChoice> ChooseStream(std::string_view path, std::string_view query,
                                         std::uint32_t enabled_profiles, bool mpeg4_available,
                                         bool h265_available = false);

// Bit N set when profile N is switched on in the store.
std::uint32_t EnabledProfiles(const CgiStore& store);

class RtspServer final : public RtspTunnelTaker {
public:
    // The RTSP port is bound on return (a port that cannot be bound is reported on stderr and
    // left out; tunnels are still served). Does nothing when the first camera's rtsp_port is 0.
    // GStreamer failing to start is reported on stderr; the connections are then closed.
    RtspServer(EventLoop& loop, const std::vector<CameraConfig>& cameras, Journal& journal,
               Ipv4 bind_address = 0);
    // Closes every client, stops the GStreamer thread and releases what it used.
    ~RtspServer() override;
    RtspServer(const RtspServer&) = delete;
    RtspServer& operator=(const RtspServer&) = delete;

    // "rtsp 554": what is served, for the ready file and the log; empty when off.
    std::vector<std::string> Describe() const;
    // Whether tunnels are taken at all.
    bool Active() const;

    // After the camera's credentials changed (a LAN set command or form post), so that its
    // streams take the new ones and refuse the old. Called on the event loop's thread.
    void CredentialsChanged(std::size_t camera, const CameraConfig& config);

    void TakeTunnel(TunnelConnection connection) override;
    void ParametersChanged(std::size_t camera, const CgiStore& store) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace seekmark::camsim
