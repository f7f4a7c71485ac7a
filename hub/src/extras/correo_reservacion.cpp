/*
 * Composes the confirmation mail of a reservation and the link that cancels it, without sending
 * anything. correo_de_confirmacion takes its wording from the generated texts of the guest's
 * language, writes the date through ICU, gathers the details as table rows and wraps them in the
 * common frame. Plain values are escaped where they are placed into HTML, while the helpers take
 * ready HTML for their content, so each caller must escape first.
 */
#include "extras/correo_reservacion.hpp"

#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cstdio>
#include <memory>
#include <regex>

#include "extras/avisos_antifraude.hpp"
#include "reservas_generado.hpp"

namespace velantro {
namespace {

// The texts are parsed once, on the first call, and the returned reference stays valid for the
// life of the program. The match is exact: "en-US" falls back to Spanish like any unknown
// language.
const Json& textos_de(std::string_view idioma) {
  static const Json todos = Json::parse(generado::RESERVAS_JSON);
  const std::string clave = idioma == "en" || idioma == "fr" ? std::string(idioma) : "es";
  return todos.at(clave);
}

std::string texto(const Json& d, std::string_view k) {
  auto i = d.find(k);
  return i != d.end() && i->is_string() ? i->get<std::string>() : std::string();
}

std::string recortado(std::string t) {
  const auto a = t.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  return t.substr(a, t.find_last_not_of(" \t\r\n") - a + 1);
}

// The day and time in the language's locale, long week day and month, as the page writes them.
std::string fecha_del_correo(const std::string& fecha, const std::string& hora, const std::string& loc) {
  static const std::regex forma_fecha(R"((\d{4})-(\d{2})-(\d{2}))"), forma_hora(R"((\d{2}):(\d{2}))");
  std::smatch f, h;
  // Text of another shape is shown as it was stored rather than losing the date.
  if (!std::regex_match(fecha, f, forma_fecha) || !std::regex_match(hora, h, forma_hora)) return fecha + " " + hora;
  UErrorCode st = U_ZERO_ERROR;
  const icu::Locale locale(loc.c_str());
  std::unique_ptr<icu::DateTimePatternGenerator> gen(icu::DateTimePatternGenerator::createInstance(locale, st));
  if (U_FAILURE(st)) return fecha + " " + hora;
  // "jj" asks for the hour in the locale's own habit, 12 or 24 hours, and the generator also puts
  // the fields in the locale's order.
  const icu::UnicodeString patron = gen->getBestPattern(icu::UnicodeString("EEEEdMMMMjjmm"), st);
  icu::SimpleDateFormat formato(patron, locale, st);
  // The calendar takes ownership of the zone it is given, hence the clone of ICU's shared GMT
  // object.
  icu::GregorianCalendar cal(icu::TimeZone::getGMT()->clone(), locale, st);
  // ICU calls do nothing once the status holds an error, so this one check covers the pattern, the
  // formatter and the calendar.
  if (U_FAILURE(st)) return fecha + " " + hora;
  // Calendar and formatter must use the same zone: the reservation's local time then comes out
  // unchanged, 20:30 as 20:30, whatever zone the machine is in.
  formato.setTimeZone(*icu::TimeZone::getGMT());
  // Removes the current instant the calendar starts with, seconds included.
  cal.clear();
  // ICU months start at 0, so "2025-03-14" is set as 2025, 2, 14.
  cal.set(std::stoi(f[1]), std::stoi(f[2]) - 1, std::stoi(f[3]), std::stoi(h[1]), std::stoi(h[2]));
  const UDate t = cal.getTime(st);
  if (U_FAILURE(st)) return fecha + " " + hora;
  icu::UnicodeString salida;
  formato.format(t, salida);
  std::string s;
  salida.toUTF8String(s);
  return s;
}

// `valor` goes in as HTML so that callers can put it in bold, and must arrive escaped; the label
// is escaped here.
std::string fila(const std::string& etiqueta, const std::string& valor) {
  return "<tr><td style=\"color:#9a8d7e;padding-right:14px\">" + escapar_html_completo(etiqueta) + "</td><td>" + valor +
         "</td></tr>";
}

// The common frame of the page's mails.
std::string marco(const std::string& negocio, const std::string& titulo, const std::string& cuerpo) {
  return "<div style=\"font-family:-apple-system,Segoe UI,Roboto,sans-serif;max-width:560px;margin:0 "
         "auto;padding:24px;color:#1d1814;background:#faf7f1;border-radius:18px\">"
         "<p style=\"font-size:12px;letter-spacing:0.12em;text-transform:uppercase;color:#9a8d7e;margin:0 0 4px\">" +
         escapar_html_completo(negocio) +
         "</p><h2 style=\"font-family:Georgia,serif;font-weight:600;font-size:24px;margin:0 0 14px\">" +
         escapar_html_completo(titulo) + "</h2>" + cuerpo +
         "<p style=\"font-size:11px;color:#9a8d7e;margin:26px 0 0\">Enviado por Velantro</p></div>";
}

}  // namespace

// Adds the single quote to what escapar_html covers. It must come second, or the ampersand of its
// own entity would be escaped again.
std::string escapar_html_completo(std::string_view t) {
  const std::string medio = escapar_html(t);
  std::string s;
  s.reserve(medio.size());
  for (char c : medio) c == '\'' ? s.append("&#39;") : s.append(1, c);
  return s;
}

// Percent-encodes byte by byte, leaving the same characters free as JavaScript's
// encodeURIComponent: "ñ" becomes %C3%B1 and "/" becomes %2F, so an id cannot add a path segment.
std::string codificar_componente(std::string_view t) {
  static constexpr std::string_view LIBRES = "-_.!~*'()";
  std::string s;
  // Read as unsigned so that bytes above 127 print as two hex digits and fit the buffer.
  for (unsigned char c : t) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || LIBRES.find(c) != LIBRES.npos) {
      s += static_cast<char>(c);
    } else {
      char b[4];
      std::snprintf(b, sizeof b, "%%%02X", c);
      s += b;
    }
  }
  return s;
}

std::optional<std::string> enlace_cancelacion(std::string_view servicio, std::string_view instalacion,
                                              std::string_view reservacion_id, std::string_view clave) {
  while (!servicio.empty() && servicio.back() == '/') servicio.remove_suffix(1);
  if (servicio.empty() || instalacion.empty()) return std::nullopt;
  // `clave` is appended as it is and must already be fit for a URL path.
  return std::string(servicio) + "/r/" + codificar_componente(instalacion) + "/" +
         codificar_componente(reservacion_id) + "/" + std::string(clave);
}

CorreoReservacion correo_de_confirmacion(const Json& res, const Json& ajustes, std::string_view idioma,
                                         std::string_view seccion, const std::optional<std::string>& enlace) {
  const Json& t = textos_de(idioma);
  const Json vacio = Json::object();
  // Points at the settings' own object, or at the empty one when there is none, in which case the
  // business fields below read as "".
  const Json* n = &vacio;
  if (ajustes.is_object())
    if (auto i = ajustes.find("negocio"); i != ajustes.end() && i->is_object()) n = &*i;
  const std::string comercial = texto(*n, "nombreComercial");
  const std::string domicilio = recortado(texto(*n, "domicilio"));
  const std::string ciudad = recortado(texto(*n, "ciudad"));
  const std::string telefono = recortado(texto(*n, "telefono"));
  const std::string notas = texto(res, "notas");
  std::string personas;
  // The number's JSON text, 4 as "4"; anything else leaves the row with an empty value.
  if (auto p = res.find("personas"); p != res.end() && p->is_number()) personas = p->dump();

  std::string h =
      "<p style=\"font-size:16px;line-height:1.6\">" + escapar_html_completo(texto(t, "conf")) + ", <b>" +
      escapar_html_completo(texto(res, "nombre")) + "</b>:</p>" + "<table style=\"font-size:15px;line-height:1.8\">" +
      fila(texto(t, "cuando"),
           "<b>" + escapar_html_completo(fecha_del_correo(texto(res, "fecha"), texto(res, "hora"), texto(t, "loc"))) +
               "</b>") +
      fila(texto(t, "personas"), "<b>" + escapar_html_completo(personas) + "</b>");
  if (!seccion.empty()) h += fila(texto(t, "area"), escapar_html_completo(seccion));
  // The city appears only after an address: "Calle 5" and "Mérida" give "Calle 5, Mérida", a city
  // alone gives no row.
  if (!domicilio.empty())
    h += fila(texto(t, "donde"), escapar_html_completo(domicilio + (ciudad.empty() ? "" : ", " + ciudad)));
  h += "</table>";
  // Notes of blanks alone are left out, others are printed untrimmed.
  if (!recortado(notas).empty())
    h += "<p style=\"color:#6e6255\">" + escapar_html_completo(texto(t, "notas")) + ": " +
         escapar_html_completo(notas) + "</p>";
  if (enlace)
    h += "<p style=\"margin-top:22px\"><a href=\"" + escapar_html_completo(*enlace) +
         "\" style=\"display:inline-block;padding:12px 18px;border-radius:12px;background:#efe6da;color:#1d1814;"
         "text-decoration:none;font-weight:600\">" +
         escapar_html_completo(texto(t, "cancelar")) + "</a></p>";
  if (!telefono.empty())
    h += "<p style=\"color:#6e6255\">" + escapar_html_completo(texto(t, "dudas")) + " " +
         escapar_html_completo(telefono) + ".</p>";
  // The subject is plain text and stays unescaped; marco escapes the name and title for the body.
  return {texto(t, "asuntoConf") + " · " + comercial, marco(comercial, texto(t, "tituloConf"), h)};
}

}  // namespace velantro
