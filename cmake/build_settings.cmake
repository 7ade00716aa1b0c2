# Build settings, fixed into the binary. Their defaults describe the development
# release server: a signing key, a CA and a server certificate are generated
# into the build folder once (never committed) and the pins and digest are
# derived from them. The settings are read first, so that a configure that
# lacks a release setting stops before anything is generated.

set(MAROVANE_SERVER_BASE_URL "https://127.0.0.1:8743" CACHE STRING
    "HTTPS origin of the release server")
set(MAROVANE_SERVER_KEY_PINS "" CACHE STRING
    "Two SHA-256 pins (64 hex digits each, comma-separated) of the server's SubjectPublicKeyInfo; empty: the development server's")
set(MAROVANE_EMBEDDED_KEY "" CACHE FILEPATH
    "PEM public key that signs the server's answers; empty: the generated development key")
set(MAROVANE_EMBEDDED_KEY_SHA256 "" CACHE STRING
    "SHA-256 (64 hex digits) of the embedded key's DER SubjectPublicKeyInfo; empty: derived from the key")
set(MAROVANE_SERVER_ENVIRONMENT "development" CACHE STRING
    "The server environment whose answers this build accepts")
# The product's tools are the system's own on macOS, never a folder of the
# source tree; the tests name their folder separately (MAROVANE_TEST_TOOL_DIR).
if(APPLE)
  set(marovane_default_tool_dir /usr/bin)
else()
  set(marovane_default_tool_dir "${CMAKE_SOURCE_DIR}/tools/stand-ins")
endif()
set(MAROVANE_TOOL_DIR "${marovane_default_tool_dir}" CACHE PATH
    "Folder of the system tools the installer runs (/usr/bin on macOS; the stand-ins on Linux)")
set(MAROVANE_TEST_TOOL_DIR "${marovane_default_tool_dir}" CACHE PATH
    "Folder of the tools the tests run the installer with")
set(MAROVANE_BUNDLE_IDENTIFIER "app.marovane.Marovane" CACHE STRING
    "Bundle identifier of the application the installer installs (a running copy with it is asked to quit)")
set(MAROVANE_CODE_REQUIREMENT "" CACHE STRING
    "Code requirement the installed bundle must satisfy (codesign -R); empty: any valid signature")
option(MAROVANE_ALLOW_ANY_SIGNATURE
       "Let a build for another server environment than development have no code requirement" OFF)
include(${CMAKE_CURRENT_LIST_DIR}/release_settings.cmake)

set(MAROVANE_DEV_KEYS ${CMAKE_BINARY_DIR}/dev-keys)
find_program(OPENSSL_COMMAND openssl REQUIRED)

function(marovane_openssl)
  execute_process(COMMAND ${OPENSSL_COMMAND} ${ARGN}
                  WORKING_DIRECTORY ${MAROVANE_DEV_KEYS}
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "openssl ${ARGN} failed: ${err}")
  endif()
endfunction()

# SHA-256 of the DER SubjectPublicKeyInfo of the public key in a PEM file
# (a public key, a private key or a certificate).
function(marovane_spki_sha256 pem kind out)
  if(kind STREQUAL "cert")
    marovane_openssl(x509 -in ${pem} -pubkey -noout -out ${pem}.spki.pem)
    set(pub ${pem}.spki.pem)
  elseif(kind STREQUAL "private")
    marovane_openssl(pkey -in ${pem} -pubout -out ${pem}.spki.pem)
    set(pub ${pem}.spki.pem)
  else()
    set(pub ${pem})
  endif()
  marovane_openssl(pkey -pubin -in ${pub} -outform DER -out ${pem}.spki.der)
  file(SHA256 ${pem}.spki.der digest)
  set(${out} ${digest} PARENT_SCOPE)
endfunction()

# macOS refuses server certificates valid for more than 825 days, and
# publicly trusted ones for more than 398: the leaf keeps to 397. The CA may
# live long.
set(MAROVANE_SERVER_CERT_DAYS 397)
math(EXPR MAROVANE_SERVER_CERT_MAX_SECONDS "(${MAROVANE_SERVER_CERT_DAYS} + 1) * 86400")

if(NOT EXISTS ${MAROVANE_DEV_KEYS}/server.pem)
  message(STATUS "Generating the development keys and certificates in ${MAROVANE_DEV_KEYS}")
  file(MAKE_DIRECTORY ${MAROVANE_DEV_KEYS})
  marovane_openssl(genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:4096 -out signing-key.pem)
  marovane_openssl(pkey -in signing-key.pem -pubout -out signing-pub.pem)
  marovane_openssl(req -x509 -newkey rsa:2048 -nodes -keyout ca-key.pem -out ca.pem -days 3650
                   -subj "/CN=Marovane Development CA"
                   -addext "basicConstraints=critical,CA:TRUE"
                   -addext "keyUsage=critical,keyCertSign,cRLSign")
  marovane_openssl(genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out server-key.pem)
  marovane_openssl(genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out backup-key.pem)
  marovane_openssl(req -new -key server-key.pem -out server.csr -subj "/CN=127.0.0.1")
  file(WRITE ${MAROVANE_DEV_KEYS}/server.ext
       "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
  set(marovane_issue_server_leaf TRUE)
else()
  # A leaf made by an older configure may be valid for longer than a Mac accepts
  # (or about to end): issue it again for the same key, so the pin stays.
  execute_process(COMMAND ${OPENSSL_COMMAND} x509 -in server.pem -noout
                          -checkend ${MAROVANE_SERVER_CERT_MAX_SECONDS}
                  WORKING_DIRECTORY ${MAROVANE_DEV_KEYS} RESULT_VARIABLE outlives OUTPUT_QUIET)
  execute_process(COMMAND ${OPENSSL_COMMAND} x509 -in server.pem -noout -checkend 86400
                  WORKING_DIRECTORY ${MAROVANE_DEV_KEYS} RESULT_VARIABLE ends_soon OUTPUT_QUIET)
  if(outlives EQUAL 0 OR NOT ends_soon EQUAL 0)
    message(STATUS "Issuing the development server certificate again for ${MAROVANE_SERVER_CERT_DAYS} days")
    set(marovane_issue_server_leaf TRUE)
  endif()
endif()
# The key of the release server's "sign_with_other_key" fault: made here once
# rather than by every test server that needs it (a 4096-bit key takes seconds).
if(NOT EXISTS ${MAROVANE_DEV_KEYS}/other-signing-key.pem)
  marovane_openssl(genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:4096 -out other-signing-key.pem)
endif()
if(marovane_issue_server_leaf)
  marovane_openssl(x509 -req -in server.csr -CA ca.pem -CAkey ca-key.pem -CAcreateserial
                   -days ${MAROVANE_SERVER_CERT_DAYS} -extfile server.ext -out server.pem)
endif()

marovane_spki_sha256(${MAROVANE_DEV_KEYS}/signing-pub.pem public DEV_SIGNING_SHA256)
marovane_spki_sha256(${MAROVANE_DEV_KEYS}/server.pem cert DEV_SERVER_PIN)
marovane_spki_sha256(${MAROVANE_DEV_KEYS}/backup-key.pem private DEV_BACKUP_PIN)

set(EFFECTIVE_KEY_PINS "${MAROVANE_SERVER_KEY_PINS}")
if(EFFECTIVE_KEY_PINS STREQUAL "")
  set(EFFECTIVE_KEY_PINS "${DEV_SERVER_PIN},${DEV_BACKUP_PIN}")
endif()
set(EFFECTIVE_EMBEDDED_KEY "${MAROVANE_EMBEDDED_KEY}")
set(EFFECTIVE_EMBEDDED_KEY_SHA256 "${MAROVANE_EMBEDDED_KEY_SHA256}")
if(EFFECTIVE_EMBEDDED_KEY STREQUAL "")
  set(EFFECTIVE_EMBEDDED_KEY "${MAROVANE_DEV_KEYS}/signing-pub.pem")
  if(EFFECTIVE_EMBEDDED_KEY_SHA256 STREQUAL "")
    set(EFFECTIVE_EMBEDDED_KEY_SHA256 "${DEV_SIGNING_SHA256}")
  endif()
elseif(EFFECTIVE_EMBEDDED_KEY_SHA256 STREQUAL "")
  marovane_spki_sha256(${EFFECTIVE_EMBEDDED_KEY} public EFFECTIVE_EMBEDDED_KEY_SHA256)
endif()
file(READ ${EFFECTIVE_EMBEDDED_KEY} EFFECTIVE_EMBEDDED_KEY_PEM)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${EFFECTIVE_EMBEDDED_KEY})

set(MAROVANE_GENERATED ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.hpp.in
               ${MAROVANE_GENERATED}/build_settings.hpp @ONLY)
add_library(marovane_build_settings INTERFACE)
target_include_directories(marovane_build_settings INTERFACE ${MAROVANE_GENERATED})
