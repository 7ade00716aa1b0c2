// Fetching the package's disk image into the work folder and proving it is
// the announced bytes.
#pragma once

#include <filesystem>
#include <variant>

#include "core/cancel_flag.hpp"
#include "core/result.hpp"
#include "install/install_progress.hpp"
#include "server/server_client.hpp"
#include "system/private_folder.hpp"

namespace marovane {

// The cancel flag stopped the download.
struct Cancelled {};

// Why a download ended without the package: the user's cancel or a failure text.
using DownloadStop = std::variant<Cancelled, Failure>;
using DownloadResult = Expected<Ok, DownloadStop>;

// Install worker: GETs package.download_url through the server client and
// writes the body to target (a new file of mode 0600: a file or link already
// at the name fails the download), gathering it in buffers of
// DOWNLOAD_BUFFER_BYTES that one thread hashes with SHA-256 while another
// writes them (DownloadPipeline). Reports download progress for the first
// piece, then whenever 150 ms have passed since the last event, and always for
// the piece that completes size_bytes. Then flushes the file to permanent
// storage and checks the length and the digest. Memory use is bounded by the
// buffers, whatever the package's size.
//
// cancel is looked at before each piece is taken in (and once when a 200 body
// was empty); a set flag ends it as Cancelled. Failures: the
// client's description of a failed exchange, "HTTP {status}" for a final
// status other than 200, the file system's description of a create, write or
// flush error, "the package is larger than announced" (the extra bytes are
// never written), "the package is shorter than announced", "SHA-256 mismatch".
// After a failure the file may exist partly written; the caller deletes it.
// On success *written (when given) holds the identity of the file the checked
// bytes went into, so the caller can tell whether the name still leads there.
DownloadResult download_package(const ServerClient& server, const Package& package,
                                const std::filesystem::path& target, const CancelFlag& cancel,
                                InstallProgress& progress,
                                std::optional<FileIdentity>* written = nullptr);

}  // namespace marovane
