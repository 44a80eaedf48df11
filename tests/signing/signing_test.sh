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
#   (one for web servers, one for Microsoft's "Individual Code Signing" alone), an expired or not
#   yet valid one, one valid at the commit's time but expired by the signing, one valid now with
#   SOURCE_DATE_EPOCH after its end, a password file of two lines, a PKCS#12 file without a key,
#   and incomplete or conflicting settings stop the build, each with its one-line reason, all but
#   the PIN before anything is built;
# - a certificate renewed after the commit signs at its own start, verifies and reproduces;
# - files named relatively, with a leading dash, are taken from the folder the build or the
#   signing was started in; two files of one name in two folders are both signed;
# - the password is in no file of the build tree or dist/, in no log and on no command line
#   (openssl and osslsigncode are started through wrappers that write their arguments down),
#   and no signing setting reaches CMake's cache;
# - a timestamp from a timestamp authority on this machine (timestamp_authority.py) verifies;
# - scripts/check-signed-release.sh accepts the signed release (timestamped too, and in a folder
#   whose name begins with a dash) and names what is wrong with a changed one, each change refused
#   by the one rule it breaks: a file replaced; bytes appended inside the certificate table, or
#   after a signed or a native file's end; in the signature, an unauthenticated blob, a
#   certificate of no chain (one of them with the authority's name and key identifier), a second
#   signature nested in the first; a line of SHA256SUMS
#   removed, wrong for its genuine file, or ended in CRLF; a NUL in SHA256SUMS; a file removed,
#   with its line or without; a file added, with a line or without, one named with a line break
#   among them; a file replaced by a symbolic link to a genuine copy; a tool's version differing
#   in BUILDINFO.
#
# signing_test.sh SOURCE_DIR
set -euo pipefail
# shellcheck source=../copy-source.sh
source "$(dirname "$0")/../copy-source.sh"
source_dir=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
start=$SECONDS

work=$(mktemp -d "${TMPDIR:-/tmp}/zorx-signing.XXXXXX")
authority= checks=()
# tree PID: PID and the processes under it, gathered before any is stopped.
tree() {
  local child
  echo "$1"
  for child in $(ps -o pid= --ppid "$1"); do tree "$child"; done
}
cleanup() {
  if [ -n "$authority" ]; then kill "$authority" 2>/dev/null || true; fi
  # A check still running, with its build.
  for check in "${checks[@]}"; do
    # shellcheck disable=SC2046 # one pid a word
    kill $(tree "$check") 2>/dev/null || true
  done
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
day=86400
now=$(date +%s)
expired=("$((now - 30 * day))" "$((now - day))")
future=("$((now + day))" "$((now + 30 * day))")
bash "$here/issue-codesign.sh" "$keys" expired "${expired[@]}" "$work/password"
bash "$here/issue-codesign.sh" "$keys" future "${future[@]}" "$work/password"
shown() { date -u -d "@$1" '+%Y-%m-%d %H:%M:%S UTC'; }
printf '%s\nand a second line\n' "$password" >"$work/two-line-password"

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
# Valid at the commit's time, expired a moment later: by the time it signs, the signing is after it.
lapsed=("$((commit_time - 30 * day))" "$((commit_time + 1))")
bash "$here/issue-codesign.sh" "$keys" lapsed "${lapsed[@]}" "$work/password"

# Every openssl and osslsigncode started by the build writes its arguments down first.
mkdir -p "$work/wrappers"
for tool in openssl osslsigncode; do
  real=$(command -v "$tool")
  printf '#!/bin/sh\nprintf "%%s\\n" "%s $*" >>%s/command-lines.log\nexec %s "$@"\n' \
    "$tool" "$work" "$real" >"$work/wrappers/$tool"
  chmod +x "$work/wrappers/$tool"
done
touch "$work/command-lines.log"

# build NAME [SETTINGS...]: scripts/build.sh of the copy, started in $started_in, with a pin that
# check-signed-release.sh must take from the release, and with the wrappers unless $unwrapped is
# set; dist/ kept as $work/NAME, the output as $work/NAME.log. Returns the build's exit code.
release_pin=0123456789ABCDEF0123456789ABCDEF
started_in=$src
build() {
  local name=$1 rc=0 path=$work/wrappers:$PATH
  shift
  [ -z "${unwrapped:-}" ] || path=$PATH
  (cd "$started_in" && PATH=$path bash "$src/scripts/build.sh" -DZORX_TESTS=OFF \
    "-DEXPECTED_DATA_DIGEST=$release_pin" "$@") >"$work/$name.log" 2>&1 || rc=$?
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

echo "== timestamped, with an authority on this machine"
python3=/usr/bin/python3
"$python3" "$here/timestamp_authority.py" "$keys" "$work/port" 2>"$work/authority.log" &
authority=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break || sleep 0.1; done
[ -s "$work/port" ] || { cat "$work/authority.log" && exit 1; }
url=http://127.0.0.1:$(cat "$work/port")/
build timestamped "${sign_with_password[@]}" "-DCODE_SIGN_TIMESTAMP_URL=$url" ||
  { cat "$work/timestamped.log" "$work/authority.log" && exit 1; }

echo "== check-signed-release.sh"
# The release as this machine builds it: the wrappers are tools of their own, which BUILDINFO names.
unwrapped=1 build release "${sign_with_password[@]}" || { cat "$work/release.log" && exit 1; }
# Each case is a copy of that release, changed by its function; one check of them all, whose
# lines about each, MISMATCH and the tools named, must be exactly those wanted.
sums() { (cd "$1" && sha256sum ZORX_Czech.exe archive-digest.exe linux/zorx-czech \
  linux/archive-digest expected-data-digest.txt BUILDINFO >SHA256SUMS); }
# A launcher that is not this source's, signed with the same key: it verifies all the same.
other_launcher() {
  cp "$work/unsigned/ZORX_Czech.exe" "$1/ZORX_Czech.exe"
  printf 'x' | dd of="$1/ZORX_Czech.exe" bs=1 seek=$(($(stat -c %s "$1/ZORX_Czech.exe") / 3)) \
    conv=notrunc status=none
  SOURCE_DATE_EPOCH=$commit_time bash "$src/scripts/sign-release.sh" \
    "${sign_with_password[@]#-D}" -- "$1/ZORX_Czech.exe" >/dev/null
  osslsigncode verify -CAfile "$keys/ca.pem" -in "$1/ZORX_Czech.exe" >/dev/null 2>&1 ||
    fail "the changed launcher, signed, does not verify"
}
untouched() { :; }
dash_folder() { :; } # its folder's name begins with a dash
timestamped() { cp "$work"/timestamped/*.exe "$1/" && sums "$1"; }
line_removed() { sed -i '/  archive-digest.exe$/d' "$1/SHA256SUMS"; }
# The sum of another of the release's files: each line looks right, one is for another file.
line_wrong() {
  sed -i "s|^[0-9a-f]*  linux/zorx-czech\$|$(sha256sum <"$1/linux/archive-digest" | cut -c1-64)  linux/zorx-czech|" \
    "$1/SHA256SUMS"
}
line_crlf() { sed -i 's/$/\r/' "$1/SHA256SUMS"; }
# After the last line, where bash's read drops it: sha256sum -c would not.
sums_nul() { printf '\0' >>"$1/SHA256SUMS"; }
file_removed() { rm "$1/linux/archive-digest"; }
file_and_line_removed() { file_removed "$1" && sed -i '/  linux\/archive-digest$/d' "$1/SHA256SUMS"; }
file_added() {
  file_added_unlisted "$1"
  (cd "$1" && sha256sum linux/libextra.so >>SHA256SUMS)
}
file_added_unlisted() { printf 'not built\n' >"$1/linux/libextra.so"; }
# One name, which a reader of lines takes for two files the build makes.
name_with_line_break() { cp "$1/ZORX_Czech.exe" "$1/ZORX_Czech.exe"$'\n'"BUILDINFO"; }
symbolic_link() {
  cp "$1/ZORX_Czech.exe" "$work/genuine-ZORX_Czech.exe"
  ln -sf "$work/genuine-ZORX_Czech.exe" "$1/ZORX_Czech.exe"
}
# Bytes appended inside the signature, the certificate table grown to hold them: the file still
# verifies, and with its signature removed it is the build's.
signature_padded() {
  /usr/bin/python3 "$here/pad_signature.py" "$1/ZORX_Czech.exe" "not from the source" && sums "$1"
  osslsigncode verify -CAfile "$keys/ca.pem" -in "$1/ZORX_Czech.exe" >"$work/padded.log" 2>&1 ||
    fail "the launcher with bytes in its signature does not verify:"$'\n'"$(cat "$work/padded.log")"
}
# What osslsigncode puts into a signature on request, each verifying all the same.
# replaced FOLDER COMMAND...: the launcher replaced by what COMMAND writes to $work/replaced.exe.
replaced() {
  local folder=$1
  shift
  rm -f "$work/replaced.exe"
  "$@" >"$work/replaced.log" 2>&1 || fail "$*:"$'\n'"$(cat "$work/replaced.log")"
  osslsigncode verify -CAfile "$keys/ca.pem" -in "$work/replaced.exe" >"$work/replaced.log" 2>&1 ||
    fail "the launcher made by $* does not verify:"$'\n'"$(cat "$work/replaced.log")"
  mv "$work/replaced.exe" "$folder/ZORX_Czech.exe" && sums "$folder"
}
signing=(-pkcs12 "$keys/codesign.p12" -readpass "$work/password" -h sha256 -time "$commit_time")
unauthenticated_blob() {
  replaced "$1" osslsigncode add -addUnauthenticatedBlob -in "$1/ZORX_Czech.exe" -out "$work/replaced.exe"
}
extra_certificate() {
  replaced "$1" osslsigncode sign "${signing[@]}" -ac "$keys/tsa.pem" \
    -in "$work/unsigned/ZORX_Czech.exe" -out "$work/replaced.exe"
}
nested_signature() {
  replaced "$1" osslsigncode sign "${signing[@]}" -nest -in "$1/ZORX_Czech.exe" -out "$work/replaced.exe"
}
# A certificate with the authority's name and key identifier, made with another key: bytes of
# anyone's choosing that the file's chain does not pass through.
impostor_certificate() {
  local identifier
  identifier=$(openssl x509 -in "$keys/ca.pem" -noout -ext subjectKeyIdentifier | sed -n '2s/ //gp')
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/impostor.key" -out "$work/impostor.pem" \
    -days 30 -set_serial 77 -subj "/CN=Throwaway Test CA" -addext "subjectKeyIdentifier=$identifier" \
    -addext "basicConstraints=critical,CA:true" -addext "keyUsage=critical,keyCertSign" 2>/dev/null
  replaced "$1" osslsigncode sign "${signing[@]}" -ac "$work/impostor.pem" \
    -in "$work/unsigned/ZORX_Czech.exe" -out "$work/replaced.exe"
}
appended_signed() { printf 'appended' >>"$1/ZORX_Czech.exe" && sums "$1"; }
appended_native() { printf 'appended' >>"$1/linux/zorx-czech" && sums "$1"; }
launcher_listed() { other_launcher "$1" && sums "$1"; }
launcher_unlisted() { other_launcher "$1" && sed -i '/  ZORX_Czech.exe$/d' "$1/SHA256SUMS"; }
# Another cmake and another MinGW-w64 compiler, as BUILDINFO says: the test needs no second
# toolchain, only the release's word for one. And a package named as a shell pattern, which names
# only itself.
tools_differ() {
  sed -i -e 's/^cmake .*/cmake 0.1-other/' -e 's/^g++-mingw-w64-i686-posix .*/g++-mingw-w64-i686-posix 0.2-other/' \
    "$1/BUILDINFO"
  printf '* 0.3-other\n' >>"$1/BUILDINFO"
  sums "$1"
}
ours() { sed -n "s/^$1 //p" "$work/release/BUILDINFO"; }
different=" differs from the build of the source with the release's signature attached"
# CASE|the lines wanted, separated by ;
cases=(
  "untouched|"
  "dash_folder|"
  "timestamped|"
  "line_removed|MISMATCH: archive-digest.exe: no line in the release's SHA256SUMS"
  "line_wrong|MISMATCH: linux/zorx-czech: not the file the release's SHA256SUMS lists"
  "line_crlf|MISMATCH: SHA256SUMS has CRLF line breaks (a carriage return ends line 1), which sha256sum -c takes as part of the names"
  "sums_nul|MISMATCH: SHA256SUMS holds a NUL byte"
  "file_removed|MISMATCH: linux/archive-digest: missing from the release"
  "file_and_line_removed|MISMATCH: linux/archive-digest: missing from the release"
  "file_added|MISMATCH: linux/libextra.so: in the release, but the source builds no such file;MISMATCH: linux/libextra.so: listed in the release's SHA256SUMS, but the source builds no such file"
  "file_added_unlisted|MISMATCH: linux/libextra.so: in the release, but the source builds no such file"
  "name_with_line_break|MISMATCH: ZORX_Czech.exe\\nBUILDINFO: in the release, but the source builds no such file"
  "symbolic_link|MISMATCH: ZORX_Czech.exe: a symbolic link"
  "signature_padded|MISMATCH: ZORX_Czech.exe: 24 bytes in its certificate table after its signature's own encoding and the zeros that align it"
  "unauthenticated_blob|MISMATCH: ZORX_Czech.exe: an unauthenticated attribute other than a timestamp in its signature: 1.3.6.1.4.1.42921.1.2.1"
  "extra_certificate|MISMATCH: ZORX_Czech.exe: a certificate in its signature in no chain of the signer's or the timestamp's: 'Common Name: Throwaway Timestamp Authority' (serial 4)"
  "impostor_certificate|MISMATCH: ZORX_Czech.exe: a certificate in its signature in no chain of the signer's or the timestamp's: 'Common Name: Throwaway Test CA' (serial 77)"
  "nested_signature|MISMATCH: ZORX_Czech.exe: a second signature, nested in the first"
  "appended_signed|MISMATCH: ZORX_Czech.exe: 8 bytes after its certificate table, at the file's end"
  "appended_native|MISMATCH: linux/zorx-czech, as it is, differs from the build of the source;  the release's BUILDINFO names the tools used here"
  "launcher_listed|MISMATCH: ZORX_Czech.exe$different;  the release's BUILDINFO names the tools used here"
  "launcher_unlisted|MISMATCH: ZORX_Czech.exe$different;MISMATCH: ZORX_Czech.exe: no line in the release's SHA256SUMS;  the release's BUILDINFO names the tools used here"
  "tools_differ|MISMATCH: BUILDINFO, as it is, differs from the build of the source;  another version: cmake 0.1-other in the release, $(ours cmake) here;  another version: g++-mingw-w64-i686-posix 0.2-other in the release, $(ours g++-mingw-w64-i686-posix) here;  another version: * 0.3-other in the release, none here"
)
folder() { if [ "$1" = dash_folder ]; then echo "-release-$1"; else echo "release-$1"; fi; }
releases=()
for c in "${cases[@]}"; do
  name=${c%%|*}
  cp -r "$work/release" "$work/$(folder "$name")"
  "$name" "$work/$(folder "$name")"
  releases+=("$(folder "$name")")
done
# Both checks, each building the source from scratch, run while the signing is tested: started in
# $work, with the releases named relatively.
(cd "$work" && exec bash "$src/scripts/check-signed-release.sh" "${releases[@]}") \
  >"$work/check.log" 2>&1 &
check_all=$!
(cd "$work" && exec bash "$src/scripts/check-signed-release.sh" release-untouched) \
  >"$work/check-untouched.log" 2>&1 &
check_untouched=$!
checks=("$check_all" "$check_untouched")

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
# WHEN|SETTINGS|the one line the build must end with. Refused "before" the build: that line is
# all it printed, and dist/ is as it was; "after" it, when signing: no dist/ at all. A setting
# SOURCE_DATE_EPOCH=... is the build's environment.
password_setting=-DCODE_SIGN_PASSWORD_FILE=$work/password
# A certificate valid now, and a signing time after its end.
codesign_end=$(date -u -d "$(openssl x509 -in "$keys/codesign.pem" -noout -enddate -dateopt iso_8601 |
  sed 's/^notAfter=//')" +%s)
refusals=(
  "before|-DCODE_SIGN_PKCS12=$keys/codesign.p12 -DCODE_SIGN_PASSWORD_FILE=$work/wrong-password|sign-release: wrong password for the key CODE_SIGN_PKCS12=$keys/codesign.p12 (CODE_SIGN_PASSWORD_FILE)"
  "before|-DCODE_SIGN_PKCS12=$keys/codesign.p12|sign-release: the key CODE_SIGN_PKCS12=$keys/codesign.p12 has a password: give it with CODE_SIGN_PASSWORD_FILE"
  "before|-DCODE_SIGN_PKCS12=$keys/tls.p12 $password_setting|sign-release: the certificate 'CN=localhost' is not for code signing (no Code Signing extended key usage, 1.3.6.1.5.5.7.3.3)"
  "before|-DCODE_SIGN_PKCS12=$keys/individual.p12 $password_setting|sign-release: the certificate 'CN=Lokalizace ZORX (individual)' is not for code signing (no Code Signing extended key usage, 1.3.6.1.5.5.7.3.3)"
  "before|-DCODE_SIGN_PKCS12=$keys/absent.p12 $password_setting|sign-release: cannot read the key CODE_SIGN_PKCS12=$keys/absent.p12: no such file"
  "before|-DCODE_SIGN_PKCS12=$keys/ca.pem|sign-release: cannot read the key CODE_SIGN_PKCS12=$keys/ca.pem: not a PKCS#12 file"
  "before|-DCODE_SIGN_PKCS12=$keys/codesign.p12 -DCODE_SIGN_PASSWORD_FILE=$work/absent|sign-release: cannot read the password file CODE_SIGN_PASSWORD_FILE=$work/absent: no such file"
  "before|-DCODE_SIGN_PKCS12=$keys/expired.p12 $password_setting|sign-release: the certificate 'O=Lokalizace ZORX (test),CN=Lokalizace ZORX (expired)' expired on $(shown "${expired[1]}")"
  "before|-DCODE_SIGN_PKCS12=$keys/lapsed.p12 $password_setting|sign-release: the certificate 'O=Lokalizace ZORX (test),CN=Lokalizace ZORX (lapsed)' expired on $(shown "${lapsed[1]}")"
  "before|-DCODE_SIGN_PKCS12=$keys/future.p12 $password_setting|sign-release: the certificate 'O=Lokalizace ZORX (test),CN=Lokalizace ZORX (future)' is not valid before $(shown "${future[0]}")"
  "before|SOURCE_DATE_EPOCH=$((codesign_end + 1)) ${sign_with_password[*]}|sign-release: the signing time $(shown $((codesign_end + 1))) is after the certificate 'CN=Lokalizace ZORX (test),O=Lokalizace ZORX (test)' expired on $(shown "$codesign_end")"
  "before|-DCODE_SIGN_PKCS12=$keys/codesign.p12 -DCODE_SIGN_PASSWORD_FILE=$work/two-line-password|sign-release: the password file CODE_SIGN_PASSWORD_FILE=$work/two-line-password has 2 lines: the password must be its only line"
  "before|-DCODE_SIGN_PKCS12=$keys/codesign-certonly.p12 $password_setting|sign-release: the file CODE_SIGN_PKCS12=$keys/codesign-certonly.p12 holds no private key, only certificates"
  "after|${token[*]} -DCODE_SIGN_PASSWORD_FILE=$work/softhsm/wrong-pin|sign-release: the token refused the PIN (CODE_SIGN_PASSWORD_FILE)"
  "before|${token[0]} ${token[2]}|sign-release: a key on a token needs CODE_SIGN_PKCS11_KEY too"
  "before|${token[*]} -DCODE_SIGN_PKCS12=$keys/codesign.p12|sign-release: CODE_SIGN_PKCS12 and CODE_SIGN_PKCS11_MODULE exclude each other"
)
before=$(cd "$src/dist" && sha256sum ZORX_Czech.exe)
while [ "$(date +%s)" -le "${lapsed[1]}" ]; do sleep 0.2; done
for refusal in "${refusals[@]}"; do
  when=${refusal%%|*}
  refusal=${refusal#*|}
  IFS=' ' read -r -a settings <<<"${refusal%%|*}"
  wanted=${refusal#*|}
  environment=()
  if [[ ${settings[0]} == SOURCE_DATE_EPOCH=* ]]; then
    environment=("${settings[0]}")
    settings=("${settings[@]:1}")
  fi
  if (for assignment in "${environment[@]}"; do export "${assignment?}"; done &&
    build refused "${settings[@]}"); then
    fail "the build went on with ${settings[*]}"
    continue
  fi
  got=$(grep -c . "$work/refused.log" || true)
  last=$(tail -n 1 "$work/refused.log")
  if [ "$when" = before ]; then
    if [ "$got" -ne 1 ] || [ "$(cd "$src/dist" && sha256sum ZORX_Czech.exe)" != "$before" ]; then
      fail "with ${settings[*]} the build was not refused before it started"
    fi
  elif [ -e "$src/dist" ]; then
    fail "with ${settings[*]} the refused build left a dist/"
    mkdir -p "$src/dist" && cp -r "$work/signed/." "$src/dist/"
  else
    # The next refusals compare dist/ with the one before them.
    mkdir -p "$src/dist" && cp -r "$work/signed/." "$src/dist/"
    before=$(cd "$src/dist" && sha256sum ZORX_Czech.exe)
  fi
  if [ "$last" = "$wanted" ] && [ "$(grep -c '^sign-release:' "$work/refused.log")" -eq 1 ]; then
    pass "refused $when the build: $wanted"
  else
    fail "with ${settings[*]} the build ended with ($got lines):"$'\n'"$(cat "$work/refused.log")"$'\n'"wanted: $wanted"
  fi
done

echo "== a certificate renewed after the commit"
# Signing at the commit's time would date the signature before the certificate: "not yet valid".
renewed_from=$(($(date +%s) + 1))
bash "$here/issue-codesign.sh" "$keys" renewed "$renewed_from" "$((renewed_from + 30 * day))" \
  "$work/password"
while [ "$(date +%s)" -lt "$renewed_from" ]; do sleep 0.2; done
renewed=("-DCODE_SIGN_PKCS12=$keys/renewed.p12" "$password_setting")
build renewed "${renewed[@]}" || { cat "$work/renewed.log" && exit 1; }
sed -n '/^Signed as/p' "$work/renewed.log"
TZ=Pacific/Kiritimati build renewed-again "${renewed[@]}" || { cat "$work/renewed-again.log" && exit 1; }
renewed_time=$(LC_ALL=C date -u -d "@$renewed_from" '+%b %e %H:%M:%S %Y GMT')
for f in "${windows_files[@]}"; do
  output=$(osslsigncode verify -CAfile "$keys/ca.pem" -in "$work/renewed/$f" 2>&1) || true
  signing_time=$(sed -n 's/^[[:space:]]*Signing time: //p' <<<"$output" | head -n 1)
  if grep -qx Succeeded <<<"$output" && [ "$signing_time" = "$renewed_time" ]; then
    pass "$f, signed with the renewed certificate, verifies, signed at its start ($signing_time)"
  else
    fail "$f, signed with the renewed certificate (from $renewed_time):"$'\n'"$output"
  fi
  cmp -s "$work/renewed/$f" "$work/renewed-again/$f" || fail "$f: two builds with the renewed certificate differ"
  osslsigncode remove-signature -in "$work/renewed/$f" -out "$work/removed-renewed-$f" >/dev/null
  cmp -s "$work/removed-renewed-$f" "$work/unsigned/$f" ||
    fail "$f, signed with the renewed certificate, with its signature removed differs from the unsigned build's"
done
diff -r "$work/renewed" "$work/renewed-again" >/dev/null &&
  pass "two builds with the renewed certificate are byte-identical"

echo "== files named relatively, with a leading dash, from another folder"
elsewhere=$work/elsewhere
mkdir -p "$elsewhere"
cp "$keys/codesign.p12" "$elsewhere/-codesign.p12"
cp "$work/password" "$elsewhere/-password"
cp "$work/unsigned/ZORX_Czech.exe" "$elsewhere/-launcher.exe"
started_in=$elsewhere
build relative -DCODE_SIGN_PKCS12=-codesign.p12 -DCODE_SIGN_PASSWORD_FILE=-password ||
  { cat "$work/relative.log" && exit 1; }
started_in=$src
diff -r "$work/signed" "$work/relative" >/dev/null &&
  pass "build.sh started elsewhere signs with the files named relatively to that folder" ||
  fail "signed with relative names from elsewhere, the files differ: $(diff -rq "$work/signed" "$work/relative" | tr '\n' ' ')"
if (cd "$elsewhere" && SOURCE_DATE_EPOCH=$commit_time bash "$src/scripts/sign-release.sh" \
  CODE_SIGN_PKCS12=-codesign.p12 CODE_SIGN_PASSWORD_FILE=-password -- -launcher.exe) \
  >"$work/dash.log" 2>&1 && cmp -s "$elsewhere/-launcher.exe" "$work/signed/ZORX_Czech.exe"; then
  pass "sign-release.sh signs a file named with a leading dash, with a key and password so named"
else
  fail "sign-release.sh with names beginning with a dash:"$'\n'"$(cat "$work/dash.log")"
fi
# The launcher and archive-digest.exe, both named ZORX_Czech.exe: each signed as the release's.
twins=$work/twins
mkdir -p "$twins/launcher" "$twins/digest"
cp "$work/unsigned/ZORX_Czech.exe" "$twins/launcher/"
cp "$work/unsigned/archive-digest.exe" "$twins/digest/ZORX_Czech.exe"
if SOURCE_DATE_EPOCH=$commit_time bash "$src/scripts/sign-release.sh" "${sign_with_password[@]#-D}" \
  -- "$twins/launcher/ZORX_Czech.exe" "$twins/digest/ZORX_Czech.exe" >"$work/twins.log" 2>&1 &&
  cmp -s "$twins/launcher/ZORX_Czech.exe" "$work/signed/ZORX_Czech.exe" &&
  cmp -s "$twins/digest/ZORX_Czech.exe" "$work/signed/archive-digest.exe"; then
  pass "sign-release.sh signs two files of one name in two folders, each as itself"
else
  fail "sign-release.sh with two files of one name:"$'\n'"$(cat "$work/twins.log")"
fi

echo "== a timestamp"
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

echo "== check-signed-release.sh, its verdicts"
rc=0
wait "$check_all" || rc=$?
wait "$check_untouched" || untouched_rc=$?
checks=()
if [ $rc -eq 0 ]; then
  fail "check-signed-release.sh accepted every release:"$'\n'"$(cat "$work/check.log")"
fi
for c in "${cases[@]}"; do
  name=${c%%|*}
  wanted=$(tr ';' '\n' <<<"${c#*|}" | sed '/^$/d' | LC_ALL=C sort)
  section=$(awk -v head="== $work/$(folder "$name")" '$0 == head { on = 1; next }
    /^== |^check-signed-release:/ { on = 0 } on' "$work/check.log")
  got=$(grep -e '^MISMATCH' -e '^  ' <<<"$section" | LC_ALL=C sort || true)
  if [ -z "$section" ]; then
    fail "check-signed-release.sh said nothing of $name:"$'\n'"$(cat "$work/check.log")"
  elif [ "$got" = "$wanted" ] && grep -q "^pin: $release_pin, from the release's expected-data-digest.txt" <<<"$section"; then
    [ -n "$wanted" ] || wanted="every file the source's build"
    pass "check-signed-release.sh, $name: ${wanted//$'\n'/; }"
  else
    fail "check-signed-release.sh, $name, said:"$'\n'"$section"$'\n'"wanted:"$'\n'"$wanted"
  fi
done
if [ "${untouched_rc:-0}" -eq 0 ] &&
  [ "$(tail -n 1 "$work/check-untouched.log")" = "check-signed-release: every file is the source's build, and the release holds no other" ]; then
  pass "check-signed-release.sh accepts the untouched release alone"
else
  fail "check-signed-release.sh on the untouched release:"$'\n'"$(cat "$work/check-untouched.log")"
fi

echo "took $((SECONDS - start)) s"
if [ $failed -ne 0 ]; then exit 1; fi
echo "PASS: the signed release verifies, reproduces, and keeps its secrets"
