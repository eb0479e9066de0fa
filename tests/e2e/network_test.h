#pragma once
// The fixture of the end-to-end tests that build a test network: skipped, loudly, where the
// network cannot be built (failed under CI: SEEKMARK_SKIP_WITHOUT_TESTNET), and checking
// afterwards that the machine's own network is as it was.

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/testnet.h"

namespace seekmark::testnet {

class NetworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        SEEKMARK_SKIP_WITHOUT_TESTNET();
        rootBefore_ = RootNetworkSnapshot();
        ran_ = true;
    }
    void TearDown() override {
        if (ran_) {
            EXPECT_EQ(RootNetworkSnapshot(), rootBefore_)
                << "the root namespace's interfaces, addresses or routes changed";
        }
    }

private:
    std::string rootBefore_;
    bool ran_ = false; // the network could be built and the snapshot was taken
};

} // namespace seekmark::testnet
