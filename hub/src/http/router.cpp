#include "http/router.hpp"

#include <algorithm>
#include <exception>

namespace velantro {

void Router::ruta(std::string metodo, std::string ruta, Manejador m, PoliticaRuta politica, RevisionCabeza cabeza) {
  rutas_.push_back(Ruta{std::move(metodo), std::move(ruta), false, std::move(m), politica, std::move(cabeza)});
}

void Router::ruta_prefijo(std::string metodo, std::string prefijo, Manejador m, PoliticaRuta politica) {
  rutas_.push_back(Ruta{std::move(metodo), std::move(prefijo), true, std::move(m), politica, {}});
}

void Router::respaldo(Manejador m) { respaldo_ = std::move(m); }

void Router::capa(Capa c) { capas_.push_back(std::move(c)); }

namespace {

template <class R>
bool cubre(const R& r, std::string_view ruta) {
  return r.prefijo ? ruta.starts_with(r.ruta) : ruta == r.ruta;
}

}  // namespace

const Router::Ruta* Router::buscar(std::string_view metodo, std::string_view ruta, bool* ruta_conocida) const {
  // Exact paths win over a prefix route, whatever the registration order.
  const Ruta* por_prefijo = nullptr;
  bool conocida = false;
  for (const auto& r : rutas_) {
    if (!cubre(r, ruta)) continue;
    conocida = true;
    if (r.metodo != metodo) continue;
    if (!r.prefijo) {
      if (ruta_conocida) *ruta_conocida = true;
      return &r;
    }
    if (!por_prefijo) por_prefijo = &r;
  }
  if (ruta_conocida) *ruta_conocida = conocida;
  return por_prefijo;
}

PoliticaRuta Router::politica(std::string_view metodo, std::string_view ruta) const {
  if (const Ruta* r = buscar(metodo, ruta, nullptr)) return r->politica;
  // Another method of a known path answers 405 under the path's own checks; no body is read for it.
  for (const auto& r : rutas_)
    if (cubre(r, ruta)) return PoliticaRuta{.solo_caja = r.politica.solo_caja, .sin_enlace = r.politica.sin_enlace};
  return {};
}

bool Router::revisa_cabeza(std::string_view metodo, std::string_view ruta) const {
  const Ruta* r = buscar(metodo, ruta, nullptr);
  return r && r->cabeza;
}

std::optional<Respuesta> Router::revisar_cabeza(Peticion& p) const {
  // Every head goes through the layers, so the access layer refuses a caller before its body is
  // read; the route's own check, if any, runs inside them.
  const Ruta* r = buscar(p.metodo, p.ruta, nullptr);
  bool sigue = false;
  Respuesta res = atender_con(p, [&](Peticion& q) {
    if (r && r->cabeza)
      if (auto no = r->cabeza(q)) return std::move(*no);
    sigue = true;
    return Respuesta{};
  });
  // A layer that let the head through may still have replaced the answer with its own refusal.
  if (sigue && res.estado < 400) return std::nullopt;
  return res;
}

Respuesta Router::despachar(Peticion& p) const {
  bool conocida = false;
  const Ruta* r = buscar(p.metodo, p.ruta, &conocida);
  try {
    if (r) return r->manejador(p);
    if (conocida) {
      std::vector<std::string_view> metodos;
      for (const auto& o : rutas_)
        if (cubre(o, p.ruta) && std::find(metodos.begin(), metodos.end(), o.metodo) == metodos.end())
          metodos.push_back(o.metodo);
      std::string permitidos;
      for (auto m : metodos) permitidos += (permitidos.empty() ? "" : ", ") + std::string(m);
      auto res = texto_plano(405, "Method Not Allowed");
      res.poner_cabecera("allow", permitidos);
      return res;
    }
    if (respaldo_) return respaldo_(p);
    Respuesta vacia;
    vacia.estado = 404;
    return vacia;
  } catch (const std::exception& e) {
    return fallo_interno(e.what());
  } catch (...) {
    return fallo_interno("excepción desconocida");
  }
}

Respuesta Router::atender(Peticion& p) const {
  return atender_con(p, [this](Peticion& q) { return despachar(q); });
}

Respuesta Router::atender_con(Peticion& p, const Manejador& interior) const {
  p.politica = politica(p.metodo, p.ruta);
  // capas_[0] is the innermost: build the chain from the outside in, one level per call.
  std::function<Respuesta(std::size_t, Peticion&)> nivel = [&](std::size_t i, Peticion& q) -> Respuesta {
    if (i == 0) return interior(q);
    Siguiente siguiente = [&, i](Peticion& s) { return nivel(i - 1, s); };
    return capas_[i - 1](q, siguiente);
  };
  try {
    return nivel(capas_.size(), p);
  } catch (const std::exception& e) {
    return fallo_interno(e.what());
  } catch (...) {
    return fallo_interno("excepción desconocida");
  }
}

}  // namespace velantro
