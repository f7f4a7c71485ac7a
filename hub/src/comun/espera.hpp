// Sleeps of the background loops that a stop request cuts short.
#pragma once
#include <chrono>
#include <stop_token>

namespace velantro {

// Sleeps until the time passes or a stop is requested; true when a stop was requested.
bool esperar_alto(const std::stop_token& alto, std::chrono::milliseconds espera);
// Sleeps until a stop is requested.
void esperar_alto(const std::stop_token& alto);

}  // namespace velantro
