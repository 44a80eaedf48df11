#!/usr/bin/env bash
# Signs Windows executables with Authenticode (SHA-256) through osslsigncode, reproducibly: the
# signing time is SOURCE_DATE_EPOCH, by default the time of the commit being built, or the
# certificate's start if that is later (a renewed certificate signing an older commit), so the
# same commit signed with the same key gives the same bytes (an RSA PKCS#1 v1.5 signature is
# deterministic).
#
# sign-release.sh [--check] SETTING=VALUE... [-- FILE...]
#
# Settings (build.sh passes its -DCODE_SIGN_*=... arguments here, without the -D):
#   CODE_SIGN_PKCS12=FILE            the key and certificate as a PKCS#12 file
#   CODE_SIGN_PASSWORD_FILE=FILE     its password (or the token's PIN); absent for a key without one
#   CODE_SIGN_PKCS11_MODULE=FILE     or: a key on a token, through this PKCS#11 module,
#   CODE_SIGN_PKCS11_KEY=ID          the key's id on the token (a PKCS#11 URI),
#   CODE_SIGN_CERT=FILE              and its certificate (PEM or DER), first, then those of its chain
#   CODE_SIGN_TIMESTAMP_URL=URL      an RFC 3161 timestamp from this authority
# With --check it only checks that the key can be read, and that the certificate is for code
# signing and valid now: what Windows would reject is refused before anything is built.
#
# Any fault ends with one line on standard error and exit code 1. The password is only ever read
# from its file, by openssl and osslsigncode themselves: never on a command line, never printed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

fail() {
  echo "sign-release: $*" >&2
  exit 1
}

check_only=0
if [ "${1:-}" = --check ]; then
  check_only=1
  shift
fi
declare -A setting=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  case $1 in
  CODE_SIGN_*=*) ;;
  *) fail "not a signing setting: '${1%%=*}'" ;;
  esac
  name=${1%%=*}
  name=${name%%:*} # -DNAME:TYPE=VALUE
  case $name in
  CODE_SIGN_PKCS12 | CODE_SIGN_PASSWORD_FILE | CODE_SIGN_PKCS11_MODULE | CODE_SIGN_PKCS11_KEY | \
    CODE_SIGN_CERT | CODE_SIGN_TIMESTAMP_URL) ;;
  *) fail "unknown signing setting $name" ;;
  esac
  setting[$name]=${1#*=}
  shift
done
[ "${1:-}" != -- ] || shift
files=("$@")
[ $check_only -eq 1 ] || [ ${#files[@]} -ne 0 ] || fail "no files to sign"

work=$(mktemp -d "${TMPDIR:-/tmp}/sign-release.XXXXXX")
trap 'rm -rf "$work"' EXIT

readable() { # SETTING WHAT
  local file=${setting[$1]}
  [ -e "$file" ] || fail "cannot read $2 $1=$file: no such file"
  [ -f "$file" ] || fail "cannot read $2 $1=$file: not a file"
  [ -r "$file" ] || fail "cannot read $2 $1=$file: permission denied"
}

# DATE as openssl prints it (ISO 8601) to seconds since the epoch.
seconds() { date -u -d "$1" +%s; }
shown() { date -u -d "@$1" '+%Y-%m-%d %H:%M:%S UTC'; }

# The key: osslsigncode's own options for it, and its certificate in $work/cert.pem.
key_options=()
if [ -n "${setting[CODE_SIGN_PASSWORD_FILE]+set}" ]; then
  readable CODE_SIGN_PASSWORD_FILE "the password file"
  # openssl would take the first line, osslsigncode all of them.
  lines=$(awk 'END { print NR }' <"${setting[CODE_SIGN_PASSWORD_FILE]}")
  [ "$lines" -le 1 ] ||
    fail "the password file CODE_SIGN_PASSWORD_FILE=${setting[CODE_SIGN_PASSWORD_FILE]} has $lines lines: the password must be its only line"
  key_options+=(-readpass "${setting[CODE_SIGN_PASSWORD_FILE]}")
  passin=file:${setting[CODE_SIGN_PASSWORD_FILE]}
else
  passin=pass:
fi
if [ -n "${setting[CODE_SIGN_PKCS12]+set}" ]; then
  for other in CODE_SIGN_PKCS11_MODULE CODE_SIGN_PKCS11_KEY CODE_SIGN_CERT; do
    [ -z "${setting[$other]+set}" ] || fail "CODE_SIGN_PKCS12 and $other exclude each other"
  done
  readable CODE_SIGN_PKCS12 "the key"
  p12=${setting[CODE_SIGN_PKCS12]}
  # Keys exported by older tools use ciphers that OpenSSL 3 keeps in its legacy provider.
  legacy=()
  if ! openssl pkcs12 -in "$p12" -passin "$passin" -nokeys -clcerts -out "$work/cert.pem" \
    2>"$work/openssl.log" &&
    ! { legacy=(-legacy) && openssl pkcs12 -legacy -in "$p12" -passin "$passin" -nokeys -clcerts \
      -out "$work/cert.pem" 2>>"$work/openssl.log"; }; then
    if grep -qi -e "mac verify failure" -e "mac verify error" "$work/openssl.log"; then
      if [ -n "${setting[CODE_SIGN_PASSWORD_FILE]+set}" ]; then
        fail "wrong password for the key CODE_SIGN_PKCS12=$p12 (CODE_SIGN_PASSWORD_FILE)"
      fi
      fail "the key CODE_SIGN_PKCS12=$p12 has a password: give it with CODE_SIGN_PASSWORD_FILE"
    fi
    fail "cannot read the key CODE_SIGN_PKCS12=$p12: not a PKCS#12 file"
  fi
  # The key goes through the pipe only, to be counted; -clcerts found a certificate only if it
  # belongs to a key.
  keys=$(openssl pkcs12 "${legacy[@]}" -in "$p12" -passin "$passin" -nocerts -nodes 2>/dev/null |
    grep -c -- "-----BEGIN .*PRIVATE KEY-----" || true)
  [ "$keys" -ne 0 ] || fail "the file CODE_SIGN_PKCS12=$p12 holds no private key, only certificates"
  grep -q -- "-----BEGIN CERTIFICATE-----" "$work/cert.pem" ||
    fail "the file CODE_SIGN_PKCS12=$p12 holds no certificate for its key"
  key_options+=(-pkcs12 "$p12")
elif [ -n "${setting[CODE_SIGN_PKCS11_MODULE]+set}" ]; then
  for needed in CODE_SIGN_PKCS11_KEY CODE_SIGN_CERT; do
    [ -n "${setting[$needed]+set}" ] || fail "a key on a token needs $needed too"
  done
  readable CODE_SIGN_PKCS11_MODULE "the PKCS#11 module"
  readable CODE_SIGN_CERT "the certificate"
  cert=${setting[CODE_SIGN_CERT]}
  openssl x509 -in "$cert" -out "$work/cert.pem" 2>/dev/null ||
    openssl x509 -inform DER -in "$cert" -out "$work/cert.pem" 2>/dev/null ||
    fail "cannot read the certificate CODE_SIGN_CERT=$cert: neither PEM nor DER"
  key_options+=(-pkcs11module "${setting[CODE_SIGN_PKCS11_MODULE]}" -certs "$cert"
    -key "${setting[CODE_SIGN_PKCS11_KEY]}")
else
  fail "no key: give CODE_SIGN_PKCS12, or CODE_SIGN_PKCS11_MODULE with CODE_SIGN_PKCS11_KEY and CODE_SIGN_CERT"
fi

# Windows takes a certificate for code signing only with that extended key usage itself (not,
# say, Microsoft's "Individual Code Signing", whose name contains it), and, where the certificate
# restricts the key's usage, with digital signatures among them. The usages are compared by the
# name this openssl gives the usage's OID.
subject=$(openssl x509 -in "$work/cert.pem" -noout -subject -nameopt RFC2253 | sed 's/^subject=//')
code_signing=$(openssl asn1parse -genstr OID:1.3.6.1.5.5.7.3.3 | sed -n 's/^.* OBJECT *://p')
[ -n "$code_signing" ] || fail "this openssl has no name for the Code Signing usage, 1.3.6.1.5.5.7.3.3"
extended=$(openssl x509 -in "$work/cert.pem" -noout -ext extendedKeyUsage 2>/dev/null |
  sed '1d; s/^ *//; s/, /\n/g' || true)
if ! grep -qxF -- "$code_signing" <<<"$extended"; then
  fail "the certificate '$subject' is not for code signing (no Code Signing extended key usage, 1.3.6.1.5.5.7.3.3)"
fi
usage=$(openssl x509 -in "$work/cert.pem" -noout -ext keyUsage 2>/dev/null || true)
if grep -q "X509v3 Key Usage" <<<"$usage" && ! grep -q "Digital Signature" <<<"$usage"; then
  fail "the certificate '$subject' is not for code signing (its key usage excludes digital signatures)"
fi
# Windows treats a file signed with a certificate outside its validity as unsigned.
valid_from=$(seconds "$(openssl x509 -in "$work/cert.pem" -noout -startdate -dateopt iso_8601 | sed 's/^notBefore=//')")
valid_to=$(seconds "$(openssl x509 -in "$work/cert.pem" -noout -enddate -dateopt iso_8601 | sed 's/^notAfter=//')")
now=$(date +%s)
[ "$now" -ge "$valid_from" ] || fail "the certificate '$subject' is not valid before $(shown "$valid_from")"
[ "$now" -le "$valid_to" ] || fail "the certificate '$subject' expired on $(shown "$valid_to")"

if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  [[ $SOURCE_DATE_EPOCH =~ ^[0-9]+$ ]] || fail "SOURCE_DATE_EPOCH is not a number of seconds"
  epoch=$SOURCE_DATE_EPOCH
elif ! epoch=$(git -C "$root" log -1 --format=%ct 2>/dev/null) || [ -z "$epoch" ]; then
  fail "no signing time: not a git work tree, and SOURCE_DATE_EPOCH is not set"
fi
# A signature dated before its certificate is "not yet valid": a renewed certificate signing an
# older commit signs at its own start, as deterministic as the commit's time.
since=
if [ "$epoch" -lt "$valid_from" ]; then
  epoch=$valid_from
  since=" (the certificate's start, later than the source)"
fi
[ "$epoch" -le "$valid_to" ] ||
  fail "the signing time $(shown "$epoch") is after the certificate '$subject' expired on $(shown "$valid_to")"

[ $check_only -eq 0 ] || exit 0

timestamp=()
if [ -n "${setting[CODE_SIGN_TIMESTAMP_URL]+set}" ]; then
  timestamp=(-ts "${setting[CODE_SIGN_TIMESTAMP_URL]}")
fi
# Each signed copy under its own number: two files of one name in different folders are two files.
for i in "${!files[@]}"; do
  file=${files[$i]}
  signed=$work/signed-$i
  if ! osslsigncode sign "${key_options[@]}" -h sha256 -time "$epoch" "${timestamp[@]}" \
    -in "$file" -out "$signed" >"$work/osslsigncode.log" 2>&1; then
    if grep -q "PIN incorrect" "$work/osslsigncode.log"; then
      fail "the token refused the PIN (CODE_SIGN_PASSWORD_FILE)"
    fi
    reason=$(grep -v -e '^Failed$' -e '^[0-9A-F]*:error:' -e '^Engine ' "$work/osslsigncode.log" |
      head -n 1)
    fail "signing $file failed: ${reason:-$(head -n 1 "$work/osslsigncode.log")}"
  fi
done
# Replaced only when every file is signed: never a release half signed.
for i in "${!files[@]}"; do
  cat "$work/signed-$i" >"${files[$i]}"
done
echo "Signed as '$subject' at $(shown "$epoch")$since:" \
  "${files[*]}${timestamp[*]:+, timestamped by ${setting[CODE_SIGN_TIMESTAMP_URL]}}"
