// After each applied batch: the antifraud review under the database lock, its alerts stored as
// one system batch and broadcast, then for each alert an on-screen notice, a mail to the
// address set for antifraud notices and a WhatsApp message to the owner. The mail and the
// message run on the outside-services pool; nothing here reaches the batch's answer.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bd/operaciones.hpp"
#include "comun/json.hpp"
#include "config/config.hpp"
#include "estado/estado.hpp"

namespace velantro {

// Never fails: a review or store error is dropped, a refused or failed notice too.
void seguir_antifraude(const Hub& hub, std::span<const Operacion> operaciones);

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
