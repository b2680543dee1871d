#pragma once
// The per-thread state of the TLS library.

// Frees what OpenSSL keeps for the calling thread (its error queue, its random generators).
// Every thread that used OpenSSL (requests, the client pair) calls it as its last act, before
// its end is signalled: left to the thread's own exit, the freeing can still be under way when
// the process ends, and the memory then shows as leaked. Harmless on a thread that never used it.
void ReleaseTlsThreadState();
