#pragma once

// Decrypts XXTEA data whose last decrypted word holds the plain length. Only the first 16 key bytes
// count; a shorter key is padded with zero bytes. Returns a heap buffer of the plain bytes followed
// by one NUL (not counted in *retLength), which the caller frees with free(); on failure (data of
// fewer than two words, a wrong key or corrupt data) it logs, returns null and sets *retLength to 0.
// Safe from any thread.
unsigned char* xxtea_decrypt(const unsigned char* data, unsigned int dataLength, const unsigned char* key,
                             unsigned int keyLength, unsigned int* retLength);
