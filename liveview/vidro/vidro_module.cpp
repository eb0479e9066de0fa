// The viewer module's C interface: a thin shell over vidro::Player. Nothing thrown inside may cross
// into the program, which may not even share this module's C++ runtime; a failure becomes an error
// event or a null player.

#include <new>

#include "liveview/vidro/vidro_engine.h"
#include "liveview/vidro_api.h"

struct VidroPlayer {
    explicit VidroPlayer(const VidroCallbacks& given) : player(given), callbacks(given) {}
    vidro::Player player;
    const VidroCallbacks callbacks;
};

namespace {

VidroPlayer* Create(const VidroCallbacks* callbacks) {
    const VidroCallbacks none{};
    try {
        return new VidroPlayer(callbacks ? *callbacks : none);
    } catch (...) {
        return nullptr;
    }
}

void Destroy(VidroPlayer* p) {
    delete p;
}

void SetInt(VidroPlayer* p, int id, int32_t value) {
    if (p)
        p->player.SetInt(id, value);
}

void SetText(VidroPlayer* p, int id, const char* utf8) {
    if (!p)
        return;
    try {
        p->player.SetText(id, utf8);
    } catch (...) {
        // Out of memory for a property's text: the property keeps its value.
    }
}

void Play(VidroPlayer* p) {
    if (!p)
        return;
    try {
        p->player.Play();
    } catch (...) {
        // No thread could be started, so this one has to say it.
        if (p->callbacks.error)
            p->callbacks.error(p->callbacks.context, "Cannot start the live view");
    }
}

void Stop(VidroPlayer* p) {
    if (p)
        p->player.Stop();
}

const VidroApi kApi = {VIDRO_API_VERSION, Create, Destroy, SetInt, SetText, Play, Stop};

} // namespace

extern "C" __attribute__((visibility("default"))) const VidroApi* VidroGetApi(void) {
    return &kApi;
}
