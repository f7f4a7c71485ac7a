// The one shape of the hub's background loops (the cloud, the panel push, the mailbox, the
// backups): a turn, whatever it throws caught and logged with the loop's name, then a wait that
// the hub's stop (detener_hub, which SIGTERM reaches) cuts short.
#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string_view>

namespace velantro {

struct BucleFondo {
  std::string_view nombre;                         // in every log line, as "[nombre] ..."
  std::optional<std::chrono::milliseconds> antes;  // a wait before the first turn, if any
  std::chrono::milliseconds tras_fallo;            // the wait after a turn that threw
};

// Runs `vuelta` until `alto`, waiting after each turn the time it returns. Returns promptly once
// a stop is requested, mid-wait included; a turn already running finishes first.
void repetir_en_fondo(const BucleFondo& bucle, const std::stop_token& alto,
                      const std::function<std::chrono::milliseconds()>& vuelta);

}  // namespace velantro
