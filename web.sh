#!/usr/bin/env bash
# Dicedare in the browser. `./web.sh` installs what the build needs, builds
# the page into build-web/ and serves it at http://localhost:8000;
# `./web.sh build` only builds. build-web/ is a static folder: copy it to
# any web server (index.html is at its top).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
OUT="${DICEDARE_WEB_OUT:-$ROOT/build-web}"
OBJ="$ROOT/build-web-objects"
PORT="${DICEDARE_WEB_PORT:-8000}"

apt_install() {
  export DEBIAN_FRONTEND=noninteractive
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get install -y --no-install-recommends "$@" >&2 || {
    $sudo apt-get update >&2
    $sudo apt-get install -y --no-install-recommends "$@" >&2
  }
}

install_missing() {
  local need=()
  command -v emcc >/dev/null || need+=(emscripten)
  # A node or npm from outside Debian is used as it is: Debian's npm would
  # refuse to install beside it.
  command -v node >/dev/null || need+=(nodejs)
  command -v npm >/dev/null || need+=(npm)
  command -v python3 >/dev/null || need+=(python3)
  if [ "${#need[@]}" -gt 0 ]; then
    echo "== Installing ${need[*]}" >&2
    apt_install "${need[@]}"
  fi
  # The page's npm packages exactly as the lock file pins them.
  local stamp="$ROOT/node_modules/.dicedare-lock.json"
  if ! cmp -s "$ROOT/package-lock.json" "$stamp"; then
    echo "== npm ci" >&2
    (cd "$ROOT" && npm ci --ignore-scripts --no-audit --no-fund >&2)
    cp "$ROOT/package-lock.json" "$stamp"
  fi
}

# emcc's optimizer runs on node with Debian's node modules (acorn and the
# rest); a node from elsewhere does not see them unless told.
emcc_run() {
  NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs" emcc "$@"
}

build() {
  local version
  version=$(sed -n 's/^project(dicedare VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
  mkdir -p "$OUT" "$OBJ"
  # Everything but the other back ends (terminal, scripted, room), the SDL speaker
  # files, the terminal's main and the room server.
  local sources=()
  while IFS= read -r f; do sources+=("$f"); done < <(
    cd "$ROOT" && find src -name '*.cpp' \
      ! -path 'src/platform/terminal/*' ! -path 'src/platform/scripted/*' ! -path 'src/platform/devices/speaker*' ! -path 'src/main.cpp' \
      ! -path 'src/server/*' ! -path 'src/platform/room/*' | sort)
  local cflags=(-std=c++20 -Os -fno-exceptions -Wall -Wextra -Wpedantic -Werror
                -I"$ROOT/src" "-DDICEDARE_VERSION=\"$version\"")
  echo "== Compiling ${#sources[@]} files with $(emcc_run --version | sed -n 1p)" >&2
  export -f emcc_run
  export OBJ ROOT
  printf '%s\n' "${sources[@]}" | CFLAGS="${cflags[*]}" xargs -P "$(nproc)" -I{} bash -c '
    src="{}"; obj="$OBJ/${src//\//_}.o"
    if [ ! -f "$obj" ] || [ -n "$(find "$ROOT/src" -newer "$obj" -name "*.h" -print -quit)" ] || [ "$ROOT/$src" -nt "$obj" ]; then
      emcc_run $CFLAGS -c "$ROOT/$src" -o "$obj"
    fi'
  local objs=()
  for f in "${sources[@]}"; do objs+=("$OBJ/${f//\//_}.o"); done
  # Linked again only when an object or this script changed.
  local stale=0 o
  [ -f "$OBJ/dicedare.wasm" ] || stale=1
  for o in "${objs[@]}" "$ROOT/web.sh"; do [ "$o" -nt "$OBJ/dicedare.wasm" ] && stale=1; done
  if [ "$stale" -eq 1 ]; then
    echo "== Linking" >&2
    # Asyncify rewrites every function that might reach a wait so that its
    # stack can be put away and brought back. Through a call it cannot follow
    # (a virtual one, operator new's handler) it must assume the worst, and it
    # took in 230 functions, the picture's composing among them. These never
    # wait: allocation, the platform's accessor and its dice. Left out, 102
    # remain, the module is 30 % smaller and the game's steps run without the
    # checks. Whatever is listed here must never reach a wait, so the names
    # are whole (a pattern would take in whatever is named like them later),
    # and a name the module no longer has stops the build rather than
    # quietly instrumenting the function again.
    local log="$OBJ/link.log"
    emcc_run -Os -fno-exceptions "${objs[@]}" -o "$OBJ/dicedare.js" \
      -sASYNCIFY -sASYNCIFY_IMPORTS='["dd_js_wait","dd_js_stop","dd_js_file_lock"]' -sASYNCIFY_STACK_SIZE=65536 \
      -sASYNCIFY_REMOVE='["std::__2::__libcpp_allocate*","dd::CurrentPlatform()","dd::RandomBelow(unsigned short)"]' \
      -sENVIRONMENT=web -sFILESYSTEM=0 -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=0 \
      -sEXPORTED_FUNCTIONS='["_main","_dd_web_quit"]' 2>"$log" || { cat "$log" >&2; exit 1; }
    cat "$log" >&2
    if grep -q 'list contained a non-existing function name' "$log"; then
      rm -f "$OBJ/dicedare.wasm"
      echo "== Asyncify's list names a function the game no longer has (above)" >&2
      exit 1
    fi
  fi
  # The painter's pixel copies, a module of their own (about 1 KB) that the
  # page hands to its drawing worker. The page makes its memory, with a
  # maximum no larger than the one declared here (setCode in web/page/painter.js).
  if [ ! -f "$OBJ/pixels.wasm" ] || [ "$ROOT/web/pixels.cpp" -nt "$OBJ/pixels.wasm" ] || [ "$ROOT/web.sh" -nt "$OBJ/pixels.wasm" ]; then
    emcc_run -std=c++20 -O3 -fno-exceptions -Wall -Wextra -Wpedantic -Werror "$ROOT/web/pixels.cpp" -o "$OBJ/pixels.wasm" \
      --no-entry -sSTANDALONE_WASM -sIMPORTED_MEMORY -sINITIAL_MEMORY=65536 -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=1GB -sTOTAL_STACK=0 \
      -sEXPORTED_FUNCTIONS='["_copyRows","_fillRows"]'
  fi
  # One script for the page: the terminal parser, the game's loader (started
  # by the page once it knows the browser can run it), the painter's module,
  # the painter worker's script and the page's modules (web/page/) bundled
  # in import order. Its first line
  # asks V8 (Chromium 136 on) to compile every function while the file
  # streams in, on another thread, rather than each on the page's thread when
  # first called: the first frame comes about 10 % sooner. Other browsers
  # read a comment.
  rm -f "$OUT/main.js" "$OUT/xterm.js" "$OUT/xterm.css" "$OUT/addon-webgl.js" "$OUT"/*.gz "$OUT"/*.br
  node "$ROOT/web/build/bundle.js" "$ROOT/web/page/painter_worker.js" "$OBJ/painter_worker.js" --source dicedarePainterWorker
  node "$ROOT/web/build/bundle.js" "$ROOT/web/page/main.js" "$OBJ/page_modules.js"
  {
    echo '//# allFunctionsCalledOnLoad'
    echo '/* xterm.js headless (MIT), the terminal parser */'
    echo 'var XtermHeadless = (function () { var exports = {};'
    sed '/^\/\/# sourceMappingURL/d' "$ROOT/node_modules/@xterm/headless/lib-headless/xterm-headless.js"
    echo 'return exports; })();'
    echo 'function startDicedare(Module) {'
    cat "$OBJ/dicedare.js"
    echo 'return Module; }'
    echo "var dicedarePixels = '$(base64 -w0 "$OBJ/pixels.wasm")';"
    cat "$OBJ/painter_worker.js" "$OBJ/page_modules.js"
  } > "$OUT/page.js.tmp"
  mv "$OUT/page.js.tmp" "$OUT/page.js"
  # The style sheet goes into the page itself: a sheet of its own would cost
  # a round trip before the first paint (seconds on a slow link), and the
  # page says it is loading from that first paint. The module's size is
  # written in for the loading word's progress.
  rm -f "$OUT/style.css"
  node -e 'const fs = require("fs");
           const [page, css, out, bytes] = process.argv.slice(1);
           const link = "<link rel=\"stylesheet\" href=\"style.css\">";
           const html = fs.readFileSync(page, "utf8");
           if (!html.includes(link) || !html.includes("data-wasm-bytes=\"\"")) throw new Error(page + " lost its style link or size");
           fs.writeFileSync(out, html.replace(link, () => "<style>\n" + fs.readFileSync(css, "utf8") + "</style>")
                                     .replace("data-wasm-bytes=\"\"", "data-wasm-bytes=\"" + bytes + "\""));' \
    "$ROOT/web/index.html" "$ROOT/web/style.css" "$OUT/index.html" "$(stat -c %s "$OBJ/dicedare.wasm")"
  cp "$OBJ/dicedare.wasm" "$OUT/"
  rm -f "$OUT/dicedare.js"
  # Icons, the manifest and the service worker that keeps the page offline,
  # its cache named by a hash of every file above.
  node "$ROOT/web/build/offline.js" "$OUT"
  # Served compressed: every file once as gzip and once as brotli beside it.
  local f
  for f in index.html page.js dicedare.wasm manifest.webmanifest icon.svg sw.js; do
    gzip -9 -n -k -f "$OUT/$f"
    node -e 'const z = require("zlib"), fs = require("fs"), f = process.argv[1];
             fs.writeFileSync(f + ".br", z.brotliCompressSync(fs.readFileSync(f),
               { params: { [z.constants.BROTLI_PARAM_QUALITY]: 11 } }));' "$OUT/$f"
  done
  echo "== Built $OUT/index.html" >&2
}

install_missing
build
if [ "${1:-}" != "build" ]; then
  echo "== Serving http://localhost:$PORT/ (Ctrl-C ends)" >&2
  exec python3 "$ROOT/web/build/serve.py" "$OUT" "$PORT"
fi
