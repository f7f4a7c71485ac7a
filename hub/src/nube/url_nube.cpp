/*
 * Leaves the whole decision to the outgoing HTTP module's address check.
 */
#include "nube/url_nube.hpp"

#include "http/saliente.hpp"

namespace velantro {

bool url_nube_permitida(std::string_view url) { return saliente::direccion_segura(url, true); }

}  // namespace velantro
