#!/usr/bin/env bash
# Re-render resources/piano/ (Tessarel's grand-piano recordings) from the
# "Grand Piano" preset of Debian's MuseScore General soundfont.
# Installs the Debian packages it needs, renders in a temporary folder and
# writes the 120 .ogg files, index.json and LICENSE.txt. Deterministic: a second
# run gives byte-identical files.
#
#   tools/render_piano/render.sh            # build the set
#   tools/render_piano/render.sh --tune     # print C2/C4/C6 levels per velocity
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# sox is not used by the pipeline, but it is handy for checking the results
# (soxi, spectrograms).
packages=(fluidsynth musescore-general-soundfont-lossless vorbis-tools sox python3 python3-numpy)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  echo "render.sh: installing ${missing[*]}"
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}" >/dev/null
fi

# Debian's own python3, which has python3-numpy; fluidsynth runs one note at a time.
exec /usr/bin/python3 "$here/render_piano.py" --out "$here/../../resources/piano" "$@"
