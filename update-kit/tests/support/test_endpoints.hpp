#pragma once
// The test programs' definition of update_endpoints(): loopback hosts, the
// root of trusted_authority() and short time-outs, changed by each test
// through test_endpoints() and put back by EndpointsFixture.

#include <gtest/gtest.h>

#include "update-kit/release/endpoints.hpp"

namespace update_kit::test {

release::UpdateEndpoints& test_endpoints();
// The settings every test starts from.
void reset_test_endpoints();

class EndpointsFixture : public ::testing::Test {
 protected:
  void SetUp() override { reset_test_endpoints(); }
  void TearDown() override { reset_test_endpoints(); }
};

}  // namespace update_kit::test
