#pragma once
// What `--list --json` must say of the three cameras the command-line listing tests set up
// (alpha door, "Bravo "yard", west", Charlie gate), on Linux and under Wine alike: one check, so
// that both programs are held to the same fields.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/testnet.h"

namespace seekmark::testnet {

inline void ExpectTheThreeListedCameras(const std::vector<std::string>& objects) {
    const auto field = [](const std::string& object, const char* key) {
        return JsonField(object, key).value_or("<absent>");
    };
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(field(objects[0], "title"), "alpha door");
    EXPECT_EQ(field(objects[0], "http_port"), "8080");
    const std::string& bravo = objects[1];
    EXPECT_EQ(field(bravo, "title"), "Bravo \"yard\", west");
    EXPECT_EQ(field(bravo, "model"), "VX-9");
    EXPECT_EQ(field(bravo, "ip"), "10.77.0.13");
    EXPECT_EQ(field(bravo, "mask"), "255.255.255.0");
    EXPECT_EQ(field(bravo, "mac"), "02-53-4D-00-00-0D");
    EXPECT_EQ(field(bravo, "dhcp"), "true");
    EXPECT_EQ(field(bravo, "https_enabled"), "true");
    EXPECT_EQ(field(bravo, "https_scheme"), "https");
    EXPECT_EQ(field(bravo, "https_port"), "8443");
    EXPECT_EQ(field(bravo, "link_local"), "169.254.13.13");
    EXPECT_EQ(field(objects[2], "title"), "Charlie gate");
    for (const std::string& object : objects) {
        for (const char* key : {"gateway", "dns1", "dns2", "network_type", "wireless",
                                "header_version", "info_version", "kovs_id"})
            EXPECT_NE(field(object, key), "<absent>") << key << " in " << object;
    }
}

} // namespace seekmark::testnet
