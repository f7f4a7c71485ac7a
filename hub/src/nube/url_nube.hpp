// Which cloud addresses the hub talks to: the stored password and keys go only over TLS, or to
// this computer itself (a local test server).
#pragma once
#include <string_view>

namespace velantro {

// https, or plain http to a host that parses as this computer (127.0.0.0/8, ::1, "localhost");
// never an address with a user or password part.
bool url_nube_permitida(std::string_view url);

}  // namespace velantro
