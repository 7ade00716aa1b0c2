// What the installer accepts as the answer to its package request, once the
// answer's signature, nonce and clock have been checked.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json_text.hpp"
#include "core/result.hpp"
#include "server/server_client.hpp"

namespace marovane {

// The package a verified package answer names, checked in order: the schema
// and platform; the members' presence and types (size_bytes a non-negative
// integer); the rules of Package against the release server's base_url; and,
// when a version was chosen, that the package is of that version. Fails with
// the first failed check's text, the message of request_package's Untrusted
// ServerError. Pure; any thread.
Result<Package> read_package_answer(const Json& answer, std::string_view platform,
                                    std::string_view base_url,
                                    const std::optional<std::string>& chosen_version);

}  // namespace marovane
