#include "nube/url_nube.hpp"

#include <array>

namespace velantro {

bool url_nube_permitida(std::string_view url) {
  if (url.starts_with("https://")) return true;
  constexpr std::string_view HTTP = "http://";
  if (!url.starts_with(HTTP)) return false;
  const std::string_view resto = url.substr(HTTP.size());
  for (std::string_view host : std::array<std::string_view, 2>{"127.0.0.1", "localhost"}) {
    if (!resto.starts_with(host)) continue;
    if (resto.size() == host.size() || resto[host.size()] == ':' || resto[host.size()] == '/') return true;
  }
  return false;
}

}  // namespace velantro
