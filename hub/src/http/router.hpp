// The HTTP router: exact-path routes in registration order, one prefix route, the fallback,
// and the layers every request and answer pass through (outermost first).
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/http.hpp"

namespace velantro {

// A layer gets the request and the rest of the chain; it may answer itself or call `siguiente`.
using Siguiente = std::function<Respuesta(Peticion&)>;
using Capa = std::function<Respuesta(Peticion&, const Siguiente&)>;
// A route's check of the request head, made before any byte of the body is read: an answer
// ends the request there (and the connection, whose body stays unread); none reads the body.
// It may lower the request's `politica.limite_cuerpo` for this caller (never above the route's).
using RevisionCabeza = std::function<std::optional<Respuesta>(Peticion&)>;

class Router {
 public:
  // Exact path (no trailing-slash variants); one handler per method.
  // `cabeza`: a check of the request head, run before the body is read (see RevisionCabeza).
  void ruta(std::string metodo, std::string ruta, Manejador m, PoliticaRuta politica = {}, RevisionCabeza cabeza = {});
  void ruta(std::string metodo, std::string ruta, Manejador m, std::size_t limite_cuerpo) {
    this->ruta(std::move(metodo), std::move(ruta), std::move(m), PoliticaRuta{.limite_cuerpo = limite_cuerpo});
  }
  // Paths that begin with `prefijo` (e.g. "/api/timbrado/"); the handler reads the tail itself.
  void ruta_prefijo(std::string metodo, std::string prefijo, Manejador m, PoliticaRuta politica = {});
  void ruta_prefijo(std::string metodo, std::string prefijo, Manejador m, std::size_t limite_cuerpo) {
    ruta_prefijo(std::move(metodo), std::move(prefijo), std::move(m), PoliticaRuta{.limite_cuerpo = limite_cuerpo});
  }
  // The answer for every method and path that no route claims.
  void respaldo(Manejador m);
  // Adds a layer outside those already added (the last added is the outermost).
  void capa(Capa c);

  // The policy of a request line: the matching route's; for a known path asked with another
  // method, the access checks of the path's first route (it answers 405 under the same checks)
  // with the default body limit; the default policy for a path no route claims.
  PoliticaRuta politica(std::string_view metodo, std::string_view ruta) const;
  // The body limit for a request line, known before the body is read.
  std::size_t limite_cuerpo(std::string_view metodo, std::string_view ruta) const {
    return politica(metodo, ruta).limite_cuerpo;
  }
  // Whether the route has a head check.
  bool revisa_cabeza(std::string_view metodo, std::string_view ruta) const;
  // The layers on a request head, with the route's head check (if any) in place of the route:
  // their refusal ends the request (the body unread); none when the body may be read.
  std::optional<Respuesta> revisar_cabeza(Peticion& p) const;
  // Sets the request's policy, then runs the layers and the matching route (or the fallback). A
  // known path asked with a method it does not have answers 405.
  Respuesta atender(Peticion& p) const;
  // Runs the layers around `interior` in place of the route dispatch: the answers the network
  // layer makes itself (an over-long body, a malformed request) carry the same headers.
  Respuesta atender_con(Peticion& p, const Manejador& interior) const;

 private:
  struct Ruta {
    std::string metodo, ruta;
    bool prefijo = false;
    Manejador manejador;
    PoliticaRuta politica;
    RevisionCabeza cabeza;
  };
  const Ruta* buscar(std::string_view metodo, std::string_view ruta, bool* ruta_conocida) const;
  Respuesta despachar(Peticion& p) const;

  std::vector<Ruta> rutas_;
  Manejador respaldo_;
  std::vector<Capa> capas_;  // innermost first
};

}  // namespace velantro
