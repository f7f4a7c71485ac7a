// The console program `velantro-hub` started as its own process, as scripts/run starts it, with
// its stdout and stderr on pipes.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velantro::pruebas {

// The program is built beside the test executables.
std::filesystem::path programa_hub();

struct Proceso {
  pid_t pid = -1;
  int salida = -1;   // its stdout
  int errores = -1;  // its stderr

  Proceso() = default;
  Proceso(const Proceso&) = delete;
  Proceso& operator=(const Proceso&) = delete;
  ~Proceso();  // kills it when still running

  // Reads from fd until a newline, the end, or the time runs out.
  static std::string leer_linea(int fd, std::chrono::milliseconds espera);
  static std::string leer_todo(int fd);

  // Waits for the exit; the raw status, or -1 when it does not end in time.
  int esperar_fin(std::chrono::milliseconds espera);
  // Its resident memory now, in bytes (VmRSS); none once it is gone.
  std::optional<std::size_t> memoria() const;
};

bool lanzar(Proceso& p, const std::vector<std::string>& args);
// Another program, args[0] looked up on PATH, with the same pipes.
bool lanzar_programa(Proceso& p, const std::vector<std::string>& args);

// Starts the hub on an ephemeral port with data in `carpeta`/datos and the web files of
// `carpeta`, and reads the port from its first line; none when it does not come up.
std::optional<std::uint16_t> lanzar_hub(Proceso& p, const std::filesystem::path& carpeta);

}  // namespace velantro::pruebas
