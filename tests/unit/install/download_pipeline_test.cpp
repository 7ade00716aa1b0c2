// The download's hashing and writing threads: the bytes and the digest come
// out whole whatever the pieces, and a write error reaches the receiving side.
#include "install/download_pipeline.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <random>

#include "test_support/temp_dir.hpp"

namespace marovane {
namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(DownloadPipeline, WritesAndHashesEveryByteInOrderWhateverThePieces) {
  std::mt19937 random(7);
  // More than the pool holds, so buffers go round; not a whole number of buffers.
  std::string data((PIPELINE_BUFFERS * 3 + 1) * DOWNLOAD_BUFFER_BYTES + 12'345, '\0');
  for (char& c : data) c = static_cast<char>(random());
  for (const std::size_t piece : {std::size_t{1} << 14, DOWNLOAD_BUFFER_BYTES,
                                  3 * DOWNLOAD_BUFFER_BYTES + 7, std::size_t{4099}}) {
    TempDir temp;
    const auto path = temp.path() / "package.dmg";
    DownloadPipeline pipeline(path);
    ASSERT_TRUE(pipeline.open());
    for (std::size_t at = 0; at < data.size(); at += piece) {
      ASSERT_TRUE(pipeline.append(std::string_view(data).substr(at, piece)));
    }
    const Result<Sha256Digest> digest = pipeline.finish();
    ASSERT_TRUE(digest) << digest.error();
    EXPECT_EQ(*digest, sha256(data)) << "pieces of " << piece;
    ASSERT_TRUE(pipeline.sync());
    EXPECT_TRUE(read_file(path) == data) << "pieces of " << piece;
  }
}

TEST(DownloadPipeline, ARestartForgetsEverythingAppendedBefore) {
  // Before: more than the pool holds, so buffers are queued, plus a partly
  // filled one; after: fewer bytes than before, so a file not emptied shows.
  const std::string before((PIPELINE_BUFFERS + 2) * DOWNLOAD_BUFFER_BYTES + 99, 'b');
  const std::string after(DOWNLOAD_BUFFER_BYTES + 5, 'a');
  TempDir temp;
  const auto path = temp.path() / "package.dmg";
  DownloadPipeline pipeline(path);
  ASSERT_TRUE(pipeline.open());
  ASSERT_TRUE(pipeline.append(before));
  ASSERT_TRUE(pipeline.restart());
  ASSERT_TRUE(pipeline.append(after));
  const Result<Sha256Digest> digest = pipeline.finish();
  ASSERT_TRUE(digest) << digest.error();
  EXPECT_EQ(*digest, sha256(after));
  EXPECT_TRUE(read_file(path) == after);
}

TEST(DownloadPipeline, AnEmptyDownloadHashesNothing) {
  TempDir temp;
  DownloadPipeline pipeline(temp.path() / "empty.dmg");
  ASSERT_TRUE(pipeline.open());
  const Result<Sha256Digest> digest = pipeline.finish();
  ASSERT_TRUE(digest);
  EXPECT_EQ(*digest, sha256(std::string_view()));
  EXPECT_EQ(std::filesystem::file_size(temp.path() / "empty.dmg"), 0u);
}

// Writes past a file-size limit fail with EFBIG (the signal that would
// otherwise end the process is ignored while the limit is in force).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved_;
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_handler_);
  }

 private:
  rlimit saved_{};
  void (*previous_handler_)(int) = nullptr;
};

TEST(DownloadPipeline, AWriteErrorStopsTheReceivingSideWithItsDescription) {
  TempDir temp;
  DownloadPipeline pipeline(temp.path() / "limited.dmg");
  ASSERT_TRUE(pipeline.open());
  const FileSizeLimit limit(DOWNLOAD_BUFFER_BYTES);
  const std::string buffer(DOWNLOAD_BUFFER_BYTES, 'x');
  Status appended = Ok{};
  int appends = 0;
  // The error surfaces within the buffers the pool holds, not at the end.
  while (appended && appends < 100 * int(PIPELINE_BUFFERS)) {
    appended = pipeline.append(buffer);
    ++appends;
  }
  ASSERT_FALSE(appended);
  EXPECT_EQ(appended.error(), "File too large");
  EXPECT_LE(appends, int(PIPELINE_BUFFERS) + 3);
  const Result<Sha256Digest> finished = pipeline.finish();
  ASSERT_FALSE(finished);
  EXPECT_EQ(finished.error(), "File too large");
}

TEST(DownloadPipeline, ACreateErrorIsTheFileSystemsDescription) {
  DownloadPipeline pipeline("/nonexistent-folder/package.dmg");
  const Status opened = pipeline.open();
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "No such file or directory");
}

TEST(DownloadPipeline, NeverWritesThroughAnExistingNameOrLink) {
  TempDir temp;
  std::ofstream(temp.path() / "there.dmg") << "kept";
  std::filesystem::create_symlink(temp.path() / "elsewhere", temp.path() / "link.dmg");
  for (const char* name : {"there.dmg", "link.dmg"}) {
    DownloadPipeline pipeline(temp.path() / name);
    EXPECT_FALSE(pipeline.open()) << name;
  }
  EXPECT_EQ(read_file(temp.path() / "there.dmg"), "kept");
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "elsewhere"));
}

TEST(DownloadPipeline, GoingAwayMidwayDropsWhatIsQueued) {
  TempDir temp;
  {
    DownloadPipeline pipeline(temp.path() / "cancelled.dmg");
    ASSERT_TRUE(pipeline.open());
    const std::string buffer(DOWNLOAD_BUFFER_BYTES, 'y');
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(pipeline.append(buffer));
  }  // the threads are joined here; the test ends instead of hanging
  SUCCEED();
}

}  // namespace
}  // namespace marovane
