// Which cloud addresses the hub talks to: the stored password and keys go only over TLS, or to
// this computer itself (a local test server).
#pragma once
#include <string_view>

namespace velantro {

// "https://…", or "http://127.0.0.1" / "http://localhost" followed by ":", "/" or nothing
// (exact bytes: no other case, no look-alike host such as "localhost.evil").
bool url_nube_permitida(std::string_view url);

}  // namespace velantro
