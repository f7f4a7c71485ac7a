// The self-update task: one cycle at a time, each ending in the wait before the next one. It
// writes the hub's update status under its lock and never holds another lock with it.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "comun/error.hpp"
#include "comun/guardado.hpp"
#include "estado/estado.hpp"
#include "main/actualizacion/manifiesto.hpp"

namespace velantro::caja {

inline constexpr std::chrono::seconds ESPERA_INICIAL{60};
inline constexpr std::chrono::seconds ESPERA_ERROR{3600};
inline constexpr std::chrono::seconds ESPERA_AL_DIA{21600};
inline constexpr std::chrono::seconds ESPERA_TURNO{600};
inline constexpr std::chrono::seconds PAUSA_AVISO{3};

inline constexpr std::string_view PREFIJO_REVISAR = "No se pudo revisar (¿sin internet?): ";
inline constexpr std::string_view PREFIJO_DESCARGAR = "No se pudo descargar: ";
inline constexpr std::string_view PREFIJO_RESPALDO = "No se actualizó porque no se pudo hacer el respaldo previo: ";
inline constexpr std::string_view PREFIJO_INSTALAR = "No se pudo instalar: ";
inline constexpr std::string_view FIRMA_INVALIDA = "No se pudo instalar: la firma del paquete no es válida";

// The self-update facility: the check, the download into its own file, the signature check of
// that file, dropping it, the install and the restart.
class Actualizador {
 public:
  virtual ~Actualizador() = default;
  virtual Resultado<std::optional<Oferta>> revisar() = 0;
  // `progreso` gets the bytes so far and the announced total, if any.
  virtual Hecho descargar(const Oferta& o,
                          const std::function<void(std::uint64_t, std::optional<std::uint64_t>)>& progreso) = 0;
  virtual Hecho verificar(const Oferta& o) = 0;
  virtual void descartar() = 0;
  virtual Hecho instalar() = 0;
  // Does not return when it succeeds.
  virtual void reiniciar() = 0;
};

// What the task reads and does in the hub; the real one is entorno_del_hub.
struct EntornoTarea {
  std::function<bool()> actualizar_solo;
  std::function<bool()> hay_turno_abierto;  // a failing read counts as open
  std::function<Resultado<bool>()> registro_vacio;
  std::function<Resultado<std::string>()> hacer_respaldo;
  std::function<void(std::string_view)> emitir_aviso;
  std::function<std::int64_t()> ahora;  // ms since 1970
  // Waits that long or until the check-now trigger; true when the trigger ended it.
  std::function<bool(std::chrono::seconds)> esperar;
  std::function<void(std::chrono::seconds)> pausar;
  std::function<bool()> detenido;  // the loop ends when true (tests, shutdown)
};

EntornoTarea entorno_del_hub(EstadoHub& hub);

// One cycle from "buscando" to its outcome; the wait before the next one. `manual`: asked for
// with POST /api/actualizacion and `ahora`.
std::chrono::seconds ciclo_actualizacion(Guardado<EstadoActualizacion>& estado, const EntornoTarea& e, Actualizador& a,
                                         bool manual);

// The loop: 60 s, then cycle after cycle until `detenido`.
void revisar_actualizaciones(Guardado<EstadoActualizacion>& estado, const EntornoTarea& e, Actualizador& a);

// The notice every device gets before the install.
std::string texto_aviso(std::string_view version);

}  // namespace velantro::caja
