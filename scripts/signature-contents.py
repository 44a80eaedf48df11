#!/usr/bin/python3
"""Names whatever a signed Windows file's Authenticode signature holds beyond what signing puts
there, for check-signed-release.sh: one signer, its authenticated attributes, one timestamp
(RFC 3161 or Authenticode) as the only unauthenticated attribute, the certificates of the signer's
and the timestamp's chains, and nothing after the signature's own encoding, nor after the
certificate table. The PE is read by pefile, the PKCS#7 by asn1crypto.

signature-contents.py FILE

Prints one line for each thing found, and exits 1 if there is any; 0 for a file without a
signature (the check compares it as it is) or with nothing else in it.
"""

import os
import struct
import subprocess
import sys
import tempfile

import pefile
from asn1crypto import cms, parser, pem

RFC3161_TIMESTAMP = "1.3.6.1.4.1.311.3.3.1"
COUNTERSIGNATURE = "1.2.840.113549.1.9.6"
NESTED_SIGNATURE = "1.3.6.1.4.1.311.2.4.1"
WIN_CERT_TYPE_PKCS_SIGNED_DATA = 2


def certificate_table(data: bytes):
    """The certificate table's offset and size, as the PE's data directory gives them."""
    pe = pefile.PE(data=data, fast_load=True)
    entry = pe.OPTIONAL_HEADER.DATA_DIRECTORY[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]]
    return entry.VirtualAddress, entry.Size  # a file offset, not an address


def shown(certificate) -> str:
    if certificate.name != "certificate":
        return f"a {certificate.name.replace('_', ' ')}"
    cert = certificate.chosen
    return f"'{cert.subject.human_friendly}' (serial {cert.serial_number})"


class Signature:
    def __init__(self):
        self.found = []

    def __call__(self, line: str) -> None:
        self.found.append(line)

    def signer_of(self, signer, pool, what: str):
        """The certificate in POOL that SIGNER names, or None (named)."""
        sid = signer["sid"]
        for certificate in pool:
            if certificate.name != "certificate":
                continue
            cert = certificate.chosen
            if sid.name == "issuer_and_serial_number":
                if (cert.issuer == sid.chosen["issuer"]
                        and cert.serial_number == sid.chosen["serial_number"].native):
                    return certificate
            elif cert.key_identifier == sid.chosen.native:
                return certificate
        self(f"no certificate of {what}'s signer in its signature")
        return None

    @staticmethod
    def issued(child, issuer) -> bool:
        """Whether ISSUER's key signed CHILD (openssl verify, with ISSUER the only anchor): a
        certificate that merely bears the issuer's name and key identifier is in no chain."""
        with tempfile.TemporaryDirectory() as folder:
            names = []
            for name, cert in (("issuer.pem", issuer), ("child.pem", child)):
                names.append(os.path.join(folder, name))
                with open(names[-1], "wb") as file:
                    file.write(pem.armor("CERTIFICATE", cert.dump()))
            return subprocess.run(
                ["openssl", "verify", "-no_check_time", "-partial_chain", "-trusted", names[0],
                 names[1]], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0

    @classmethod
    def chain(cls, start, pool):
        """START and the certificates of POOL that issued it, up to a self-signed one: each as its
        index in POOL."""
        used, todo = set(), [start]
        while todo:
            certificate = todo.pop()
            index = next(i for i, c in enumerate(pool) if c is certificate)
            if index in used:
                continue
            used.add(index)
            cert = certificate.chosen
            if cert.self_signed != "no":
                continue
            issuer_key = cert.authority_key_identifier
            todo += [c for c in pool if c.name == "certificate" and c.chosen.subject == cert.issuer
                     and (issuer_key is None or c.chosen.key_identifier == issuer_key)
                     and cls.issued(cert, c.chosen)]
        return used

    def timestamp(self, attribute, outer_pool):
        """The chain of one timestamp: indices into OUTER_POOL + the token's own certificates."""
        kind = attribute["type"].dotted
        if kind == COUNTERSIGNATURE:
            countersigner = attribute["values"][0]
            if countersigner["unsigned_attrs"].native:
                self("an unauthenticated attribute in its timestamp's countersignature")
            signer = self.signer_of(countersigner, outer_pool, "its timestamp")
            return set() if signer is None else self.chain(signer, outer_pool), []
        token = attribute["values"][0]
        if token["content_type"].native != "signed_data":
            self("its timestamp is not PKCS#7 signed data")
            return set(), []
        signed = token["content"]
        own = list(signed["certificates"] or [])
        if signed["crls"].native:
            self("a certificate revocation list in its timestamp")
        signers = signed["signer_infos"]
        if len(signers) != 1:
            self(f"{len(signers)} signers in its timestamp, where a timestamp has one")
        if not signers:
            return set(), own
        for extra in signers[0]["unsigned_attrs"] or []:
            self(f"an unauthenticated attribute in its timestamp: {extra['type'].dotted}")
        pool = outer_pool + own
        signer = self.signer_of(signers[0], pool, "its timestamp")
        return set() if signer is None else self.chain(signer, pool), own

    def pkcs7(self, der: bytes) -> None:
        info = cms.ContentInfo.load(der)
        if info["content_type"].native != "signed_data":
            self("its signature is not PKCS#7 signed data")
            return
        signed = info["content"]
        pool = list(signed["certificates"] or [])
        if signed["crls"].native:
            self("a certificate revocation list in its signature")
        signers = signed["signer_infos"]
        if len(signers) != 1:
            self(f"{len(signers)} signers in its signature, where signing puts one")
        if not signers:
            return
        used, timestamps, own = set(), 0, []
        signer = self.signer_of(signers[0], pool, "its signature")
        if signer is not None:
            used |= self.chain(signer, pool)
        for attribute in signers[0]["unsigned_attrs"] or []:
            kind = attribute["type"].dotted
            if kind == NESTED_SIGNATURE:
                self("a second signature, nested in the first")
            elif kind in (RFC3161_TIMESTAMP, COUNTERSIGNATURE):
                timestamps += len(attribute["values"])
                if timestamps == 1 and len(attribute["values"]) == 1:
                    chain, own = self.timestamp(attribute, pool)
                    used |= chain
            else:
                self(f"an unauthenticated attribute other than a timestamp in its signature: {kind}")
        if timestamps > 1:
            self(f"{timestamps} timestamps in its signature, where signing puts one")
        for index, certificate in enumerate(pool + own):
            if index not in used:
                where = "its signature" if index < len(pool) else "its timestamp"
                self(f"a certificate in {where} in no chain of the signer's or the timestamp's: "
                     f"{shown(certificate)}")

    def read(self, data: bytes) -> None:
        try:
            offset, size = certificate_table(data)
        except pefile.PEFormatError as error:
            self(f"not a PE file that can be read: {error}")
            return
        if size == 0:
            return
        if offset + size > len(data):
            self(f"its certificate table ({size} bytes at {offset}) runs past the file's end")
            return
        if len(data) > offset + size:
            self(f"{len(data) - offset - size} bytes after its certificate table, at the file's end")
        table = data[offset:offset + size]
        if size < 8:
            self(f"its certificate table is {size} bytes, too few for an entry")
            return
        length, _, kind = struct.unpack_from("<IHH", table)
        if kind != WIN_CERT_TYPE_PKCS_SIGNED_DATA:
            self(f"its certificate table's entry is of type {kind}, not a PKCS#7 signature")
            return
        try:
            element = parser.parse(table[8:])
        except ValueError as error:
            self(f"its signature cannot be read: {error}")
            return
        encoded = sum(len(part) for part in element[3:])
        # After the encoding, only the zeros that align the entry to 8 bytes, within the entry or
        # after it.
        aligned = 8 + encoded + (-(8 + encoded) % 8)
        if size > aligned:
            self(f"{size - aligned} bytes in its certificate table after its signature's own "
                 "encoding and the zeros that align it")
        elif table[8 + encoded:].strip(b"\0"):
            self("bytes other than zeros align its signature's own encoding in its certificate table")
        if not 8 + encoded <= length <= size:
            self(f"its certificate table's entry is {length} bytes long, its signature "
                 f"{8 + encoded} with the entry's header")
        try:
            self.pkcs7(table[8:8 + encoded])
        except (ValueError, TypeError, KeyError, IndexError) as error:
            self(f"its signature cannot be read as PKCS#7: {str(error).splitlines()[0]}")


def main() -> int:
    with open(sys.argv[1], "rb") as file:
        data = file.read()
    signature = Signature()
    signature.read(data)
    for line in signature.found:
        print(line)
    return 1 if signature.found else 0


if __name__ == "__main__":
    sys.exit(main())
