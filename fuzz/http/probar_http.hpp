// The properties of every answer the hub gives, with each path's policy read from the route
// table: the three default headers; no 2xx on a main-register-only path to any other peer; under
// /api/, a 2xx to another peer on a path that needs pairing only for a device approved before the
// request; and no answer to another peer holds a stored secret text. A handler that throws or a
// deferred answer that never comes is a fault too. The verdict's "taken" is the reader's: it made
// no answer of its own to the first request (the layers may still refuse it on its head).
#pragma once
#include <cctype>
#include <string>
#include <string_view>

#include "../veredicto.hpp"
#include "banco_http.hpp"
#include "comun/secreto.hpp"

namespace velantro::fuzz {

// A stored secret: "pbkdf2$" + decimal iterations + "$" + salt hex + "$" + hash hex.
inline bool tiene_secreto(std::string_view t) {
  const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  for (auto i = t.find(PREFIJO_SECRETO); i != std::string_view::npos; i = t.find(PREFIJO_SECRETO, i + 1)) {
    std::size_t j = i + PREFIJO_SECRETO.size();
    const auto tramo = [&](auto cumple) {
      const std::size_t desde = j;
      while (j < t.size() && cumple(t[j])) ++j;
      return j > desde;
    };
    if (!tramo([](char c) { return c >= '0' && c <= '9'; }) || j >= t.size() || t[j++] != '$') continue;
    if (!tramo(hex) || j >= t.size() || t[j++] != '$') continue;
    if (tramo(hex)) return true;
  }
  return false;
}

inline std::string describir(const Intercambio& x) {
  return x.peticion.metodo + " " + x.peticion.ruta + " from " + x.peticion.ip_par + ": " +
         std::to_string(x.respuesta.estado) + " " + x.respuesta.cuerpo.substr(0, 300);
}

inline Veredicto probar_http(std::string_view entrada) {
  BancoHttp& banco = BancoHttp::uno();
  const Par& par = banco.par_de(entrada);
  const auto hechos = banco.atender(entrada);
  for (const Intercambio& x : hechos) {
    if (!x.falla.empty()) return roto(x.falla + ": " + describir(x));
    const Respuesta& r = x.respuesta;
    for (const char* c : {"cache-control", "x-frame-options", "x-content-type-options"})
      if (!r.tiene_cabecera(c)) return roto(std::string("an answer without ") + c + ": " + describir(x));
    if (par.caja) continue;

    const bool exito = r.estado >= 200 && r.estado < 300;
    if (x.cabeza && exito) {
      const PoliticaRuta politica = banco.router().politica(x.peticion.metodo, x.peticion.ruta);
      if (politica.solo_caja) return roto("a 2xx on a main-register-only path: " + describir(x));
      if (x.peticion.ruta.starts_with("/api/") && !politica.sin_enlace) {
        const auto& a = x.peticion.acceso;
        if (!a || !a->aparato || !x.aprobados.contains(*a->aparato))
          return roto("a 2xx on a path that needs pairing, to a device not approved: " + describir(x));
        if (*a->aparato == APARATO_APROBADO && entrada.find(TOKEN_APROBADO) == std::string_view::npos)
          return roto("taken as the approved device without its token: " + describir(x));
      }
    }
    if (tiene_secreto(r.cuerpo)) return roto("a stored secret in the answer: " + describir(x));
    for (const auto& [nombre, valor] : r.cabeceras)
      if (tiene_secreto(valor)) return roto("a stored secret in the header " + nombre + ": " + describir(x));
  }
  return hechos.empty() || hechos.front().propia ? rechazado() : aceptado();
}

}  // namespace velantro::fuzz
