// One development release server for a whole suite, with two small packages,
// and a client and verifier of the build's settings pointed at it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <memory>

#include "build_settings.hpp"
#include "e2e_paths.hpp"
#include "release_server_suite.hpp"
#include "server/server_client.hpp"
#include "signature/answer_verifier.hpp"

namespace marovane::e2e {

// Prepares, once per suite, a scratch folder with two packages, a server over it, and the client
// and verifier that the tests share through static pointers. The order matters: the packages are
// written before the server starts, and the client needs the running server's address. The
// environment is changed for the whole test process and before the client is created. Teardown
// frees the client and the verifier before the base class takes its turn.
class ServerSuite : public ReleaseServerSuite {
 protected:
  static void SetUpTestSuite() {
    auto folder = make_scratch_dir("marovane-preflight-test");
    ASSERT_TRUE(folder) << folder.error();
    folder_ = new std::filesystem::path(*folder);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // server starts.
    std::ofstream(*folder_ / "marovane-1.5.12.dmg", std::ios::binary) << std::string(1000, 'a');
    std::ofstream(*folder_ / "marovane-1.6.0.dmg", std::ios::binary) << std::string(2000, 'b');
    start_server(*folder_);
    // A fatal failure inside start_server returns only from that function, so it has to be looked
    // for here.
    if (::testing::Test::HasFatalFailure()) return;
    // The installer trusts the system's anchors; here that is the development CA.
    ::setenv("SSL_CERT_FILE", (dev_keys_dir() / "ca.pem").c_str(), 1);
    // A proxy setting could send requests for the local server elsewhere.
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      ::unsetenv(name);
    }
    auto pins = parse_key_pins(build::SERVER_KEY_PINS);
    ASSERT_TRUE(pins) << pins.error();
    client_ = new std::shared_ptr<const ServerClient>(
        ServerClient::create(server_->base_url(), std::move(*pins)));
    auto verifier = AnswerVerifier::from_key(build::EMBEDDED_KEY_PEM, build::EMBEDDED_KEY_SHA256,
                                             build::SERVER_ENVIRONMENT);
    ASSERT_TRUE(verifier) << verifier.error();
    verifier_ = new std::shared_ptr<const AnswerVerifier>(*verifier);
  }
  static void TearDownTestSuite() {
    delete client_;
    delete verifier_;
    std::filesystem::remove_all(*folder_);
    delete folder_;
    ReleaseServerSuite::TearDownTestSuite();
  }

  static inline std::filesystem::path* folder_ = nullptr;
  static inline std::shared_ptr<const ServerClient>* client_ = nullptr;
  static inline std::shared_ptr<const AnswerVerifier>* verifier_ = nullptr;
};

}  // namespace marovane::e2e
