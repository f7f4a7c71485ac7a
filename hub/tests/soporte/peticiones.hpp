// Requests built by hand for handlers called in-process, and the reading of their answers: one
// copy for every test folder.
#pragma once
#include <future>
#include <string>
#include <string_view>

#include "comun/json.hpp"
#include "http/http.hpp"

namespace velantro::pruebas {

inline constexpr std::string_view IP_CAJA = "127.0.0.1";
inline constexpr std::string_view IP_TABLETA = "192.168.1.40";
inline constexpr std::string_view HOST_CAJA = "192.168.1.20:8765";

inline Json J(std::string_view texto) { return Json::parse(texto); }

// The body as JSON, or a text saying it is not JSON (so a failed comparison shows the body).
inline Json cuerpo_de(const Respuesta& r) {
  auto j = leer_json(r.cuerpo);
  return j ? *j : Json("<no es JSON: " + r.cuerpo + ">");
}

// A request as the server reads it: the target split into path and query, nothing more (no
// Host, no access decision: the callers add what their layer expects).
inline Peticion peticion_de(std::string metodo, std::string destino, std::string_view ip = {}, Cabeceras cabeceras = {},
                            std::string cuerpo = {}) {
  Peticion p;
  p.metodo = std::move(metodo);
  p.destino = destino;
  const auto q = destino.find('?');
  p.ruta = destino.substr(0, q);
  if (q != std::string::npos) p.consulta = destino.substr(q + 1);
  p.ip_par = std::string(ip);
  p.cabeceras = std::move(cabeceras);
  p.cuerpo = std::move(cuerpo);
  return p;
}

// The final answer of a handler called in-process: a deferred one is started here and waited for,
// from whatever thread hands it over (a batch waiting for its group is answered by the writer).
inline Respuesta respuesta_final(Respuesta r) {
  if (!r.diferida) return r;
  std::promise<Respuesta> final;
  auto llega = final.get_future();
  completar(std::move(r), [&final](Respuesta x) { final.set_value(std::move(x)); });
  return llega.get();
}

}  // namespace velantro::pruebas
