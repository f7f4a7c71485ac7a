// The self-update facility of this program: the manifest over the outbound client, the package
// streamed into a 0600 file of the data folder, its minisign check, the install beside the
// program and the restart by execv of the path read at start.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "estado/servicios.hpp"
#include "main/actualizacion/minisign.hpp"
#include "main/actualizacion/tarea.hpp"

namespace velantro::caja {

inline constexpr std::uint64_t TOPE_PAQUETE = 512ull * 1024 * 1024;
inline constexpr std::chrono::minutes LIMITE_DESCARGA{10};
inline constexpr std::chrono::seconds LIMITE_MANIFIESTO{30};

struct OpcionesPaquete {
  std::string url_manifiesto;
  LlaveMinisign llave;
  ServiciosHub servicios;                    // the client's CA for tests
  std::filesystem::path carpeta_datos;       // where the package lands
  std::filesystem::path programa;            // the file replaced and exec'd
  std::vector<std::string> argumentos;       // argv as the program got it
  std::function<void()> antes_de_reiniciar;  // stops the hub
  std::string version_actual = VELANTRO_VERSION;
};

class ActualizadorPaquete final : public Actualizador {
 public:
  explicit ActualizadorPaquete(OpcionesPaquete o) : o_(std::move(o)) {}
  Resultado<std::optional<Oferta>> revisar() override;
  Hecho descargar(const Oferta& o,
                  const std::function<void(std::uint64_t, std::optional<std::uint64_t>)>& progreso) override;
  Hecho verificar(const Oferta& o) override;
  void descartar() override;
  Hecho instalar() override;
  void reiniciar() override;

  std::filesystem::path ruta_descarga() const { return o_.carpeta_datos / "actualizacion.descarga"; }

 private:
  OpcionesPaquete o_;
};

// Copies the package beside the program as "<name>.nueva" (0755, flushed), keeps the current one
// as "<name>.anterior" and renames the new one in; the folder is flushed.
Hecho instalar_programa(const std::filesystem::path& paquete, const std::filesystem::path& programa);

}  // namespace velantro::caja
