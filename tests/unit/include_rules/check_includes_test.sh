#!/usr/bin/env bash
# The include checker against one-file trees: each case puts one include line
# into one file and says whether the checker must refuse it.
#   check_includes_test.sh <path to check-includes>
set -uo pipefail

checker=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect  file                                 include line
cases=(
  "refuse src/app/start_sequence.cpp        #include <gtk/gtk.h>"
  "refuse src/bridge/assets/serve_asset.hpp  #include <webkit2/webkit2.h>"
  "refuse src/core/json_text.cpp             #include <glib.h>"
  "refuse src/app/main_loop.cpp              #include <glib-object.h>"
  "refuse src/platform/headless/shell.cpp    #include <gio/gio.h>"
  "refuse src/main.cpp                       #include <libsoup/soup.h>"
  "refuse src/platform/window_position.cpp   #  include  <gdk/gdk.h>"
  "accept src/platform/linux/gtk_shell.cpp   #include <webkit2/webkit2.h>"
  "accept src/platform/linux/gtk_shell.cpp   #include <glib.h>"
  "refuse src/server/server_client.cpp       #include <curl/curl.h>"
  "refuse src/server/http_client.hpp         #include <curl/curl.h>"
  "refuse src/pinning/pinned_tls.cpp         #include <curl/easy.h>"
  "accept src/server/http_client.cpp         #include <curl/curl.h>"
  "refuse src/install/download_package.cpp   #include <openssl/evp.h>"
  "refuse src/server/server_client.cpp       #include <openssl/ssl.h>"
  "refuse src/core/hex.cpp                   #import <openssl/sha.h>"
  "accept src/signature/sha256.cpp           #include <openssl/evp.h>"
  "accept src/pinning/pinned_tls.cpp         #include <openssl/ssl.h>"
  "accept src/server/http_client.cpp         #include <openssl/ssl.h>"
  "accept src/core/openssl_handles.hpp       #include <openssl/evp.h>"
  "refuse src/core/openssl_handles.cpp       #include <openssl/evp.h>"
  "refuse src/app/start_sequence.cpp        #include \"platform/linux/gtk_shell.hpp\""
  "refuse src/bridge/dispatch.cpp            #include \"platform/headless/headless_shell.hpp\""
  "accept src/main.cpp                       #include \"platform/linux/gtk_shell.hpp\""
  "accept src/headless_main.cpp              #include \"platform/headless/headless_shell.hpp\""
  "accept src/platform/headless/shell.cpp    #include \"platform/headless/headless_shell.hpp\""
  "accept src/app/start_sequence.cpp        #include \"platform/platform.hpp\""
  "accept src/app/start_sequence.cpp        #include \"shell/gtk_free_name.hpp\""
  "accept src/core/hex.cpp                   // #include <gtk/gtk.h> is not here"
  "refuse src/install/download_package.hpp   #include \"bridge/loop_proxy.hpp\""
  "refuse src/install/run_install.cpp        #include \"app/handlers.hpp\""
  "refuse src/server/preflight.cpp           #include \"install/run_install.hpp\""
  "refuse src/core/hex.cpp                   #include \"system/processes.hpp\""
  "refuse src/signature/sha256.cpp           #include \"pinning/pinned_tls.hpp\""
  "refuse src/bridge/page_event.cpp          #include \"server/server_error.hpp\""
  "refuse src/platform/window_position.cpp   #include \"app/settings.hpp\""
  "accept src/server/http_client.hpp         #include \"pinning/pinned_tls.hpp\""
  "accept src/install/run_install.cpp        #include \"server/server_client.hpp\""
  "accept src/app/install_handler.cpp        #include \"install/run_install.hpp\""
  "accept src/app/main_loop.cpp              #include \"bridge/page_event.hpp\""
  "accept src/main.cpp                       #include \"app/start_sequence.hpp\""
  "accept src/install/dock.cpp               #include \"build_settings.hpp\""
)

for entry in "${cases[@]}"; do
  read -r expect file include <<<"$entry"
  tree="$work/tree"
  rm -rf "$tree"
  mkdir -p "$tree/src/$(dirname "${file#src/}")"
  printf '// A file of the tree.\n#include <string>\n%s\n' "$include" >"$tree/$file"
  output=$("$checker" "$tree" 2>&1)
  status=$?
  if [[ $expect == refuse ]]; then
    if [[ $status -ne 1 || $output != *"$file:3: "* ]]; then
      echo "FAIL: $file with '$include' should be refused at line 3 (status $status): $output"
      failures=$((failures + 1))
    fi
  elif [[ $status -ne 0 ]]; then
    echo "FAIL: $file with '$include' should pass (status $status): $output"
    failures=$((failures + 1))
  fi
done

# Every offence in a tree is listed, not only the first.
rm -rf "$work/tree" && mkdir -p "$work/tree/src/core"
printf '#include <gtk/gtk.h>\n#include <curl/curl.h>\n#include <openssl/ssl.h>\n' \
  >"$work/tree/src/core/everything.cpp"
output=$("$checker" "$work/tree" 2>/dev/null)
if [[ $(grep -c '^src/core/everything.cpp:[123]: ' <<<"$output") -ne 3 ]]; then
  echo "FAIL: three offences in one file should give three lines: $output"
  failures=$((failures + 1))
fi

# A root without src is an error of its own, not a pass.
"$checker" "$work/nothing-here" >/dev/null 2>&1
if [[ $? -ne 2 ]]; then
  echo "FAIL: a root without src should exit 2"
  failures=$((failures + 1))
fi

if ((failures > 0)); then
  echo "$failures case(s) failed; rerun: bash $0 $checker"
  exit 1
fi
echo "all ${#cases[@]} cases and the listing checks passed"
