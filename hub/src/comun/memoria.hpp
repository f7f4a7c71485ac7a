// Giving the allocator's free memory back to the system after a large piece of work.
#pragma once

namespace velantro {

// A large answer or a backup leaves its pieces free inside the glibc arena of the thread that
// ran it, between blocks still in use, where no free() returns them: this hands back the free
// pages of every arena (and the main arena's top). A few milliseconds, each arena locked in turn.
void devolver_memoria_libre();

}  // namespace velantro
