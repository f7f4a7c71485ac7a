// The hub's one outbound HTTP client (the only file that includes libcurl). Every call is one
// attempt with one total limit, from connecting to the last byte read: no retry, no redirect
// followed (a 3xx is a status like any other), HTTP/1.1 only, http and https only, no proxy
// from the environment, no `Expect:`, no User-Agent or Accept unless the caller sets one.
// Certificates are checked against the system's CA bundle, or only against `Opciones::ca`.
//
// Error texts are the client's own, one per kind, and never carry the request's headers, body,
// a URL's userinfo or its query: a key can travel in any of them.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "comun/error.hpp"
#include "comun/json.hpp"

namespace velantro::saliente {

using CabecerasSalientes = std::vector<std::pair<std::string, std::string>>;  // in order, as given

struct Opciones {
  std::chrono::milliseconds limite{30000};  // the whole call
  std::size_t tope_cuerpo = 1024 * 1024;    // bytes of the answer's body read at most
  std::filesystem::path ca;                 // empty: the system's CA bundle; else only this file
};

struct Pedido {
  std::string metodo = "GET";
  std::string url;
  CabecerasSalientes cabeceras;
  std::string cuerpo;  // sent when not empty (or when the method is POST/PUT/PATCH)
};

struct Contestacion {
  unsigned estado = 0;
  CabecerasSalientes cabeceras;  // of the final answer; names as the server wrote them
  std::string cuerpo;

  // First header of that name (ASCII case-insensitive), or none.
  const std::string* cabecera(std::string_view nombre) const;
};

// Whole answer: status, headers and the body up to `tope_cuerpo` (more is an error).
Resultado<Contestacion> pedir(const Pedido& p, const Opciones& o);

// A connection kept open between the calls of one owner, used from one thread at a time: its
// calls to the same scheme, host and port go over the one connection left open by the last
// instead of connecting again (the handle is made at the first call). A call that is not a GET
// or HEAD goes out once: when a reused connection turns out closed after the request was
// written, libcurl would send it again by itself on a new one; here the call fails with CORTADA
// instead and the owner, who knows whether the request may be repeated, decides.
class Conexion {
 public:
  Conexion();
  ~Conexion();
  Conexion(Conexion&&) noexcept;
  Conexion& operator=(Conexion&&) noexcept;

  struct Asa;
  Asa* asa();  // made on first use; null when libcurl cannot make one

 private:
  std::unique_ptr<Asa> asa_;
};

// As above, over that connection.
Resultado<Contestacion> pedir(const Pedido& p, const Opciones& o, Conexion& conexion);

// Kept connections shared by callers on several threads: a call takes a free one (or a new one)
// and hands it back when done, so at most `tope` stay open between calls.
class Conexiones {
 public:
  explicit Conexiones(std::size_t tope = 4) : tope_(tope) {}
  Resultado<Contestacion> pedir(const Pedido& p, const Opciones& o);

 private:
  std::mutex m_;
  std::vector<Conexion> libres_;
  std::size_t tope_;
};
// Status only: the call ends at the final answer's head; the body is never read, so a 2xx head
// followed by an endless body is a success.
Resultado<unsigned> pedir_estado(const Pedido& p, const Opciones& o);

// Bytes written so far and the total when the answer announced one. Returning false stops the
// download (an error "La conexión se cortó antes de terminar la respuesta").
using Progreso = std::function<bool(std::uint64_t hechos, std::optional<std::uint64_t> total)>;
// Stream to a file: a 2xx body goes to `destino` (created or truncated), with no size cap but
// the limit; any other status ends at its head and leaves the file untouched. Gives the status
// and headers, without the body.
Resultado<Contestacion> descargar(const Pedido& p, const Opciones& o, const std::filesystem::path& destino,
                                  const Progreso& progreso = {});

// The status judge of every sender: 200 to 299.
inline bool exitoso(unsigned estado) { return estado >= 200 && estado <= 299; }
// The reason phrase of the IANA registry as it stood before RFC 9110 (413 "Payload Too Large",
// 422 "Unprocessable Entity"); "<unknown status code>" for unregistered codes (418, 599...).
std::string_view frase_estado(unsigned estado);
// "401 Unauthorized".
std::string estado_con_frase(unsigned estado);

// The body read as JSON; "La respuesta no es JSON válido" otherwise.
Resultado<Json> cuerpo_json(const Contestacion& c);

// Whether a header value may be sent: no CR, LF, NUL or other control character but TAB.
bool valor_cabecera_valido(std::string_view v);

// The client's own texts.
inline constexpr std::string_view DIRECCION_INVALIDA = "La dirección del servicio no es válida";
inline constexpr std::string_view CABECERA_INVALIDA = "Una cabecera lleva caracteres no permitidos";
inline constexpr std::string_view CORTADA = "La conexión se cortó antes de terminar la respuesta";
inline constexpr std::string_view NO_JSON = "La respuesta no es JSON válido";
inline constexpr std::string_view SIN_CLIENTE = "No se pudo preparar el cliente HTTP";
std::string texto_sin_servidor(std::string_view host);                   // "No se encontró el servidor {host}"
std::string texto_sin_conexion(std::string_view host, unsigned puerto);  // "No se pudo conectar con {host}:{puerto}"
std::string texto_tls(std::string_view host,
                      std::string_view detalle);             // "Falló la conexión segura con {host}: {detalle}"
std::string texto_tiempo(std::chrono::milliseconds limite);  // "Se agotó el tiempo de espera ({n} s)"
std::string texto_tope(std::size_t tope);                    // "La respuesta pasa de {n} bytes"

// An outside address as the calls themselves read it (libcurl's URL parser): one reading for the
// check of where a secret may travel and for the call, so no text trick makes them disagree.
struct Direccion {
  std::string esquema;  // "http" or "https"
  std::string host;     // as parsed; an IPv6 address in brackets
  unsigned puerto = 0;  // the scheme's default when none is written
  bool local = false;   // the host is 127.0.0.0/8, ::1 or "localhost"
};
inline constexpr std::string_view DIRECCION_CON_USUARIO = "La dirección no puede llevar usuario ni contraseña";
// An http or https URL with a host; a user, password or login options part is refused
// (DIRECCION_CON_USUARIO), anything else unreadable is DIRECCION_INVALIDA. Every call of this
// client goes through it.
Resultado<Direccion> analizar_direccion(std::string_view url);
// Where a secret may go: https, or plain http when `local_permitido` and the parsed host is this
// computer. An unreadable address, or one with a user part, never.
bool direccion_segura(std::string_view url, bool local_permitido);

// A base address without its trailing "/" characters.
std::string sin_barras_finales(std::string base);

}  // namespace velantro::saliente
