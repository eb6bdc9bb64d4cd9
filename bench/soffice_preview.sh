#!/bin/bash
# LibreOffice's headless conversion to HTML of the sample attachments, beside
# AttachmentPreviewBench's previews: each attachment of the messages (default:
# the samples' every-format.eml, else the samples that hold its formats
# between them) is extracted with python3's email package into a temporary
# folder and converted RUNS times (default 5) by `soffice --headless
# --convert-to html`; the median wall time of a conversion is printed per
# file. Each conversion is a new soffice process, as a caller that shells out
# gets it: the first line measures that start alone (a one-line text file).
# A private profile, made by a run not counted, keeps the user's untouched.
# LibreOffice is no dependency of the build or the tests: without soffice the
# script says so and exits 0.
#
#   bench/soffice_preview.sh [message files...]
#
# The benchmark's large documents: AttachmentPreviewBench --write-large=FILE,
# then this script with FILE.
set -eu

soffice=$(command -v soffice || command -v libreoffice || true)
if [ -z "$soffice" ]; then
  echo "soffice is not installed: no LibreOffice figures (it is not a dependency of the build or the tests)."
  exit 0
fi

runs=${RUNS:-5}
samples="$(cd "$(dirname "$0")/.." && pwd)/tests/fixtures/samples/mail"
if [ $# -gt 0 ]; then
  messages=("$@")
elif [ -f "$samples/every-format.eml" ]; then
  messages=("$samples/every-format.eml")
else
  messages=()
  for name in documents workbook launch pitch ledger text-documents scanned-report attachments; do
    messages+=("$samples/$name.eml")
  done
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
profile="file://$work/profile"

# Extracts each message's attachments into $work/files/<message>/, one file per line printed.
python3 - "$work/files" "${messages[@]}" <<'EOF'
import email, email.policy, os, sys

out = sys.argv[1]
for path in sys.argv[2:]:
    with open(path, "rb") as f:
        message = email.message_from_binary_file(f, policy=email.policy.default)
    folder = os.path.join(out, os.path.basename(path))
    os.makedirs(folder, exist_ok=True)
    for index, part in enumerate(message.iter_attachments()):
        # Only the name's last component, so that a name cannot leave the folder.
        name = os.path.basename(part.get_filename() or "") or "attachment-%d" % index
        data = part.get_payload(decode=True)
        if data is None:
            continue
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
EOF

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Converts the file once into $work/out; prints the milliseconds, or "failed".
convert_once() {
  rm -rf "$work/out"
  local start end
  start=$(now_ms)
  "$soffice" -env:UserInstallation="$profile" --headless --convert-to html --outdir "$work/out" "$1" \
    >/dev/null 2>&1 || true
  end=$(now_ms)
  if ls "$work/out"/*.html >/dev/null 2>&1; then echo $((end - start)); else echo failed; fi
}

# The median of RUNS conversions of the file, or "failed".
median_ms() {
  local times=() t
  for _ in $(seq "$runs"); do
    t=$(convert_once "$1")
    [ "$t" = failed ] && { echo failed; return; }
    times+=("$t")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "LibreOffice: $("$soffice" --version 2>/dev/null | head -n 1)"
printf 'One line of text\n' > "$work/start.txt"
convert_once "$work/start.txt" >/dev/null  # makes the profile
echo "soffice --headless --convert-to html: median of $runs runs, one soffice process per run"
printf '%-22s %-28s %9s %10s\n' message attachment size median
printf '%-22s %-28s %9s %10s\n' "(start alone)" start.txt "1 KB" "$(median_ms "$work/start.txt") ms"
for folder in "$work/files"/*/; do
  for file in "$folder"*; do
    [ -f "$file" ] || continue
    size=$((($(stat -c %s "$file") + 1023) / 1024))
    result=$(median_ms "$file")
    [ "$result" = failed ] || result="$result ms"
    printf '%-22s %-28s %6s KB %10s\n' "$(basename "$folder")" "$(basename "$file")" "$size" "$result"
  done
done
