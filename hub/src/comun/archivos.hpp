// Crash-safe file writes and the data folder's modes (POSIX).
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "comun/error.hpp"

namespace velantro {

// Creates the folder and missing parents; a newly created data folder gets mode 0700, an
// existing one keeps its mode. The error carries the OS message only.
Hecho crear_carpeta_datos(const std::filesystem::path& carpeta);

// Writes `contenido` to `tmp` (created with `modo`, flushed with fsync). OS message on failure.
Hecho escribir_y_sincronizar(const std::filesystem::path& tmp, std::string_view contenido, unsigned modo = 0600);

// A file written piece by piece to `tmp` (created with `modo`) and flushed with fsync by
// `terminar`, so a long text need not be held whole to be written. Dropped unfinished, it is
// closed and left for the caller to remove.
class EscrituraSincronizada {
 public:
  static Resultado<EscrituraSincronizada> abrir(const std::filesystem::path& tmp, unsigned modo = 0600);
  EscrituraSincronizada(EscrituraSincronizada&& o) noexcept;
  EscrituraSincronizada& operator=(EscrituraSincronizada&&) = delete;
  ~EscrituraSincronizada();
  Hecho escribir(std::string_view parte);
  Hecho terminar();

 private:
  EscrituraSincronizada(int fd, std::int64_t corte) : fd_(fd), corte_(corte) {}
  Hecho cerrar_con(int err);
  int fd_;
  std::int64_t corte_;  // bytes left before the test seam cuts the write; negative: none
};

// Test seam: from now on every escribir_y_sincronizar (and EscrituraSincronizada) writes at most `bytes` bytes and then
// fails as a cut write would (a full disk, a crash); none writes whole again.
void cortar_escrituras_tras(std::optional<std::size_t> bytes);

// Renames `desde` onto `hacia` (replacing it), then fsyncs the containing folder.
Hecho renombrar_y_sincronizar(const std::filesystem::path& desde, const std::filesystem::path& hacia);

// Reads a whole file; none when it cannot be read.
std::optional<std::string> leer_archivo(const std::filesystem::path& ruta);

// Whether `real` is `base` or lies under it, both already canonical (compared part by part, so
// "/web2" is not inside "/web").
bool ruta_dentro(const std::filesystem::path& base, const std::filesystem::path& real);

// Text of errno as the OS words it.
std::string mensaje_so(int err);

}  // namespace velantro
