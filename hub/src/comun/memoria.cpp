/*
 * Asks glibc to release free heap pages, keeping no spare padding.
 */
#include "comun/memoria.hpp"

#include <malloc.h>

namespace velantro {

void devolver_memoria_libre() { malloc_trim(0); }

}  // namespace velantro
