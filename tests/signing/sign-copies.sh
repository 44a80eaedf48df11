#!/usr/bin/env bash
# Signs copies of executables with a throwaway key (throwaway-keys.sh), the way a release is signed
# (scripts/sign-release.sh), for tests that run signed files:
#
# sign-copies.sh OUT_DIR FILE...
#
# OUT_DIR/NAME is the signed copy of each FILE; each is checked with osslsigncode verify.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$1
shift
rm -rf "$out"
mkdir -p "$out/keys"
# A throwaway password: only this folder's keys use it.
head -c 18 /dev/urandom | base64 >"$out/keys/password"
bash "$here/throwaway-keys.sh" "$out/keys" "$out/keys/password"
signed=()
for file in "$@"; do
  cp "$file" "$out/"
  signed+=("$out/$(basename "$file")")
done
# Now: the certificates were issued a moment ago, and a signature must not predate them.
SOURCE_DATE_EPOCH=$(date +%s) bash "$here/../../scripts/sign-release.sh" \
  "CODE_SIGN_PKCS12=$out/keys/codesign.p12" "CODE_SIGN_PASSWORD_FILE=$out/keys/password" \
  -- "${signed[@]}"
for file in "${signed[@]}"; do
  osslsigncode verify -CAfile "$out/keys/ca.pem" -in "$file" >"$file.verify.log" 2>&1 ||
    { cat "$file.verify.log" >&2 && exit 1; }
done
