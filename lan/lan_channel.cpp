/*
 * Only the first two InfoVersion characters are compared, so "10" followed by anything also takes
 * the form post.
 */
#include "lan/lan_channel.h"

namespace seekmark {

LanChannel LanChannelOf(const DeviceRecord& device) {
    return device.InfoVersion[0] == '1' && device.InfoVersion[1] == '0' ? LanChannel::FormPost
                                                                        : LanChannel::SetPacket;
}

} // namespace seekmark
