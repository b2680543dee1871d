#pragma once
// How the process's heap serves the fetching threads.

namespace heap_settings {

// Every page takes a few blocks of its own size (the body, its text, the cleaned copy) and
// gives them back at once. By default glibc serves blocks over 128 KiB from the system and hands
// freed memory back past 128 KiB: each page then costs page faults to take the memory again and,
// with several threads, the other cores' address caches to be flushed. This keeps up to 16 MiB
// of freed memory in each arena, serves blocks up to 4 MiB from it, and holds the arenas to two
// a core, so that what they keep stays bounded however many threads fetch. Once per process.
void KeepPageMemoryForReuse();

}  // namespace heap_settings
