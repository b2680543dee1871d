/*
 * Releases the calling thread's OpenSSL state through OPENSSL_thread_stop.
 */
#include "fetch/tls_thread.h"

#include <openssl/crypto.h>

void ReleaseTlsThreadState() { OPENSSL_thread_stop(); }
