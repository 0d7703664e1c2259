#!/usr/bin/env bash
# The LV2 bundle describes an instrument with a stereo output and a MIDI input, under its URI.
set -euo pipefail
plugins_dir=$1 uri=$2
info=$(LV2_PATH="$plugins_dir:/usr/lib/lv2" lv2info "$uri")
fail() { echo "lv2 bundle: $1"; echo "$info"; exit 1; }
grep -q "Class: *Instrument Plugin" <<<"$info" || fail "not an instrument"
grep -q "Name: *Orevan Tessarel" <<<"$info" || fail "wrong name"
# Each port's types are listed on the lines from "Type:" up to "Symbol:".
port_kinds=$(awk '/^\tPort [0-9]+:/ { if (t != "") print t; t = "" }
                  /Type:/ { on = 1 } /Symbol:/ { on = 0 }
                  on { t = t " " $NF } END { if (t != "") print t }' <<<"$info")
audio_outputs=$(grep "AudioPort" <<<"$port_kinds" | grep -c "OutputPort" || true)
audio_inputs=$(grep "AudioPort" <<<"$port_kinds" | grep -c "InputPort" || true)
[ "$audio_outputs" -eq 2 ] && [ "$audio_inputs" -eq 0 ] || fail "expected two audio outputs and no audio input"
# lilv does not print what an event port supports, so read the plug-in's description itself.
ttl="$plugins_dir/Orevan Tessarel.lv2/dsp.ttl"
awk '/lv2:InputPort/,/\]/' "$ttl" | grep -q "midi:MidiEvent" || fail "the input port takes no MIDI"
awk '/lv2:OutputPort/,/\]/' "$ttl" | grep -q "midi:MidiEvent" || fail "no MIDI output port for the accompaniment"
# Key, style, pattern and voicing list their values by name.
for label in '"C"' '"B"' '"Off"' '"Wide"' '"Pop"' '"R&B · Soul"' '"Afro · Amapiano"' '"D♭"' '"F♯"' '"Plain"' '"sus4"' '"add9"'; do
  grep -rqF "rdfs:label $label" "$plugins_dir/Orevan Tessarel.lv2" || fail "no scale point named $label"
done
# The genre names are UTF-8, not UTF-8 read as Latin-1 and written again.
! grep -q "Â" "$plugins_dir/Orevan Tessarel.lv2/"*.ttl || fail "mojibake in the description"
echo "lv2 bundle: instrument with a stereo output, MIDI input and output at $uri, named choices"
