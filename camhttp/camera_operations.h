#pragma once
// The camera exchanges bound to this host: its TCP sockets, its HTTPS client, its echo probe and
// the process-wide tables and state.

#include <optional>

#include "camhttp/camera_get.h"
#include "camhttp/capability_checks.h"

namespace seekmark {

// The host's own network, for the whole process.
CameraNetwork& SystemCameraNetwork();

// A session on the selected camera, DeviceTable[CurrentDeviceIndex] of TheDeviceTables(), with
// TheCameraHttpState(), the production waits and `hooks`. Nothing when no camera is selected.
std::optional<CameraSession> CurrentCameraSession(CameraHooks hooks);

// ChooseCameraAddress with this host's echo probe and TheHostNetState().
CameraAddressChoice ChooseSystemCameraAddress(const DeviceRecord& device);

// CheckCameraLogin with this host's echo probe and TheHostNetState().
int CheckCameraLogin(CameraSession& session);

} // namespace seekmark
