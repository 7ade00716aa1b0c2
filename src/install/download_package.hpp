// Fetching the package's disk image into the work folder and proving it is
// the announced bytes.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>
#include <variant>

#include "core/cancel_flag.hpp"
#include "core/result.hpp"
#include "install/install_progress.hpp"
#include "server/server_client.hpp"
#include "system/files.hpp"

namespace marovane {

// The cancel flag stopped the download.
struct Cancelled {};

// Why a download ended without the package: the user's cancel or a failure text.
using DownloadStop = std::variant<Cancelled, Failure>;
using DownloadResult = Expected<Ok, DownloadStop>;

// Attempts one download may make in all, the first included.
inline constexpr int DOWNLOAD_ATTEMPTS = 5;

// How a download that broke off asks again: the wait before the second
// attempt, doubled before each later one (1, 2, 4 and 8 seconds).
struct ResumePolicy {
  int attempts = DOWNLOAD_ATTEMPTS;
  std::chrono::milliseconds first_wait{1000};
};

using DownloadLog = std::function<void(std::string_view line)>;

// Install worker: GETs package.download_url through the server client
// (following its redirects, ServerClient::download) and writes the body to
// target (a new file of mode 0600: a file or link already at the name fails
// the download), gathering it in buffers of DOWNLOAD_BUFFER_BYTES that one
// thread hashes with SHA-256 while another writes them (DownloadPipeline).
// Reports download progress for the first piece, then whenever 150 ms have
// passed since the last event, and always for the piece that completes
// size_bytes. Then flushes the file to permanent storage and checks the
// length and the digest. Memory use is bounded by the buffers, whatever the
// package's size. The body may take download_body_limit(size_bytes).
//
// A transfer that breaks off for a reason of the network (the connection cut
// or closed early, a TLS read error, the stall limit, a 5xx status or a
// connection that cannot be made on a later attempt) is not a failure while
// attempts remain: after the policy's wait it asks the address that last
// answered for the rest, "Range: bytes={received}-" with "If-Range:" and the
// first answer's strong ETag (else its Last-Modified; with neither it asks for
// the whole package again), and logs "download resumed at
// {received} bytes (attempt {k} of {attempts})". A 206 whose Content-Range is
// exactly "bytes {received}-{size-1}/{size}" continues the same file and
// digest; a 200 starts again from zero (the file emptied, the digest new).
// Any other answer, and every other failure (trust or pin refusals among
// them), ends the download at once; when the attempts are used up, the last
// failure's text ends it.
//
// cancel is looked at before each piece is taken in, about once a second
// while a transfer waits, every 50 ms of a wait between attempts, and once
// when a 200 body was empty; a set flag ends it as Cancelled. Failures: the
// client's description of a failed exchange, INSECURE_REDIRECT,
// TOO_MANY_REDIRECTS, "HTTP {status}" for a final status that is refused,
// the file system's description of a create, write or flush error, "the
// package is larger than announced" (the extra bytes are never written), "the
// package is shorter than announced", "SHA-256 mismatch". After a failure the
// file may exist partly written; the caller deletes it. On success *written
// (when given) holds the identity of the file the checked bytes went into, so
// the caller can tell whether the name still leads there.
DownloadResult download_package(const ServerClient& server, const Package& package,
                                const std::filesystem::path& target, const CancelFlag& cancel,
                                InstallProgress& progress, const DownloadLog& log,
                                const ResumePolicy& resume = {},
                                std::optional<FileIdentity>* written = nullptr);

}  // namespace marovane
