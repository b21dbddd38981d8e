#!/usr/bin/env bash
# Renders a chart wheel SVG to PNG in headless Chromium so that a person can look at it.
# Usage: scripts/render_chart.sh chart.svg [chart.png] [size in px, default 600]
# Installs Debian's chromium package when no Chromium is on PATH.
set -euo pipefail
svg="$(realpath "${1:?usage: render_chart.sh chart.svg [chart.png] [size]}")"
png="$(realpath -m "${2:-${svg%.svg}.png}")"
size="${3:-600}"
browser="$(command -v chromium || command -v chromium-browser || true)"
if [ -z "$browser" ]; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq chromium >/dev/null
    browser="$(command -v chromium)"
fi
profile="$(mktemp -d)"
trap 'rm -rf "$profile"' EXIT
# A page that shows the SVG at its own size on white, so the screenshot is the wheel.
cat > "$profile/page.html" <<HTML
<!doctype html><html><body style="margin:0;background:#fff">
<img src="file://$svg" width="$size" height="$size"></body></html>
HTML
"$browser" --headless --no-sandbox --disable-gpu --hide-scrollbars \
    --user-data-dir="$profile" --allow-file-access-from-files \
    --window-size="$size,$size" --screenshot="$png" "file://$profile/page.html" 2>/dev/null
echo "rendered $png"
