/*
 * Turns freshly stored log entries into antifraud alerts and decides which of them leave the hub
 * as mail or WhatsApp. seguir_antifraude reviews and stores inside one database call, broadcasts
 * after it, then asks the shared CuentaAvisos counters whether each alert may send its messages.
 * Alerts held back are counted, and whichever comes first in a new hour, another alert or the
 * background loop, takes that count and mails one summary. Sends are queued with copies of the
 * settings they need.
 */
#include "extras/avisos_antifraude.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <utility>

#include "comun/espera.hpp"
#include "comun/texto.hpp"
#include "comun/tiempo.hpp"
#include "estado/colas_servicios.hpp"
#include "estado/compartido.hpp"
#include "estado/eventos.hpp"
#include "extras/antifraude.hpp"
#include "extras/correo.hpp"
#include "extras/whatsapp.hpp"
#include "reglas/aplicar.hpp"
#include "reglas/ayudas.hpp"
#include "reglas/credenciales.hpp"

namespace velantro {
namespace {

std::string texto_o(const Json& v, std::string_view otro) {
  return v.is_string() ? v.get<std::string>() : std::string(otro);
}

std::string negocio_de(const Json& ajustes) {
  return texto_o(miembro(miembro(ajustes, "negocio"), "nombreComercial"), "tu restaurante");
}

const Json& whatsapp_de(const Json& ajustes) { return miembro(miembro(ajustes, "mensajeria"), "whatsapp"); }

// The WhatsApp task of one alert, or none when the owner's phone, the checks or the token say no.
std::optional<TareaWhatsapp> tarea_whatsapp(EstadoHub& h, const std::string& texto) {
  std::vector<std::string> parametros{negocio_de(leer_ajustes(h)), texto};
  const Json ajustes = leer_ajustes(h);
  const std::string telefono = texto_o(miembro(whatsapp_de(ajustes), "telefonoDueno"), "");
  if (recortar(telefono).empty()) return std::nullopt;
  // The month key travels in the task, so avisar_whatsapp adds a sent message to the same month
  // whose total was checked here, even if the task runs after the month has turned.
  const std::string clave = clave_mes(h);
  const std::uint32_t enviados = enviados_del_mes(copia_config(h), clave);
  // A value returned by the check is a refusal.
  if (revisar_envio_whatsapp(ajustes, "antifraude", enviados)) return std::nullopt;
  const auto token = copia_config(h).whatsapp_token;
  if (!token || token->empty()) return std::nullopt;
  return TareaWhatsapp{*token, whatsapp_de(ajustes), telefono, std::move(parametros), clave, "antifraude"};
}

constexpr std::int64_t MS_HORA = 3'600'000;
constexpr std::int64_t MS_DIA = 86'400'000;
constexpr auto PERIODO_RESUMEN = std::chrono::seconds(15);

// Division rounded down, for a positive b. Plain division rounds toward zero, which would put the
// hours on both sides of the epoch in one slot: piso(-1, MS_HORA) is -1, piso(7'200'000, MS_HORA)
// is 2.
std::int64_t piso(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0 && a < 0) ? 1 : 0); }

// The caller has already taken the count out of the counters, so with no address set the number is
// dropped here. The summary text serves as both subject and body.
void enviar_resumen(const Hub& hub, std::uint32_t omitidos) {
  if (omitidos == 0) return;
  EstadoHub& h = *hub;
  const Json ajustes = leer_ajustes(h);
  const std::string correo = texto_o(miembro(miembro(ajustes, "antifraude"), "correo"), "");
  if (correo.empty()) return;
  auto t = std::make_shared<const TareaCorreoAntifraude>(
      TareaCorreoAntifraude{copia_config(h), negocio_de(ajustes), texto_avisos_omitidos(omitidos), correo});
  en_servicios(h, [hub, t] {
    EstadoHub& e = *hub;
    (void)enviar_correo(t->config, {t->correo}, t->texto, html_antifraude(t->negocio, t->texto), {},
                        destino_correo(e.servicios));
  });
}

}  // namespace

// Hour and day are compared by inequality, so a clock set back closes the hour too. With 5 held
// back in hour 10, a call in hour 11 returns 5 and restarts the hour, while en_dia goes on until
// the UTC day changes.
std::uint32_t cerrar_hora_avisos(CuentaAvisos& c, std::int64_t ahora) {
  const std::int64_t hora = piso(ahora, MS_HORA);
  const std::int64_t dia = piso(ahora, MS_DIA);
  std::uint32_t omitidos = 0;
  if (hora != c.hora) {
    omitidos = c.omitidos;
    c.hora = hora;
    c.en_hora = 0;
    c.omitidos = 0;
  }
  if (dia != c.dia) {
    c.dia = dia;
    c.en_dia = 0;
  }
  return omitidos;
}

bool admitir_avisos(CuentaAvisos& c, std::int64_t ahora) {
  // A fallback that keeps the caps right when the hour was not closed first, but the held-back
  // count it gets is discarded and no summary can follow.
  if (piso(ahora, MS_HORA) != c.hora || piso(ahora, MS_DIA) != c.dia) (void)cerrar_hora_avisos(c, ahora);
  // With 20 admitted this hour the next alert finds en_hora at 20 and is held back. A held-back
  // alert raises neither en_hora nor en_dia.
  if (c.en_hora >= TOPE_AVISOS_HORA || c.en_dia >= TOPE_AVISOS_DIA) {
    ++c.omitidos;
    return false;
  }
  ++c.en_hora;
  ++c.en_dia;
  return true;
}

std::string texto_avisos_omitidos(std::uint32_t n) {
  return fmt::format("⚠ Se omitieron {} avisos de antifraude en la última hora", n);
}

void resumir_avisos_omitidos(const Hub& hub) {
  EstadoHub& h = *hub;
  const std::int64_t ahora = h.ahora();
  // A new hour in which no alert arrives is closed here, otherwise its summary would wait for the
  // next alert. The mail is prepared after the counters are released.
  const std::uint32_t omitidos = h.avisos_antifraude.con([&](CuentaAvisos& c) {
    // Nothing counted yet: there is no hour to close.
    return c.hora < 0 ? 0u : cerrar_hora_avisos(c, ahora);
  });
  enviar_resumen(hub, omitidos);
}

void vigilar_avisos_omitidos(Hub hub, std::stop_token alto) {
  while (!alto.stop_requested()) {
    // Caught on each pass, so one failed summary does not end the loop.
    try {
      resumir_avisos_omitidos(hub);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "[antifraude] %s\n", e.what());
    }
    if (esperar_alto(alto, PERIODO_RESUMEN)) return;
  }
}

std::string escapar_html(std::string_view texto) {
  std::string s;
  s.reserve(texto.size());
  // One pass over the input, so the ampersand of an entity just written is not escaped again.
  // UTF-8 letters pass through whole, since their bytes never equal these ASCII characters.
  for (char c : texto) {
    switch (c) {
      case '&': s += "&amp;"; break;
      case '<': s += "&lt;"; break;
      case '>': s += "&gt;"; break;
      case '"': s += "&quot;"; break;
      default: s.push_back(c);
    }
  }
  return s;
}

std::string asunto_antifraude(std::string_view negocio) { return fmt::format("⚠ Antifraude · {}", negocio); }

std::string html_antifraude(std::string_view negocio, std::string_view texto) {
  return fmt::format(
      "<div style=\"font-family:system-ui,sans-serif\"><h2>Aviso del antifraude · {}</h2><p "
      "style=\"font-size:16px\">{}</p><p style=\"color:#777\">Revisa el detalle en Administración → "
      "Bitácora.</p></div>",
      escapar_html(negocio), escapar_html(texto));
}

void avisar_correo_antifraude(EstadoHub& hub, const TareaCorreoAntifraude& t) {
  (void)enviar_correo(t.config, {t.correo}, asunto_antifraude(t.negocio), html_antifraude(t.negocio, t.texto), {},
                      destino_correo(hub.servicios));
}

// The alert's tipo is the key that picks the template under `plantillas`.
void avisar_whatsapp(EstadoHub& hub, const TareaWhatsapp& t) {
  const Json& w = t.whatsapp;
  const std::string plantilla = texto_o(miembro(miembro(w, "plantillas"), t.tipo), "");
  const std::string id = texto_o(miembro(w, "phoneNumberId"), "");
  const std::string idioma = texto_o(miembro(w, "idioma"), "es_MX");
  if (enviar_whatsapp(t.token, id, t.telefono, plantilla, idioma, t.parametros, destino_whatsapp(hub.servicios)))
    sumar_whatsapp_mes(hub, t.clave);
}

void seguir_antifraude(const Hub& hub, std::span<const Operacion> operaciones) {
  EstadoHub& h = *hub;
  std::vector<Json> entradas;
  for (const auto& op : operaciones) {
    if (op.tabla != "bitacora" || op.tipo != TIPO_UPSERT || !op.filas) continue;
    for (const auto& f : *op.filas) entradas.push_back(f.datos);
  }
  if (entradas.empty()) return;
  const bool encolar = nube_configurada(h);
  const auto reloj = [&h] { return h.ahora(); };

  std::vector<AlertaAntifraude> alertas;
  std::optional<Operacion> guardada;
  // Review and store share one database call: the review looks for an earlier alert in the log, so
  // a batch reviewed between the two steps could raise the same alert twice.
  const bool hay = h.bd.con([&](bd::Conexion& c) {
    auto r = revisar_antifraude(c, entradas, reloj);
    if (!r || r->empty()) return false;
    alertas = std::move(*r);
    Operacion op{"bitacora", std::string(TIPO_UPSERT), std::vector<Fila>{}, std::nullopt};
    for (const auto& a : alertas) op.filas->push_back(a.fila);
    EntornoLote entorno;
    entorno.reloj = h.reloj;
    auto aplicado = aplicar_ops(c, {std::move(op)}, encolar, credenciales_sistema(), entorno);
    if (aplicado && !aplicado->aplicadas.empty()) guardada = std::move(aplicado->aplicadas.front());
    // True even when storing failed: the alerts are then not broadcast to the devices as log rows,
    // but the notices below still go out.
    return true;
  });
  if (!hay) return;
  if (guardada) emitir_ops(h, {*guardada}, "caja");

  for (const auto& a : alertas) {
    emitir_aviso(h, "Antifraude: " + a.texto);
    std::uint32_t omitidos = 0;
    const std::int64_t ahora = h.ahora();
    const bool admitido = h.avisos_antifraude.con([&](CuentaAvisos& c) {
      // The old hour is closed before the alert is judged, and with the same `ahora`, so
      // admitir_avisos finds the hour current and the held-back count reaches the summary.
      omitidos = cerrar_hora_avisos(c, ahora);
      return admitir_avisos(c, ahora);
    });
    enviar_resumen(hub, omitidos);
    // One admission covers both the mail and the WhatsApp message, and it stays spent when a queue
    // is full or nothing is set up to send.
    if (!admitido) continue;
    if (!a.correo.empty()) {
      auto t = std::make_shared<const TareaCorreoAntifraude>(
          TareaCorreoAntifraude{copia_config(h), negocio_de(leer_ajustes(h)), a.texto, a.correo});
      if (!en_servicio(h, ServicioExterno::correo, [hub, t] { avisar_correo_antifraude(*hub, *t); }))
        spdlog::error("antifraude: el servicio de correo está ocupado; el aviso no se mandó");
    }
    if (auto w = tarea_whatsapp(h, a.texto)) {
      auto t = std::make_shared<const TareaWhatsapp>(std::move(*w));
      if (!en_servicio(h, ServicioExterno::whatsapp, [hub, t] { avisar_whatsapp(*hub, *t); }))
        spdlog::error("antifraude: el servicio de WhatsApp está ocupado; el aviso no se mandó");
    }
  }
}

}  // namespace velantro
