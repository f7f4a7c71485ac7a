// After each applied batch: the antifraud review under the database lock, its alerts stored as
// one system batch and broadcast, then for each alert an on-screen notice, a mail to the
// address set for antifraud notices and a WhatsApp message to the owner. The mail and the
// message run on the outside-services pool; nothing here reaches the batch's answer.
#pragma once
#include <cstdint>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "bd/operaciones.hpp"
#include "comun/json.hpp"
#include "config/config.hpp"
#include "estado/estado.hpp"

namespace velantro {

// Never fails: a review or store error is dropped, a refused or failed notice too.
void seguir_antifraude(const Hub& hub, std::span<const Operacion> operaciones);

// An alert storm must not spend the month's WhatsApp messages nor flood the owner's mail: the
// mail and message of at most this many alerts go out per clock hour and per UTC day. Past
// that an alert is still stored and shown on the screens.
inline constexpr std::uint32_t TOPE_AVISOS_HORA = 20;
inline constexpr std::uint32_t TOPE_AVISOS_DIA = 60;

// When the hour of `ahora` is not the one counted: how many alerts that hour held back (the
// count restarts). 0 when none was held back or the hour goes on.
std::uint32_t cerrar_hora_avisos(CuentaAvisos& c, std::int64_t ahora);
// Whether one more alert at `ahora` may send its messages (then it counts), else it is held
// back. The caller closes the previous hour first.
bool admitir_avisos(CuentaAvisos& c, std::int64_t ahora);
// "⚠ Se omitieron {n} avisos de antifraude en la última hora".
std::string texto_avisos_omitidos(std::uint32_t n);
// Closes an ended hour and, when it held alerts back, mails its one summary to the address set
// for antifraud notices (on the outside-services pool).
void resumir_avisos_omitidos(const Hub& hub);
// The background task: resumir_avisos_omitidos every few seconds until `alto`.
void vigilar_avisos_omitidos(Hub hub, std::stop_token alto);

struct TareaCorreoAntifraude {
  Config config;  // the snapshot the sender reads
  std::string negocio;
  std::string texto;
  std::string correo;
};
// One attempt; a failure is dropped.
void avisar_correo_antifraude(EstadoHub& hub, const TareaCorreoAntifraude& tarea);

struct TareaWhatsapp {
  std::string token;
  Json whatsapp;  // a copy of mensajeria.whatsapp (null when absent)
  std::string telefono;
  std::vector<std::string> parametros;
  std::string clave;  // the month key taken before the checks
  std::string tipo;
};
// One attempt; on success the month's counter grows; a failure is dropped.
void avisar_whatsapp(EstadoHub& hub, const TareaWhatsapp& tarea);

// "&", "<", ">" and the double quote as entities, "&" first.
std::string escapar_html(std::string_view texto);

// The alert mail: its subject and HTML body for the business name and the alert text.
std::string asunto_antifraude(std::string_view negocio);
std::string html_antifraude(std::string_view negocio, std::string_view texto);

}  // namespace velantro
