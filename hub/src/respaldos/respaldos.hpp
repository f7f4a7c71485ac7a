// Backups of the whole register as JSON files: the folder, the file's name and content, the
// writer with its pruning, and the scheduler task that keeps them coming.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "comun/error.hpp"
#include "comun/json.hpp"
#include "estado/estado.hpp"

namespace date {
class time_zone;
}

namespace velantro {

inline constexpr std::string_view PREFIJO_RESPALDO = "respaldo-";
// What a backup is written as before its rename: never taken for a backup, not even when a
// crash leaves it behind.
inline constexpr std::string_view PREFIJO_TEMPORAL_RESPALDO = ".escribiendo-";
inline constexpr std::size_t LARGO_MAXIMO_SLUG = 200;  // bytes
inline constexpr std::int64_t PERIODO_REVISION_PREDETERMINADO_SEG = 600;

// Config.carpeta_respaldo as stored, else <data folder>/respaldos. Takes the configuration lock.
std::filesystem::path carpeta_respaldos(EstadoHub& hub);

// Writes one backup and prunes the folder; the path written, or the message of what failed
// ("registro vacío" for a register without settings). One backup at a time per hub.
Resultado<std::string> hacer_respaldo(EstadoHub& hub);

// The business name of the settings, lower case, every character that is neither a letter nor
// a digit as "-", no "-" at either end, at most LARGO_MAXIMO_SLUG bytes (whole characters).
std::string slug_respaldo(const Json& ajustes);
// The instant as RFC 3339 in UTC with offset +00:00 (a backup's `fecha`, `ultimoRespaldo`).
std::string fecha_respaldo(std::int64_t ms);
// "respaldo-<slug>-YYYY-MM-DD-HHMM.json" on the local clock of `zona` (UTC for null).
std::string nombre_respaldo(std::string_view slug, std::int64_t ms, const date::time_zone* zona);
// The date of a backup's name ("YYYY-MM-DD-HHMM", the 15 characters before ".json"), or none
// for a name that is not one of ours.
std::optional<std::string_view> fecha_de_respaldo(std::string_view nombre);
// Files kept: 30, or respaldoProg.conservar clamped to 3..365 while scheduled backups are on.
std::size_t respaldos_a_conservar(const Json& ajustes);
// Time between scheduled backups: 24 h, or respaldoProg.cadaHoras (0.0001..168 h, default 6)
// while scheduled backups are on.
double intervalo_respaldo_ms(const Json& ajustes);
// Due when the register is not empty and the last backup is older than the interval, or
// stamped in the future (the clock was set back: waiting for it would mean no backups).
bool respaldo_vencido(std::int64_t ahora, std::int64_t ultimo, double intervalo_ms);

// The scheduler's period from the text of VELANTRO_RESPALDO_REVISAR_SEG: unsigned decimal, one
// optional leading "+"; anything else (none included) gives 600 seconds.
std::chrono::seconds periodo_revision(std::optional<std::string_view> valor);
// The same, read through variable_entorno (the one place this variable is read).
std::chrono::seconds periodo_revision_del_entorno(const EstadoHub& hub);

// One check of the scheduler (programar_respaldos, arranque/tareas.hpp): forgets old batch ids,
// and backs up when due; a failure is written to the standard error stream as "[respaldo] …".
void revisar_respaldo(EstadoHub& hub);

}  // namespace velantro
