#!/usr/bin/env bash
# Makes a throwaway certificate authority and keys signed by it, for tests only:
#
# throwaway-keys.sh DIR PASSWORD_FILE
#
#   DIR/ca.pem              the authority's certificate, to verify with
#   DIR/codesign.p12        a code-signing key and certificate, protected by PASSWORD_FILE's password
#   DIR/codesign-nopw.p12   the same without a password
#   DIR/codesign-certonly.p12  its certificate without the key (same password)
#   DIR/codesign.key, .pem  the same key and certificate apart, unprotected (for a token)
#   DIR/tls.p12             a certificate for web servers, not for code signing (same password)
#   DIR/individual.p12      one for Microsoft's "Individual Code Signing" alone (msCodeInd), whose
#                           name contains "Code Signing" but which Windows takes for no signature
#                           (same password)
#   DIR/tsa.pem, tsa.key    a timestamp authority's certificate and key
set -euo pipefail
dir=$1
password_file=$(realpath "$2")
mkdir -p "$dir"
cd "$dir"
cat >extensions.cnf <<'CNF'
[req]
distinguished_name = dn
prompt = no
[dn]
CN = Throwaway Test CA
[ca]
basicConstraints = critical,CA:true
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[codesign]
basicConstraints = critical,CA:false
keyUsage = critical,digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[tls]
basicConstraints = critical,CA:false
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
[individual]
basicConstraints = critical,CA:false
keyUsage = critical,digitalSignature
extendedKeyUsage = msCodeInd
[tsa]
basicConstraints = critical,CA:false
keyUsage = critical,digitalSignature
extendedKeyUsage = critical,timeStamping
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
CNF
quiet() { "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2 && exit 1; }; }
quiet openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 3650 \
  -config extensions.cnf -extensions ca
# issue NAME SUBJECT EXTENSIONS SERIAL: NAME.key and NAME.pem, signed by the authority.
issue() {
  quiet openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -subj "$2" -out "$1.csr"
  quiet openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -set_serial "$4" -days 3650 \
    -extfile extensions.cnf -extensions "$3" -out "$1.pem"
}
issue codesign "/O=Lokalizace ZORX (test)/CN=Lokalizace ZORX (test)" codesign 2
issue tls "/CN=localhost" tls 3
issue tsa "/CN=Throwaway Timestamp Authority" tsa 4
issue individual "/CN=Lokalizace ZORX (individual)" individual 5
quiet openssl pkcs12 -export -inkey codesign.key -in codesign.pem -certfile ca.pem \
  -passout "file:$password_file" -out codesign.p12
quiet openssl pkcs12 -export -inkey codesign.key -in codesign.pem -passout pass: -out codesign-nopw.p12
quiet openssl pkcs12 -export -nokeys -in codesign.pem -passout "file:$password_file" \
  -out codesign-certonly.p12
quiet openssl pkcs12 -export -inkey tls.key -in tls.pem -passout "file:$password_file" -out tls.p12
quiet openssl pkcs12 -export -inkey individual.key -in individual.pem \
  -passout "file:$password_file" -out individual.p12
rm -f ./*.csr tls.key individual.key
