# A build for any server environment but development must carry its defences:
# a code requirement for the installed application (unless
# MAROVANE_ALLOW_ANY_SIGNATURE says on purpose that any valid signature will
# do), an https:// release server, and its own pins and signing key rather
# than the build folder's development ones. Configure stops with every missing
# defence named. Included by build_settings.cmake once the settings are read;
# also runs on its own in script mode (cmake -D<setting>=... -P this file).

if(NOT MAROVANE_SERVER_ENVIRONMENT STREQUAL "development")
  set(marovane_missing "")
  if("${MAROVANE_CODE_REQUIREMENT}" STREQUAL "" AND NOT MAROVANE_ALLOW_ANY_SIGNATURE)
    string(APPEND marovane_missing
           "\n  MAROVANE_CODE_REQUIREMENT is empty: any valid signature, ad hoc ones included, "
           "would be installed. Name the product's signing identity, e.g. "
           "'anchor apple generic and certificate leaf[subject.OU] = \"<TEAMID>\"', "
           "or set MAROVANE_ALLOW_ANY_SIGNATURE=ON on purpose.")
  endif()
  if(NOT "${MAROVANE_SERVER_BASE_URL}" MATCHES "^https://[^/?#]+")
    string(APPEND marovane_missing
           "\n  MAROVANE_SERVER_BASE_URL is not an https:// address (\"${MAROVANE_SERVER_BASE_URL}\"): "
           "without TLS the key pins protect nothing.")
  endif()
  if("${MAROVANE_SERVER_KEY_PINS}" STREQUAL "")
    string(APPEND marovane_missing
           "\n  MAROVANE_SERVER_KEY_PINS is empty: the build folder's development pins would be used.")
  endif()
  if("${MAROVANE_EMBEDDED_KEY}" STREQUAL "")
    string(APPEND marovane_missing
           "\n  MAROVANE_EMBEDDED_KEY is empty: the build folder's development signing key would be used.")
  endif()
  if(NOT marovane_missing STREQUAL "")
    message(FATAL_ERROR
            "A build for the server environment \"${MAROVANE_SERVER_ENVIRONMENT}\" "
            "cannot go without these settings:${marovane_missing}\n"
            "(MAROVANE_SERVER_ENVIRONMENT=development builds against the development server.)")
  endif()
endif()
