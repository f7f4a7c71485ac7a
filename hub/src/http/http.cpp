/*
 * Builds the answers that handlers give back and settles the ones whose work is deferred. The
 * respuesta_error overloads and fallo_interno all end in the one that takes extra members, which
 * logs what the owner must see, hides internal detail from the client and answers through
 * respuesta_json. A deferred answer is a placeholder carrying a function: completar runs it and
 * merges the placeholder's headers into the final answer. Headers set through poner_cabecera are
 * stored in lower case, while lookups ignore case.
 */
#include "http/http.hpp"

#include <arpa/inet.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>

#include "comun/texto.hpp"

namespace velantro {

namespace {

// ASCII only, whatever the locale: 'Q' becomes 'q', and a byte of a UTF-8 sequence passes
// unchanged.
char minuscula(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The sizes are compared first because std::equal reads as many characters of `b` as `a` has.
bool mismo_nombre(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return minuscula(x) == minuscula(y); });
}

// With duplicates the first one wins. The pointer leads into `cabeceras`, so it lasts only until
// that vector is changed.
const std::string* buscar(const Cabeceras& cabeceras, std::string_view nombre) {
  for (const auto& [n, v] : cabeceras) {
    if (mismo_nombre(n, nombre)) return &v;
  }
  return nullptr;
}

// The bytes already read, then the rest of the stream.
class FlujoConInicio final : public FlujoCuerpo {
 public:
  FlujoConInicio(std::string inicio, std::shared_ptr<FlujoCuerpo> interior)
      : inicio_(std::move(inicio)), interior_(std::move(interior)) {}
  Resultado<bool> leer(std::string& trozo) override {
    if (!inicio_.empty()) {
      trozo += inicio_;
      // Swapping frees the first piece's buffer for the rest of the stream, and the emptied string
      // sends later calls to interior_.
      std::string().swap(inicio_);
      return true;
    }
    return interior_->leer(trozo);
  }

 private:
  std::string inicio_;
  std::shared_ptr<FlujoCuerpo> interior_;
};

}  // namespace

Respuesta respuesta_flujo(std::shared_ptr<FlujoCuerpo> flujo, std::string tipo) {
  std::string inicio;
  auto paso = flujo->leer(inicio);
  if (!paso) return respuesta_error(paso.error());
  Respuesta r;
  r.poner_cabecera("content-type", std::move(tipo));
  // False means the body is already complete in `inicio`. Otherwise the piece goes back in front,
  // since `flujo` will not give those bytes again.
  if (!*paso)
    r.cuerpo = std::move(inicio);
  else
    r.flujo = std::make_shared<FlujoConInicio>(std::move(inicio), std::move(flujo));
  return r;
}

bool es_loopback(std::string_view ip) {
  // inet_pton needs a terminated string, which a string_view does not promise.
  const std::string z(ip);
  // The address comes in network order; after ntohl the first octet is on top, so 0x7F000001 >> 24
  // gives 127.
  if (in_addr a{}; inet_pton(AF_INET, z.c_str(), &a) == 1) return (ntohl(a.s_addr) >> 24) == 127;
  if (in6_addr a{}; inet_pton(AF_INET6, z.c_str(), &a) == 1) return IN6_IS_ADDR_LOOPBACK(&a);
  return false;
}

bool Peticion::desde_caja() const { return acceso ? acceso->desde_caja : es_loopback(ip_par); }

const std::string* Peticion::cabecera(std::string_view nombre) const { return buscar(cabeceras, nombre); }

const std::string* Respuesta::cabecera(std::string_view nombre) const { return buscar(cabeceras, nombre); }

void Respuesta::poner_cabecera(std::string nombre, std::string valor) {
  // Lowered before the erase, which compares exactly and so relies on stored names being in lower
  // case.
  std::ranges::transform(nombre, nombre.begin(), minuscula);
  std::erase_if(cabeceras, [&](const auto& c) { return c.first == nombre; });
  cabeceras.emplace_back(std::move(nombre), std::move(valor));
}

Respuesta respuesta_json(unsigned estado, const Json& cuerpo) {
  Respuesta r;
  r.estado = estado;
  r.poner_cabecera("content-type", "application/json");
  r.cuerpo = texto_canonico(cuerpo);
  return r;
}

Respuesta respuesta_error(ClaseError clase, std::string_view mensaje, const Json& mas) {
  std::string texto(mensaje);
  if (clase == ClaseError::interno) {
    spdlog::error("fallo interno: {}", texto);
    texto = std::string(TEXTO_INTERNO);
  }
  // A failing disk or store is for the owner's log too, not only for the device that was refused.
  if (clase == ClaseError::almacen) spdlog::error("almacén: {}", texto);
  // Anything but an object in `mas` is dropped. "error" is set afterwards, so it replaces a member
  // of that name in `mas`.
  Json cuerpo = mas.is_object() ? mas : Json::object();
  cuerpo["error"] = std::move(texto);
  if (clase == ClaseError::rechazo) cuerpo["rechazo"] = true;
  return respuesta_json(estado_http(clase), cuerpo);
}

Respuesta respuesta_error(ClaseError clase, std::string_view mensaje) {
  return respuesta_error(clase, mensaje, Json::object());
}

Respuesta respuesta_error(ClaseError clase, const Error& e) { return respuesta_error(clase, e.mensaje); }

Respuesta respuesta_error(const Error& e) { return respuesta_error(e.clase, e.mensaje); }

Respuesta fallo_interno(std::string_view detalle) {
  // Never the request target: tokens travel in queries.
  return respuesta_error(ClaseError::interno, std::string(detalle));
}

Respuesta diferir(std::function<void(Entregar)> empezar) {
  Respuesta r;
  r.diferida = std::move(empezar);
  return r;
}

Respuesta diferir_servicio(std::function<Respuesta()> trabajo) {
  Respuesta r = diferir([trabajo = std::move(trabajo)](Entregar entregar) { entregar(trabajo()); });
  r.pool_diferida = PoolDiferida::servicios;
  return r;
}

void completar(Respuesta r, Entregar entregar) {
  if (!r.diferida) return entregar(std::move(r));
  // Held in a local, so the function outlives its own run.
  auto empezar = std::move(r.diferida);
  r.diferida = nullptr;
  // The final answer's own headers win over the placeholder's. `empezar` receives a copy of this
  // callable, so the catch blocks still have the headers to add. Calling one copy moves its
  // headers out, so each copy serves a single answer.
  auto con_cabeceras = [cabeceras = std::move(r.cabeceras), entregar](Respuesta final) mutable {
    for (auto& [nombre, valor] : cabeceras)
      if (!final.tiene_cabecera(nombre)) final.cabeceras.emplace_back(std::move(nombre), std::move(valor));
    entregar(std::move(final));
  };
  // A work that throws before handing its answer on is the hub's fault.
  try {
    empezar(con_cabeceras);
  } catch (const std::exception& e) {
    con_cabeceras(fallo_interno(e.what()));
  } catch (...) {
    con_cabeceras(fallo_interno("excepción desconocida"));
  }
}

Respuesta texto_plano(unsigned estado, std::string texto) {
  Respuesta r;
  r.estado = estado;
  r.poner_cabecera("content-type", "text/plain; charset=utf-8");
  // A refusal may quote the request's own bytes (a JSON reader's "last read"): the label promises UTF-8.
  r.cuerpo = utf8_reemplazado(texto);
  return r;
}

}  // namespace velantro
