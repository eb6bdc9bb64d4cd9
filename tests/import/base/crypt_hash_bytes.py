#!/usr/bin/python3
# The Windows key derivation from a SHA-1 hash ([MS-OFFCRYPTO] 2.3.4.7) and
# AES-128-ECB decryption, computed independently of our code:
#   crypt_hash_bytes.py KEY_MATERIAL_HEX DATA_HEX  ->  plaintext hex
import hashlib
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

material, data = (bytes.fromhex(a) for a in sys.argv[1:3])
h = hashlib.sha1(material).digest()
inner = bytes(b ^ 0x36 for b in h) + b"\x36" * (64 - len(h))
outer = bytes(b ^ 0x5C for b in h) + b"\x5C" * (64 - len(h))
key = (hashlib.sha1(inner).digest() + hashlib.sha1(outer).digest())[:16]
decryptor = Cipher(algorithms.AES(key), modes.ECB()).decryptor()
print((decryptor.update(data) + decryptor.finalize()).hex())
