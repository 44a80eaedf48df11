#!/usr/bin/env bash
# Issues a code-signing key and certificate from the throwaway authority in DIR
# (throwaway-keys.sh), valid from START to END, for tests of a certificate's validity:
#
# issue-codesign.sh DIR NAME START END PASSWORD_FILE
#
#   DIR/NAME.p12   the key and certificate, protected by PASSWORD_FILE's password
#
# START and END are seconds since the epoch: openssl x509 -days counts only from now.
set -euo pipefail
dir=$1 name=$2
start=$(date -u -d "@$3" +%Y%m%d%H%M%SZ)
end=$(date -u -d "@$4" +%Y%m%d%H%M%SZ)
password_file=$(realpath "$5")
cd "$dir"
mkdir -p issued
touch issued/index.txt
[ -e issued/serial ] || echo 1000 >issued/serial
cat >issued/ca.cnf <<'CNF'
[ca]
default_ca = throwaway
[throwaway]
database = issued/index.txt
new_certs_dir = issued
serial = issued/serial
certificate = ca.pem
private_key = ca.key
default_md = sha256
policy = anything
unique_subject = no
copy_extensions = none
[anything]
commonName = supplied
organizationName = optional
[codesign]
basicConstraints = critical,CA:false
keyUsage = critical,digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
CNF
quiet() { "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2 && exit 1; }; }
quiet openssl req -newkey rsa:2048 -nodes -keyout "issued/$name.key" \
  -subj "/O=Lokalizace ZORX (test)/CN=Lokalizace ZORX ($name)" -out "issued/$name.csr"
# Serials from issued/serial: the certificates issued here share one index.
quiet openssl ca -batch -config issued/ca.cnf -extensions codesign \
  -startdate "$start" -enddate "$end" -in "issued/$name.csr" -out "issued/$name.pem"
quiet openssl pkcs12 -export -inkey "issued/$name.key" -in "issued/$name.pem" -certfile ca.pem \
  -passout "file:$password_file" -out "$name.p12"
