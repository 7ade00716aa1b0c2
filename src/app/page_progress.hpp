// The install's progress reports as the page's progress events.
#pragma once

#include "bridge/loop_proxy.hpp"
#include "install/install_progress.hpp"

namespace marovane {

// Posts one progress event per report through the proxy: the download's start
// and progress, verify at 100 (an integer), install at the copy's percentage
// (a double) and shortcuts at 100 (an integer). Install worker; the proxy must
// outlive it.
class PageProgress final : public InstallProgress {
 public:
  explicit PageProgress(const LoopProxy& proxy) : proxy_(proxy) {}

  void download_started(std::uint64_t total, std::string_view version) override;
  void downloaded(std::uint64_t received, std::uint64_t total) override;
  void verified() override;
  void copied(double pct) override;
  void finished() override;

 private:
  const LoopProxy& proxy_;
};

}  // namespace marovane
