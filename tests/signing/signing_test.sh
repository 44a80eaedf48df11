#!/usr/bin/env bash
# The signed release, made by scripts/build.sh with keys of a throwaway authority
# (throwaway-keys.sh), in a copy of the source committed to a git repository of its own:
#
# - both Windows files verify with the authority (osslsigncode verify), with the commit's time as
#   their signing time; one flipped byte makes the verification fail; SHA256SUMS lists the signed
#   files; the native files are untouched;
# - a second signed build, later and in another time zone, gives the same bytes; with the
#   signature removed each file is the unsigned build's; a key without a password signs too, and
#   the same key on a token (SoftHSM) signs the same bytes;
# - a wrong password or PIN, a missing password, a missing key, a certificate not for code signing
#   and incomplete or conflicting settings stop the build, each with its one-line reason;
# - the password is in no file of the build tree or dist/, in no log and on no command line
#   (openssl and osslsigncode are started through wrappers that write their arguments down),
#   and no signing setting reaches CMake's cache;
# - a timestamp from a timestamp authority on this machine (timestamp_authority.py) verifies;
# - scripts/check-signed-release.sh accepts the signed release and rejects a changed one.
#
# signing_test.sh SOURCE_DIR
set -euo pipefail
# shellcheck source=../copy-source.sh
source "$(dirname "$0")/../copy-source.sh"
source_dir=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
start=$SECONDS

work=$(mktemp -d "${TMPDIR:-/tmp}/zorx-signing.XXXXXX")
authority=
cleanup() {
  if [ -n "$authority" ]; then kill "$authority" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
unset SOURCE_DATE_EPOCH

failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}
pass() { echo "ok: $*"; }

# The keys, made before the commit, so that the commit's time lies in their validity.
password="Tajné heslo $RANDOM$RANDOM žluťoučký kůň"
printf '%s\n' "$password" >"$work/password"
printf 'not the password\n' >"$work/wrong-password"
keys=$work/keys
bash "$here/throwaway-keys.sh" "$keys" "$work/password"

# The source as git sees it in SOURCE_DIR's work tree (uncommitted changes included), committed.
src=$work/src
mkdir -p "$src"
copy_source "$source_dir" "$src"
sleep 1
commit_time=$(date +%s)
git -C "$src" init -q
git -C "$src" add -A
GIT_AUTHOR_DATE="@$commit_time +0000" GIT_COMMITTER_DATE="@$commit_time +0000" \
  git -C "$src" -c user.name=Test -c user.email=test@localhost commit -qm release

# Every openssl and osslsigncode started by the build writes its arguments down first.
mkdir -p "$work/wrappers"
for tool in openssl osslsigncode; do
  real=$(command -v "$tool")
  printf '#!/bin/sh\nprintf "%%s\\n" "%s $*" >>%s/command-lines.log\nexec %s "$@"\n' \
    "$tool" "$work" "$real" >"$work/wrappers/$tool"
  chmod +x "$work/wrappers/$tool"
done
touch "$work/command-lines.log"

# build NAME [SETTINGS...]: scripts/build.sh in the copy; dist/ kept as $work/NAME, the output as
# $work/NAME.log. Returns the build's exit code.
build() {
  local name=$1 rc=0
  shift
  (cd "$src" && PATH=$work/wrappers:$PATH bash scripts/build.sh -DZORX_TESTS=OFF "$@") \
    >"$work/$name.log" 2>&1 || rc=$?
  if [ $rc -eq 0 ]; then
    rm -rf "${work:?}/$name"
    cp -r "$src/dist" "$work/$name"
  fi
  return $rc
}
sign_with_password=("-DCODE_SIGN_PKCS12=$keys/codesign.p12" "-DCODE_SIGN_PASSWORD_FILE=$work/password")
windows_files=(ZORX_Czech.exe archive-digest.exe)

echo "== the unsigned build"
build unsigned || { cat "$work/unsigned.log" && exit 1; }
echo "== signed, with a password"
build signed "${sign_with_password[@]}" || { cat "$work/signed.log" && exit 1; }
sed -n '/^Signed as/p' "$work/signed.log"

expected_time=$(LC_ALL=C date -u -d "@$commit_time" '+%b %e %H:%M:%S %Y GMT')
for f in "${windows_files[@]}"; do
  signed=$work/signed/$f
  if output=$(osslsigncode verify -CAfile "$keys/ca.pem" -in "$signed" 2>&1) &&
    grep -qx Succeeded <<<"$output"; then
    pass "$f verifies with the authority"
  else
    fail "$f does not verify:"$'\n'"$output"
  fi
  signing_time=$(sed -n 's/^[[:space:]]*Signing time: //p' <<<"$output" | head -n 1)
  [ "$signing_time" = "$expected_time" ] && pass "$f signed at the commit's time, $signing_time" ||
    fail "$f signed at '$signing_time', not at the commit's time '$expected_time'"
  grep -q "^Message digest algorithm *: *SHA256" <<<"$output" || fail "$f: not signed with SHA-256:"$'\n'"$output"

  flipped=$work/flipped-$f
  cp "$signed" "$flipped"
  offset=$(($(stat -c %s "$signed") / 3))
  byte=$(od -An -tu1 -j "$offset" -N1 "$flipped" | tr -d ' ')
  printf "$(printf '\\%03o' $((byte ^ 1)))" | dd of="$flipped" bs=1 seek="$offset" conv=notrunc status=none
  cmp -s "$signed" "$flipped" && fail "the byte at $offset was not flipped"
  if osslsigncode verify -CAfile "$keys/ca.pem" -in "$flipped" >"$work/flipped.log" 2>&1; then
    fail "$f with the byte at $offset flipped still verifies"
  else
    pass "$f with one byte flipped fails to verify"
  fi

  osslsigncode remove-signature -in "$signed" -out "$work/removed-$f" >/dev/null
  cmp -s "$work/removed-$f" "$work/unsigned/$f" &&
    pass "$f with its signature removed is the unsigned build's" ||
    fail "$f with its signature removed differs from the unsigned build's"
  cmp -s "$signed" "$work/unsigned/$f" && fail "$f in the signed dist/ is not signed"
done
for f in linux/zorx-czech linux/archive-digest; do
  cmp -s "$work/signed/$f" "$work/unsigned/$f" && pass "$f untouched" || fail "$f changed by signing"
done
if (cd "$work/signed" && sha256sum --quiet -c SHA256SUMS); then
  pass "SHA256SUMS lists the signed files"
else
  fail "SHA256SUMS does not match the signed files"
fi

echo "== signed again, later, in another time zone and locale"
sleep 1
TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 build signed-again "${sign_with_password[@]}" ||
  { cat "$work/signed-again.log" && exit 1; }
if diff -r "$work/signed" "$work/signed-again" >/dev/null; then
  pass "the two signed builds are byte-identical"
else
  fail "the two signed builds differ: $(diff -rq "$work/signed" "$work/signed-again" | tr '\n' ' ')"
fi

echo "== a key without a password"
build nopw "-DCODE_SIGN_PKCS12=$keys/codesign-nopw.p12" || { cat "$work/nopw.log" && exit 1; }
for f in "${windows_files[@]}"; do
  osslsigncode verify -CAfile "$keys/ca.pem" -in "$work/nopw/$f" >/dev/null 2>&1 &&
    pass "$f signed with the key without a password verifies" ||
    fail "$f signed with the key without a password does not verify"
done

echo "== a key on a token"
# SoftHSM, a token in files, holding the same key: an RSA signature depends on the key and the
# signed bytes alone, so the files must be the ones signed from the PKCS#12 file.
export SOFTHSM2_CONF=$work/softhsm/softhsm2.conf
mkdir -p "$work/softhsm/objects"
printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' \
  "$work/softhsm/objects" >"$SOFTHSM2_CONF"
pin=$RANDOM$RANDOM
printf '%s\n' "$pin" >"$work/softhsm/pin"
printf '0000\n' >"$work/softhsm/wrong-pin"
softhsm2-util --init-token --free --label zorx-test --pin "$pin" --so-pin "$pin$pin" >/dev/null
softhsm2-util --import "$keys/codesign.key" --token zorx-test --label signing --id 01 \
  --pin "$pin" >/dev/null
cat "$keys/codesign.pem" "$keys/ca.pem" >"$work/softhsm/chain.pem"
token=("-DCODE_SIGN_PKCS11_MODULE=/usr/lib/softhsm/libsofthsm2.so"
  "-DCODE_SIGN_PKCS11_KEY=pkcs11:token=zorx-test;object=signing;type=private"
  "-DCODE_SIGN_CERT=$work/softhsm/chain.pem")
build token "${token[@]}" "-DCODE_SIGN_PASSWORD_FILE=$work/softhsm/pin" ||
  { cat "$work/token.log" && exit 1; }
if diff -r "$work/signed" "$work/token" >/dev/null; then
  pass "the key on the token signs the same bytes as the key in the PKCS#12 file"
else
  fail "signed on the token, the files differ: $(diff -rq "$work/signed" "$work/token" | tr '\n' ' ')"
fi

echo "== keys that cannot sign"
# SETTINGS|the one line the build must end with
refusals=(
  "-DCODE_SIGN_PKCS12=$keys/codesign.p12 -DCODE_SIGN_PASSWORD_FILE=$work/wrong-password|sign-release: wrong password for the key CODE_SIGN_PKCS12=$keys/codesign.p12 (CODE_SIGN_PASSWORD_FILE)"
  "-DCODE_SIGN_PKCS12=$keys/codesign.p12|sign-release: the key CODE_SIGN_PKCS12=$keys/codesign.p12 has a password: give it with CODE_SIGN_PASSWORD_FILE"
  "-DCODE_SIGN_PKCS12=$keys/tls.p12 -DCODE_SIGN_PASSWORD_FILE=$work/password|sign-release: the certificate 'CN=localhost' is not for code signing (no Code Signing extended key usage)"
  "-DCODE_SIGN_PKCS12=$keys/absent.p12 -DCODE_SIGN_PASSWORD_FILE=$work/password|sign-release: cannot read the key CODE_SIGN_PKCS12=$keys/absent.p12: no such file"
  "-DCODE_SIGN_PKCS12=$keys/ca.pem|sign-release: cannot read the key CODE_SIGN_PKCS12=$keys/ca.pem: not a PKCS#12 file"
  "-DCODE_SIGN_PKCS12=$keys/codesign.p12 -DCODE_SIGN_PASSWORD_FILE=$work/absent|sign-release: cannot read the password file CODE_SIGN_PASSWORD_FILE=$work/absent: no such file"
  "${token[*]} -DCODE_SIGN_PASSWORD_FILE=$work/softhsm/wrong-pin|sign-release: the token refused the PIN (CODE_SIGN_PASSWORD_FILE)"
  "${token[0]} ${token[2]}|sign-release: a key on a token needs CODE_SIGN_PKCS11_KEY too"
  "${token[*]} -DCODE_SIGN_PKCS12=$keys/codesign.p12|sign-release: CODE_SIGN_PKCS12 and CODE_SIGN_PKCS11_MODULE exclude each other"
)
before=$(cd "$src/dist" && sha256sum ZORX_Czech.exe)
for refusal in "${refusals[@]}"; do
  IFS=' ' read -r -a settings <<<"${refusal%%|*}"
  wanted=${refusal#*|}
  if build refused "${settings[@]}"; then
    fail "the build went on with ${settings[*]}"
    continue
  fi
  # Refused before the build (dist/ as it was) or after it (no dist/): never an unsigned release.
  if [ -e "$src/dist" ] && [ "$(cd "$src/dist" && sha256sum ZORX_Czech.exe)" != "$before" ]; then
    fail "with ${settings[*]} the refused build left another dist/"
  fi
  got=$(grep -c . "$work/refused.log" || true)
  last=$(tail -n 1 "$work/refused.log")
  if [ "$last" = "$wanted" ] && [ "$(grep -c '^sign-release:' "$work/refused.log")" -eq 1 ]; then
    pass "refused: $wanted"
  else
    fail "with ${settings[*]} the build ended with ($got lines):"$'\n'"$(cat "$work/refused.log")"$'\n'"wanted: $wanted"
  fi
done

echo "== a timestamp"
python3=/usr/bin/python3
"$python3" "$here/timestamp_authority.py" "$keys" "$work/port" 2>"$work/authority.log" &
authority=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break || sleep 0.1; done
[ -s "$work/port" ] || { cat "$work/authority.log" && exit 1; }
url=http://127.0.0.1:$(cat "$work/port")/
build timestamped "${sign_with_password[@]}" "-DCODE_SIGN_TIMESTAMP_URL=$url" ||
  { cat "$work/timestamped.log" "$work/authority.log" && exit 1; }
for f in "${windows_files[@]}"; do
  output=$(osslsigncode verify -CAfile "$keys/ca.pem" -TSA-CAfile "$keys/ca.pem" \
    -in "$work/timestamped/$f" 2>&1) || true
  if grep -qx Succeeded <<<"$output" && grep -qi "^Timestamp.*verif.*ok\|^Timestamp Verified" <<<"$output"; then
    pass "$f carries a timestamp that verifies"
  else
    fail "$f: the timestamp does not verify:"$'\n'"$output"
  fi
  osslsigncode remove-signature -in "$work/timestamped/$f" -out "$work/removed-ts-$f" >/dev/null
  cmp -s "$work/removed-ts-$f" "$work/unsigned/$f" ||
    fail "$f, timestamped, with its signature removed differs from the unsigned build's"
done

echo "== the password stays secret"
leaks=$(grep -rlF -- "$password" "$src" "$work"/*.log "$work"/signed* "$work"/nopw "$work"/timestamped \
  2>/dev/null || true)
[ -z "$leaks" ] && pass "the password is in no file of the build tree, dist/ or the logs" ||
  fail "the password is in: $leaks"
grep -c . "$work/command-lines.log" | sed 's/^/command lines written down: /'
grep -q "^osslsigncode sign .*-readpass $work/password" "$work/command-lines.log" ||
  fail "osslsigncode was not given the password file"
grep -qF -- "$password" "$work/command-lines.log" && fail "the password is on a command line"
grep -l CODE_SIGN "$src"/build/*/CMakeCache.txt && fail "a signing setting is in CMake's cache"

echo "== check-signed-release.sh"
changed=$work/changed-release
cp -r "$work/signed" "$changed"
# A launcher that is not this source's, signed with the same key: it verifies all the same.
cp "$work/unsigned/ZORX_Czech.exe" "$changed/ZORX_Czech.exe"
printf 'x' | dd of="$changed/ZORX_Czech.exe" bs=1 seek=$(($(stat -c %s "$changed/ZORX_Czech.exe") / 3)) \
  conv=notrunc status=none
SOURCE_DATE_EPOCH=$commit_time bash "$src/scripts/sign-release.sh" \
  "${sign_with_password[@]#-D}" -- "$changed/ZORX_Czech.exe" >/dev/null
osslsigncode verify -CAfile "$keys/ca.pem" -in "$changed/ZORX_Czech.exe" >/dev/null 2>&1 ||
  fail "the changed launcher, signed, does not verify"
(cd "$changed" && sha256sum ZORX_Czech.exe archive-digest.exe linux/zorx-czech linux/archive-digest \
  expected-data-digest.txt >SHA256SUMS)
if (cd "$src" && bash scripts/check-signed-release.sh "$work/signed" "$changed") >"$work/check.log" 2>&1; then
  fail "check-signed-release.sh accepted a changed launcher:"$'\n'"$(cat "$work/check.log")"
elif grep -q "^same: ZORX_Czech.exe, with its signature removed" "$work/check.log" &&
  grep -q "^MISMATCH: ZORX_Czech.exe, with its signature removed" "$work/check.log" &&
  [ "$(grep -c '^MISMATCH' "$work/check.log")" -eq 1 ]; then
  pass "check-signed-release.sh accepts the signed release and rejects the changed launcher"
else
  fail "check-signed-release.sh:"$'\n'"$(cat "$work/check.log")"
fi

echo "took $((SECONDS - start)) s"
if [ $failed -ne 0 ]; then exit 1; fi
echo "PASS: the signed release verifies, reproduces, and keeps its secrets"
