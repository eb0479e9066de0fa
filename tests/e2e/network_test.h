#pragma once
// The fixture of the end-to-end tests that build a test network: skipped, loudly, where the
// network cannot be built, and checking afterwards that the machine's own network is as it was.

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/testnet.h"

namespace seekmark::testnet {

class NetworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        SEEKMARK_SKIP_WITHOUT_TESTNET();
        rootBefore_ = RootNetworkSnapshot();
    }
    void TearDown() override {
        if (!IsSkipped()) {
            EXPECT_EQ(RootNetworkSnapshot(), rootBefore_)
                << "the root namespace's interfaces, addresses or routes changed";
        }
    }

private:
    std::string rootBefore_;
};

} // namespace seekmark::testnet
