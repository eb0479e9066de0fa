#pragma once
// The viewer module's binary interface. The module "Vidro.ocx" is a shared library found beside
// the executable and loaded at start-up; it exports one C function, VidroGetApi, that hands out
// this table. The window's TVidrolux widget wraps it. Plain C types only, so the module and the
// program need not share a compiler's C++ ABI.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VIDRO_API_VERSION 1

// Property and method ids, as the viewer's dispatch interface numbers them.
enum VidroDispatchId {
    VIDRO_HTTP_PORT = 1,
    VIDRO_MEDIA_URL = 2,
    VIDRO_MEDIA_USERNAME = 3,
    VIDRO_MEDIA_PASSWORD = 4,
    VIDRO_RTSP_STREAM = 5,
    VIDRO_HTTPS_PORT = 256,
    VIDRO_PLAY = 100,
    VIDRO_STOP = 101
};

// Called from the module's own thread; the receiver must hand them over to its UI thread.
// A frame's pixels are 32-bit BGRA and valid only during the call.
typedef struct VidroCallbacks {
    void* context;
    void (*connected)(void* context);
    void (*disconnected)(void* context);
    void (*error)(void* context, const char* message);
    void (*frame)(void* context, const uint8_t* bgra, int width, int height, int stride);
} VidroCallbacks;

typedef struct VidroPlayer VidroPlayer;

typedef struct VidroApi {
    int version;
    VidroPlayer* (*create)(const VidroCallbacks* callbacks);
    // Stops any stream and frees the player; no callback runs after it returns.
    void (*destroy)(VidroPlayer* player);
    void (*set_int)(VidroPlayer* player, int id, int32_t value);
    void (*set_text)(VidroPlayer* player, int id, const char* utf8);
    void (*play)(VidroPlayer* player);
    // Returns promptly; no callback runs after it returns.
    void (*stop)(VidroPlayer* player);
} VidroApi;

typedef const VidroApi* (*VidroGetApiFunction)(void);

#ifdef __cplusplus
}
#endif
