/*
 * Shares one server among a suite's tests, resetting it before each test so that faults and logged
 * requests do not carry over.
 */
#include "release_server_suite.hpp"

#include <iostream>

namespace marovane::e2e {

void ReleaseServerSuite::start_server(const std::filesystem::path& packages) {
  auto started = ReleaseServer::start({.packages = packages});
  ASSERT_TRUE(started) << started.error();
  server_ = std::move(*started);
}

void ReleaseServerSuite::TearDownTestSuite() { server_.reset(); }

void ReleaseServerSuite::SetUp() {
  ASSERT_TRUE(server_) << "the release server did not start";
  const Status reset = server_->reset();
  ASSERT_TRUE(reset) << reset.error();
}

void ReleaseServerSuite::TearDown() {
  // GoogleTest runs TearDown even after SetUp failed fatally, so server_ may be null here.
  if (HasFailure() && server_) {
    std::cerr << "reproduce the server with: " << server_->command_line() << "\n";
  }
}

}  // namespace marovane::e2e
