#pragma once
// The camera exchanges bound to this host: its TCP sockets, its HTTPS client, its echo probe and
// the process-wide state.

#include <optional>

#include "camhttp/camera_get.h"
#include "camhttp/capability_checks.h"
#include "discovery/camera_list.h"

namespace seekmark {

// The host's own network, for the whole process.
CameraNetwork& SystemCameraNetwork();

// A session on the list's selected camera (its DeviceTable record), with TheCameraHttpState(), the
// production waits and `hooks`. Nothing when no camera is selected.
std::optional<CameraSession> CurrentCameraSession(CameraList& cameras, CameraHooks hooks);

// ChooseCameraAddress with this host's echo probe and TheHostNetState().
CameraAddressChoice ChooseSystemCameraAddress(const DeviceRecord& device);

// CheckCameraLogin with this host's echo probe and TheHostNetState().
int CheckCameraLogin(CameraSession& session);

} // namespace seekmark
