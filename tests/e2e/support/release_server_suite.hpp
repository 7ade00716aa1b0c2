// One development release server for a whole GoogleTest suite: the fixture
// every suite that talks to the server derives from.
//
//   class MyTest : public ReleaseServerSuite {
//    protected:
//     static void SetUpTestSuite() { start_server(folder_of_packages); }
//   };
//
// Each test starts with no faults and an empty request log; a failed test
// prints the command that starts an equal server. Used by the test thread.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "release_server.hpp"

namespace marovane::e2e {

class ReleaseServerSuite : public ::testing::Test {
 protected:
  // Starts the suite's server on the packages folder (empty: no packages),
  // from SetUpTestSuite; a failure fails the suite's tests.
  static void start_server(const std::filesystem::path& packages);
  // Stops the server; a derived TearDownTestSuite calls this one last.
  static void TearDownTestSuite();

  void SetUp() override;
  void TearDown() override;

  static ReleaseServer& server() { return *server_; }

  static inline std::unique_ptr<ReleaseServer> server_;
};

}  // namespace marovane::e2e
